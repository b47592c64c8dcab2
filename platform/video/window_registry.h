// The window registry shared by the window layer's source files:
//   window.cpp           the registry, classes, creation and destruction,
//                        styles, painting and the lookups
//   window_geometry.cpp  the border model, rectangles, placement, and keeping
//                        the SDL window in line with them
//   window_focus.cpp     show state, activation, the foreground and focus
//   window_events.cpp    SDL's window events turned into state and messages
//   window_pointer.cpp   the pointer between the program's desktop and the
//                        display, and a display that cannot place it
//   window_x11.cpp       the X server's own answers on places (window_x11.h)
// Every window and global here is guarded by g_mutex; the functions marked
// "locked" expect the caller to hold it, the others take it themselves.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/video/detail.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"
#include "platform/video/x11/window_x11.h"

namespace plat::wnd {

struct WindowClass {
  std::string name;
  ATOM atom;
  WNDPROC proc;
};

struct Window {
  std::thread::id thread;
  bool remote = false;  // a window of another process, found by FindWindowA
  plat::detail::RemoteWindow remoteInfo;
  WNDPROC proc = nullptr;
  std::string className;
  std::string title;
  DWORD style = 0;  // as set; WS_VISIBLE, WS_MINIMIZE and WS_MAXIMIZE are the state
  DWORD exStyle = 0;
  HWND parent = nullptr;  // a child's parent, a top-level window's owner
  RECT normal{};  // restored window rectangle: desktop coordinates, or the parent's client coordinates
  SDL_Window* sdl = nullptr;
  Uint32 sdlId = 0;
  bool dirty = false;  // has an update region (always the whole client area)
  bool tracking = false;  // TrackMouseEvent(TME_LEAVE) outstanding
  bool mouseInside = false;
  bool destroying = false;
  // The window covers the screen of an exclusive display mode: the display
  // places it, not the window system.
  bool coversScreen = false;
  // Where the display cannot hold the client area and the frame (a small
  // screen, or the work area a window manager leaves), it shows the window
  // smaller: the client area scaled into fittedW x fittedH pels (0: shown as
  // it is).
  int fittedW = 0, fittedH = 0;
  // The size the display shows the window at, as it told it last in the
  // order of its events (0: not told yet; SDL's size is then taken): the
  // pointer's events go through the size the window had as each was made.
  int toldW = 0, toldH = 0;
  // What the pump last followed of the display (followFitted): the size it
  // showed the window at (0: none yet), at which alone a scaled window's
  // place counts (a window manager may move it before it resizes it), and
  // the work area, a change of which fits the window anew, and where the
  // window was then (moved elsewhere, it follows the work area there).
  struct Followed {
    int width = 0, height = 0;
    RECT workArea{};
    POINT at{};  // the client area's place when the work area was followed
  } followed;
  // Shown as it was made: put on the display once the program has had its
  // say on its size (showWhenSized).
  bool showLater = false;
  // The SDL window was shown or moved: its place on the display is still to
  // be learnt (followDisplay).
  struct PlaceWait {
    bool pending = false;
    plat::x11::Change change = plat::x11::Change::Shown;
    POINT from{}, asked{};
  } placeWait;
  // Where the display last showed the client area, since when, and when it
  // was last asked (followMoves, learnPlace): a place counts once it holds
  // still. A place first seen by a pump after a pause in the pumps (a
  // start-up pumps nothing for a while) was not followed there: the next
  // question about the window's place learns it as if no pump had asked.
  struct Seen {
    bool valid = false;
    POINT at{};
    Uint32 since = 0;
    Uint32 asked = 0;
    bool followed = true;
  } seen;
  plat::detail::InstanceLock* lock = nullptr;
};

extern std::mutex g_mutex;
extern HWND g_foreground;
extern HWND g_focus;

// --- the registry (window.cpp); locked ---

std::map<uintptr_t, Window>& windows();
inline uintptr_t keyOf(HWND h) { return reinterpret_cast<uintptr_t>(h); }
inline HWND handleOf(uintptr_t k) { return reinterpret_cast<HWND>(k); }
// A window of this process (not one found in another process).
Window* local(HWND h);
// As local(); an unknown handle sets ERROR_INVALID_WINDOW_HANDLE.
Window* localOrFail(HWND h);
inline bool isChild(const Window& w) { return (w.style & WS_CHILD) != 0; }

// --- geometry (window_geometry.cpp); locked unless said otherwise ---

// The client rectangle inside a window rectangle of that style.
RECT clientOfWindowRect(const RECT& r, DWORD style);
// The primary display's usable area (not locked).
RECT workArea();
// The window rectangle in its own coordinates (the desktop's, or the parent's
// client area's for a child).
RECT windowRectOf(const Window& w);
// The client rectangle in the window's own coordinates.
RECT clientRectOf(const Window& w);
// The client area in client coordinates.
RECT clientAreaOf(const Window& w);
// Where a window's client area starts on the desktop.
POINT clientOriginOf(const Window& w);
// The size at which the display shows the window (toldW x toldH, else SDL's).
void shownSizeOf(const Window& w, int* width, int* height);
// The window pels that show a client area of width x height in a window
// shown at shownW x shownH: the client area at the corner, as it is, where
// the window holds it (black beyond it); else scaled into the window by the
// nearest pel, keeping its shape: the whole window where the window was
// fitted to that size (fittedW x fittedH), else centred, with bars (not
// locked).
SDL_Rect clientPicture(int width, int height, int fittedW, int fittedH, int shownW, int shownH);
// A top-level window shown smaller than its client area (fitted to the
// display, or made smaller by a window manager or another program), in its
// normal state or minimised: the picture and the pointer go through its
// scale.
bool scaledTopLevel(const Window& w);
// Gives a visible window with a client area an update region.
void invalidate(Window& w);
// See plat::detail::showWhenSized. Not locked.
void showWhenSized(HWND h);
// Brings the SDL window in line with the window's style, state and rectangle,
// a top-level window's client area kept within the room the display gives
// it (fitted to it where it cannot hold it). A window it shows or moves then
// waits for followDisplay.
void syncSdl(Window& w);
// The window's client area is where the display shows it, at (x, y) of the
// desktop: a normal top-level window's rectangle moves there (nothing for a
// child, a minimised or maximised window, or one covering a mode's screen),
// and is drawn again where it moved.
void keepClientAt(Window& w, LONG x, LONG y);
// Where the display shows an SDL window's client area: the display's own
// answer where it has one, else SDL's (not locked).
void shownClientOrigin(SDL_Window* sdl, int* x, int* y);
// Each shown window of the calling (video) thread takes the place where the
// display shows it, once that place has held still for a moment: a window
// manager may move a window without telling it (Xwayland's, moving the
// frame it made), and may slide it through other places first (openbox's
// restore from its icon), where the pointer left alone would seem to move
// across the window.
// True when a window took a new place.
bool followMoves();
// After syncSdl showed or moved the window: waits, bounded, until the window
// system has placed it (framed it, placed the frame, moved it), and takes
// that place as the window's own. Not locked: the caller has let go.
void followDisplay(HWND h);
// The pointer no longer goes through the window (it is destroyed).
void forgetPointerWindow(HWND h);
// A shown window in its normal state follows the display's work area: where
// it changed since the window last followed it (a screen's new size, a
// window manager's new work area), the window is fitted to it anew, as its
// show fits it, and kept within it (syncSdl, followDisplay). True when it
// was fitted or moved so. Not locked.
bool followWorkArea(HWND h);
// The window follows the size the display shows it at: true when it differs
// from the one followed before (the first is no change); the window then
// takes the place where the display shows it at once, as a window manager
// that resizes a window may move it too. Not locked.
bool followSize(HWND h);
// Before a question about the window's place (ClientToScreen, GetWindowRect,
// MapWindowPoints) on the video thread: where no pump has asked the display
// for a while (a program starting up pumps no messages), asks it, and a
// place other than the known one is taken once it has held still. A window
// manager may place a window long after the wait of its show has ended: a
// Wayland compositor places an Xwayland window only once it has shown the
// window's first picture, seconds later on a busy machine. Not locked.
void learnPlace(HWND h);

// --- show state and activation (window_focus.cpp) ---

enum class Activation { None, Activate, Deactivate };
enum class ShowState { Keep, Normal, Minimized, Maximized };

// Whether the layer plays the window manager's part in focus; locked.
bool assumeFocusLocked();
// The window becomes the foreground window (WM_ACTIVATEAPP 1 when the
// application was not active), or stops being it (WM_ACTIVATEAPP 0).
void activate(HWND h);
void deactivate(HWND h);
// Changes visibility and state; returns whether the window was visible.
// Activation follows only while focus is assumed.
BOOL applyShow(HWND h, bool visible, ShowState state, Activation act);
// Another process asked to raise the window: restored first when minimised.
void raiseLocal(HWND h);

// --- window events (window_events.cpp) ---

// Starts SDL's video on first use and remembers its thread (not locked).
bool ensureVideo();
// The calling thread is the one that started SDL's video: the one that may
// ask the display itself (not locked; may be called holding g_mutex).
bool onVideoThread();
// One SDL window event: the window's state follows it, messages are posted
// and activation changes (not locked).
void handleWindowEvent(const SDL_WindowEvent& e);
// Posts WM_CLOSE (lParam CLOSE_ENDS_PROGRAM) to each top-level window of the
// calling thread (locks); returns how many there were.
size_t closeTopLevelWindows();

}  // namespace plat::wnd
