// Internals shared between the platform layer's own source files.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/win_types.h"
#include "platform/win_user.h"
#include "platform/video/x11/window_x11.h"

namespace plat::detail {

// Starts SDL's video (not locked; video_start.cpp) on the display the
// environment names, or on the driver SDL_VIDEODRIVER asks for; false when
// no display can be had, at once when the last start found none in the same
// environment (DISPLAY, WAYLAND_DISPLAY, SDL_VIDEODRIVER, XDG_RUNTIME_DIR).
bool initVideo();
// Where the started video shows its windows, in words: the display "<name>",
// the Wayland display "<name>", or SDL's "<driver>" video driver ("" before
// a start that found a display).
std::string videoShownOn();
// The last start of the video found no display.
bool noDisplay();

// --- whether a display answers (display_probe.cpp) ---

enum class Answer { No, Yes, Unknown };
// Whether a server listens where an X display name points. Only a display
// of this machine's sockets (":N", "unix:N") can be told; another host is
// Unknown.
Answer xAnswers(const std::string& name);
// Whether a Wayland compositor listens at a WAYLAND_DISPLAY name (a path, or
// a name in XDG_RUNTIME_DIR).
Answer waylandAnswers(const std::string& name);
// Whether the X server of a display name answers a connection within `ms`
// milliseconds, asked with the authorisation Xlib would give it: GoOn where
// it replied or dropped the connection, where none took it, where the name
// is not one this layer reads (Xlib tells) and where the probe cannot make
// that authorisation (it asks nothing then); Silent where it took the
// connection and never replied (Xlib would wait for ever), or could not be
// reached in time; Quit where a request to end the program came first.
enum class XProbe { GoOn, Silent, Quit };
XProbe probeXServer(const std::string& name, uint32_t ms);

// --- windows (window*.cpp, see window_registry.h) ---

// The SDL window behind a window handle, or null (a child window, a window of
// another process, or no window at all).
SDL_Window* sdlWindowOf(HWND window);

// The thread that owns a window of this process; false for an unknown handle.
bool windowThread(HWND window, std::thread::id* owner);

// Calls the window's procedure now when the calling thread owns the window;
// posts the message otherwise (result 0).
LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Turns the pending SDL events into window messages and input state, and
// serves requests of other processes to raise a window. Runs only on the
// thread that started SDL's video, and not inside itself.
void pumpEvents();

// A WM_PAINT for a window of the calling thread that has an update region
// and passes the PeekMessageA window filter.
bool nextPaintMessage(HWND filter, MSG* msg);

// The window an SDL window id belongs to (null: none).
HWND windowOfSdlId(Uint32 id);
// The window whose SDL window is the X window `id` (null: none).
HWND windowOfDisplayId(unsigned long id);
// The SDL window id of the foreground window (0: none).
Uint32 foregroundSdlId();
// The desktop position of a window's client area origin.
bool clientOrigin(HWND window, POINT* origin);
// The cursor entered the window's client area (a WM_MOUSEMOVE is on its way).
void noteMouseInside(HWND window);
// The cursor moved on the desktop without a window system (test injection,
// SetCursorPos while headless): windows it left see SDL's leave event, the
// window under it a motion event.
void pointerMoved(POINT desktop);
// The program put the pointer at a desktop place (SetCursorPos): the moves
// it made before are no longer reported, neither those queued as
// WM_MOUSEMOVE nor those the display reported up to the warp (which SDL's
// warp waits for); the move to the place is, as pointerMoved reports it.
void pointerPut(POINT desktop);

// --- the pointer between the program and the display (window_pointer.cpp) ---
//
// The program's desktop is the display's, but while an exclusive mode's
// screen is shown scaled in its window: that screen is then the desktop, and
// every place goes through the scale and offset of the picture; and while a
// window is shown smaller than its client area (fitted to a display that
// cannot hold it, or made smaller by a window manager or another program),
// in its normal state or minimised: the display is then scaled as that
// window's client area is, from the client area's corner (its place on the
// desktop, where the display showed it once it held still). Where the
// display can tell, the pointer's place in that window is kept through every
// change of the window's (window_pointer.cpp says how).

// A pel of the window's SDL window: its place on the desktop.
POINT desktopOf(HWND window, int x, int y);
// A desktop place: the pel of the window's SDL window that shows it.
POINT windowPelOf(HWND window, POINT desktop);
// The pointer on the display, as a desktop place, when the display says
// where it is (read on the thread of the program's windows).
bool pointerOnDisplay(POINT* desktop);
// A desktop place as a place on the display, for a warp.
POINT displayOf(POINT desktop);
// An event of the display's pointer (a motion, an entry, a button) over a
// window: its place on the desktop (Placed); Dropped where the program put
// the pointer elsewhere since the event was made; Unknown where the
// display cannot tell (its place is then the event's pel, desktopOf).
enum class EventPlace { Placed, Dropped, Unknown };
EventPlace pointerEventPlace(HWND window, const plat::x11::PointerEvent& event, POINT* desktop);
// Puts the display's pointer at `shownAt` (displayOf(desktop)), the place
// the program put it at (SetCursorPos): false where the display refuses.
// The moves the display reported before it no longer count.
bool putPointer(POINT desktop, POINT shownAt);
// After the pump followed a change of a window's (its size, its place, its
// state, the screen's size): the pointer keeps its place in the window, and
// where it lies over the program's own window it is put where that place
// shows now.
void followPointer();
// --- a window's picture on the display (window_picture.cpp) ---

// Whether a window surface holds a whole picture: one that SDL has just
// made (a new window, a new size) holds nothing until a present fills it.
bool holdsWholePicture(const SDL_Surface* surface);
void noteWholePicture(SDL_Window* window, SDL_Surface* surface);
// Sends rectangles of the window surface to the display.
void showRects(SDL_Window* window, SDL_Surface* surface, const SDL_Rect* rects, int count);
// The display asks for the window's picture (uncovered, mapped, restored,
// shown at another size): the whole picture the surface holds is sent again;
// a surface SDL has made anew (a new size) is first given the picture anew
// (presentAgain), or black where nothing is shown in the window. Nothing for
// a window that has had no picture.
void showPictureAgain(SDL_Window* window);
// The display lost the window's picture (the test API's copy of the display
// follows; the real display needs nothing).
void pictureLost(SDL_Window* window);
// A window just shown that has had no picture gets a black one, the
// display's first: a Wayland compositor maps no window without one.
void showFirstPicture(SDL_Window* window);
// The display shows a scaled picture at another scale: the window is given
// its whole picture anew, bars and all (nothing for a window that has had
// no picture).
void showAtNewScale(HWND window);

// --- display (ddraw.cpp) ---

// The application lost the foreground: in exclusive full screen every
// surface is lost.
void displayDeactivated();
// A window surface SDL has made anew holds no picture: the primary surface
// shown in the window presents its whole part again (ddraw_present.cpp
// paints what it does not cover). False when no primary surface that is not
// lost is shown in the window.
bool presentAgain(HWND window);
// While an exclusive display mode is set: the window that covers its
// screen, and the mode's size.
bool modeScreen(HWND* window, int* width, int* height);
// The window covering a mode's screen is shown at the place and size the
// display gives it now (asked of the display, on the video thread): a window
// manager may move and resize it at any time, and a change of the screen's
// size does. The pump calls it when the display has told of such a change,
// once for the events it took together (the pointer follows after:
// followPointer). At another size than before, the picture is scaled anew.
void followShownSize();
// The size at which the display shows an SDL window: SDL's, except for the
// window covering a mode's screen, whose size is the one the display told of
// last (a window manager may have kept its size): the mode's screen is
// scaled into the size it has.
void shownSize(SDL_Window* window, int* width, int* height);
// Where the display shows the client area of the window covering a mode's
// screen, as it told last (root coordinates); false for any other window,
// and before the display told (it is then asked).
bool shownOrigin(SDL_Window* window, int* x, int* y);
// Where a mode's screen of modeW x modeH pels is shown in a window of
// winW x winH pels: scaled to fit by the nearest pel, centred, with bars
// where the shapes differ (ddraw_present.cpp).
SDL_Rect scaledPicture(int modeW, int modeH, int winW, int winH);
// A window pel's place on the mode's screen (a pel of a bar: the nearest
// edge's), and the first window pel that shows a place of the screen.
POINT screenOfWindowPel(const SDL_Rect& picture, int modeW, int modeH, int x, int y);
POINT windowPelOfScreen(const SDL_Rect& picture, int modeW, int modeH, int x, int y);

// --- windows the display shows otherwise than made (window_geometry.cpp) ---

// A framed window made visible as it is made is put on the display once its
// program has had its say on its size: at its first resize, when its thread
// pumps messages, or when it is given a picture, whatever comes first. So
// the display maps it once, at the size the program wants (a window is made
// at a size that holds its frame, and its program then sizes its client
// area).
void showWhenSized(HWND window);
// A window shown smaller than its client area (scaledTopLevel: fitted to a
// display that cannot hold it, or made smaller by a window manager or
// another program), in its normal state or minimised: its client area's
// size and place on the program's desktop (minimised, the ones it comes back
// to), and the window pels that show it at SDL's size (clientPicture). False
// for any other window.
bool fittedClient(HWND window, int* width, int* height, POINT* origin, SDL_Rect* picture);
// After the display told of a change of a size, on the video thread (the
// pump): each shown window takes the size the display shows it at (its
// place with it), and where the work area changed (a screen's new size) is
// fitted to it anew, as its show would fit it, or moved onto it. The pointer
// follows after (followPointer).
void followFitted();
// Says once, on the first picture of a fitted window, that the display cannot
// hold it and how it is shown.
void sayFitted(HWND window);
// The shown window of the process that is scaled (scaledTopLevel), also
// while minimised (null: none): while there is one, the program's desktop is
// the display scaled as that window is.
HWND fittedWindow();
// The bounds of the screen the process's windows show on, as the display
// has them now (asked on the video thread); false where it cannot tell.
bool screenOfWindows(RECT* bounds);
// The largest client area of the windows that are fitted (0 x 0: none): the
// program's desktop reaches that far beyond the display's.
void fittedReach(int* width, int* height);

// The window covers the screen of an exclusive display mode of width x
// height from its corner (on), or no longer (off: it goes back to where the
// display shows it).
void coverScreen(HWND window, bool on, int width, int height);

// --- input (input.cpp) ---

// Key, button and motion events: the key table, the cursor, and the messages
// WM_KEYDOWN/UP, WM_SYSKEYDOWN/UP and WM_MOUSEMOVE for their window.
void handleInputEvent(const SDL_Event& event);
// The cursor position as the layer knows it (desktop coordinates).
POINT cursorPos();
// The cursor stands at a desktop place the layer followed it to (no move is
// reported).
void noteCursor(POINT desktop);
// An event of the display's pointer over a window of the program's (on X):
// a motion or an entry moves the cursor there (WM_MOUSEMOVE), a button is
// kept for SDL's button event that follows it.
void handleDisplayPointer(const plat::x11::PointerEvent& event);
// A cursor move made by this layer (SetCursorPos while headless, tests).
void moveCursor(LONG x, LONG y);

// --- message queues (message_queue.cpp) ---

// A thread's queue keeps every WM_MOUSEMOVE posted, in order, none merged
// into the next (a program may follow the pointer's way), up to this many.
// A move past them first thins them: of each window's, counted from its
// newest, every second one goes (the newest stays), so that the way they
// trace keeps its shape at half the detail.
inline constexpr size_t kMostPendingMoves = 4096;
// Appends a message to a thread's queue (created on first use).
void postToThread(std::thread::id thread, const MSG& msg);
// Drops the queued messages of a window that is destroyed.
void dropWindowMessages(HWND window);
// Drops every queued WM_MOUSEMOVE, of every thread.
void dropPendingMoves();

// --- signals that ask the program to end (quit_signals.cpp) ---

// From now on a termination, interrupt or hang-up signal asks the program to
// end (a signal the process ignores stays ignored), and a write to a pipe or
// socket whose reader is gone fails with EPIPE instead of ending it.
void catchQuitSignals();
// A second interrupt, or a second termination, while a request is pending
// ends the program at once (the signal's default action); a hang-up never
// does, nor an interrupt after a termination or the other way round. A
// request is pending from the signal until the windows have taken it and
// every window it asked to close is gone.
//
// A request to end that the windows have not taken yet; they took it (the
// calling thread's top-level windows were asked to close).
bool quitRequested();
void clearQuitRequest();
// The calling thread puts a box up: while it is up, the signals are caught,
// and a process the thread forks (the box's) ends with the program and is
// ended by a request. Returns the box's slot (-1: none was free).
int boxStarted();
// Whether a request cut the box short: one came since the box was put up
// (or was waiting then).
bool boxCut(int slot);
// The box is down; true when a request cut it short.
bool boxEnded(int slot);
// In the process a box forked: its display went away, which cuts the box
// short as a request does.
void boxLostItsDisplay();

// --- the test API's input script (input_script.cpp) ---

// One main-loop pass of the window (its queue found empty): runs the script's
// steps that are due. True when a step ran.
bool runScriptPass(HWND window);

// --- single instance (instance.cpp, instance_claim.cpp) ---

struct InstanceLock;
// Takes the advisory lock file of a new top-level window, which names where
// the video shows it (videoShownOn); null when the lock directory or the
// process's request socket cannot be had (the window is then not found by
// others, and the process says once that the check is off, and why). This
// process's claim on the window's class and title ends either way.
InstanceLock* instanceRegister(uint64_t windowId, const std::string& className, const std::string& title);
void instanceUnregister(InstanceLock* lock);
// The process gives up, for good, every lock file of its windows, its
// request socket and its claims: its windows are found no more, and a later
// start runs as if it had ended (the windows themselves stay, and
// instanceUnregister still takes their locks). Registering and claiming do
// nothing from then on. For a process that ends without its windows'
// destruction in sight (its display went away, and it writes what it keeps
// at exit first, which a slow disk can make long).
void instanceGiveUp();

struct RemoteWindow {
  long pid = 0;  // as this process sees it; 0 where it cannot (another PID namespace's)
  uint64_t windowId = 0;
  std::string address;  // the owning process's request socket (a path)
  std::string title;
  std::string shownOn;  // where it shows, as videoShownOn says it ("" when its record does not say)
};
// A window of that class and title (without case; null matches any) whose
// lock file is held by the live process that made it, another than this one.
// Stale lock files are removed on the way. Where the lock directory cannot
// be used, nothing is found and the process says once that the check is off.
bool instanceScan(const char* className, const char* title, RemoteWindow* found);
// The search of FindWindowA: instanceScan, and when it finds nothing for a
// class and a title, this process claims them. While another process holds
// that claim, the search waits (10 s at most) for its window, and takes the
// claim itself when that process ends or fails to make the window.
bool instanceFind(const char* className, const char* title, RemoteWindow* found);
// Asks the owning process to restore and raise the window.
bool instanceRaise(const RemoteWindow& window);
// The windows of this process that processes of this user asked to raise
// since the last call (requests of other users are dropped).
std::vector<uint64_t> instanceTakeRaiseRequests();

enum class Claim { Taken, Held, Unusable };
// Claims a class and title in the lock directory for this process (Taken,
// also when it held them already); Held by another process; Unusable when the
// directory cannot hold the claim.
Claim instanceClaim(const std::string& dir, const char* className, const char* title);
// This process's claim on a class and title ends (none held: nothing).
void instanceClaimEnd(const char* className, const char* title);
// Every claim of this process ends, and it claims nothing from then on
// (instanceClaim: Unusable).
void instanceClaimsEnd();

}  // namespace plat::detail
