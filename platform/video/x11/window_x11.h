// What an X display says about a window's place and the pointer, beyond
// what SDL caches (window_x11.cpp). A window manager frames a window, places
// it by its own rules and moves it when it likes; SDL learns of it only when
// its events are pumped. These ask the X server itself. Every function is
// for the thread that made the window, and does nothing (false) for a
// window on another video driver.
#pragma once

#include <SDL.h>

namespace plat::x11 {

// A window's place on the display counts once it has held still this long: a
// window manager may move a window more than once, or slide it, before it
// rests there.
inline constexpr Uint32 kStillMs = 50;

// A window that goes away between a question about it and the answer (a
// window manager's frame, which it destroys when it lets a window go, say)
// is not an error that ends the program: SDL's X11 driver asks about such
// frames, and Xlib's handler would end the program for it. Called once SDL's
// video has started on X11 (its own handler is then in place, and still
// takes every other error).
void forgiveVanishedWindows();

// The window is on an X display.
bool onX11(SDL_Window* window);
// The display says by an event (ConfigureNotify) whenever a window's size
// changes, and the root window's (the screen's, xrandr): from the making of
// this window on, SDL hands each X event to the pump (SDL_SYSWMEVENT), the
// root's with them, so that the sizes are asked of the display only when it
// has told of a change. Called for each window SDL makes (SDL selects its
// own events on the root anew as it makes one); nothing for a window on
// another video driver.
void watchSizes(SDL_Window* window);
// An event the pump took from SDL tells that a window's size, or the
// screen's, may have changed: a window or the root configured (a move
// counts: the display does not keep them apart), a window mapped or put
// into a window manager's frame. The first event of an X window SDL made
// anew for a window (SDL then selected its own events on the root anew)
// watches the root again, and tells of a change too.
bool tellsOfSize(const SDL_Event& event);
// Where the display shows the window's client area, in root coordinates,
// and (where asked) its size; false while it does not show it (unmapped,
// minimised).
bool clientOrigin(SDL_Window* window, int* x, int* y, int* width = nullptr, int* height = nullptr);
// The pointer as the display has it now, beside one of the program's
// windows: its place on the window's screen (root coordinates) and from the
// window's client corner, read at once, and whether a button is held. With
// `over`, also whether the window the pointer lies over is this one's own
// (the window itself, or the frame a window manager put it in) or none but
// the root: no other program's window lies there, above it. False where the
// window is not on X, or the pointer is on another screen.
struct PointerReading {
  int rootX = 0, rootY = 0;
  int x = 0, y = 0;
  bool over = false;
  bool buttonHeld = false;  // a button of the pointer's is down
};
bool readPointer(SDL_Window* window, bool over, PointerReading* reading);
// Moves the pointer by (dx, dy) from wherever it stands when the display
// takes the request, so that a move the player makes meanwhile is kept; the
// request's serial number (0 where the window is not on X). Events the
// display made before it (serialBefore) show the pointer before the jump.
unsigned long warpPointerBy(SDL_Window* window, int dx, int dy);
// Puts the pointer at (x, y) of the window's screen; the request's serial
// number (0 where the window is not on X).
unsigned long warpPointerTo(SDL_Window* window, int x, int y);
bool serialBefore(unsigned long event, unsigned long request);
// What an event SDL handed the pump says of the pointer: a motion (the X
// Input extension's, which SDL takes the pointer's moves from, or a core
// one), an entry into a window or a button, over one of the program's X
// windows (`window`, as idOf names it): the pointer's place on the screen
// and from the window's corner, and the event's serial number. The X Input
// extension's are taken as SDL hands them on (watchSizes watches for them).
struct PointerEvent {
  enum Kind { Motion, Entry, Button } kind = Motion;
  unsigned long window = 0;
  int rootX = 0, rootY = 0;
  int x = 0, y = 0;
  unsigned long serial = 0;
};
bool pointerEventOf(const SDL_Event& event, PointerEvent* pointer);
// The size a window of the program's has from an event SDL handed the pump
// on: the display told of it (ConfigureNotify), in the order of its events.
bool sizeEventOf(const SDL_Event& event, unsigned long* window, int* width, int* height);
// The X window behind an SDL window (0 where it is not on X).
unsigned long idOf(SDL_Window* window);
// The size of the window's screen as the display said it last, told (the
// root's ConfigureNotify, also one still queued behind an answer of the
// display's, or noteScreenSizeOf) or answered; with ask, asked now.
bool screenSize(SDL_Window* window, bool ask, int* width, int* height);
// An event SDL has queued for the pump that tells the screen's size (the
// root's ConfigureNotify): noted before the pump takes the events before it.
void noteScreenSizeOf(const SDL_Event& event);
// The work area for a client area at `client` (root coordinates) of the
// window's screen as the display has it now: the bounds of the monitor the
// client area lies on most (else the nearest; the root's where the display
// tells of no monitors, Xinerama's answer, which a RandR server gives for
// its monitors too), within the work area a window manager says it leaves
// (_NET_WORKAREA, of the current desktop; where that leaves nothing of the
// monitor, the monitor's bounds). SDL keeps the screen's bounds of its start,
// misses a change of the screen's size (xrandr) and the monitors of a
// Xinerama server. False when the window is not on X.
bool workArea(SDL_Window* window, const SDL_Rect& client, SDL_Rect* area);
// The bounds of the window's whole screen (the root's), as the display has
// them now; false when the window is not on X.
bool screenBounds(SDL_Window* window, SDL_Rect* bounds);
// The frame a window manager puts around the window, in pels (left, right,
// top, bottom): none where no window manager runs, else what it says
// (_NET_FRAME_EXTENTS), else the frame window it put the window in. With
// ask, a window manager that names itself (EWMH) and has not framed the
// window yet is asked what its frame will be (once a window; its answer
// waited for, bounded: askFrame in x11_frame.h). False where the display
// cannot tell (yet), and for a window not on X.
bool frameExtents(SDL_Window* window, bool ask, int* left, int* right, int* top, int* bottom);
// No window manager runs on the window's display, whether one says so or
// not: no client takes the requests to place the root's windows
// (SubstructureRedirect). The window has no frame and lies where the
// program puts it. False for a window not on X.
bool noWindowManager(SDL_Window* window);
// Asks for the client area at (x, y) of the root: a window manager's frame
// is counted as frameExtents tells it (with ask, as for a window about to
// be shown, asked where it is not known yet), so that the frame lands where
// the client area must not. False when the window is not on X.
bool moveClient(SDL_Window* window, int x, int y, bool ask = false);

// After the window was shown or asked to move: waits until the display has
// it in place, the window mapped, framed when a window manager frames it,
// and at a place that has held still for kStillMs (the window manager may
// move it more than once). Without a window manager the server has done it
// at once.
// The wait is bounded: a window manager that keeps the window where it was,
// or never frames it, costs at most a fraction of a second.
enum class Change { Shown, Moved };
void awaitPlace(SDL_Window* window, Change change, int fromX, int fromY, int askedX, int askedY);

// After SDL was asked for desktop full screen, which on X it asks of a window
// manager: the window over the screen's bounds. Where no window manager runs,
// nobody enlarges the window, and the program puts it there itself (its
// place and size before are kept for leaveScreen); where one runs, it is
// given a bounded while to do it. Where the display then shows the client
// area (in root coordinates) and its size; false when the window is not on
// X, or not shown yet under a window manager.
bool fillScreen(SDL_Window* window, const SDL_Rect& screen, SDL_Rect* shown);
// Where the display shows the client area of the window that covers the
// screen, and its size, and whether it still covers the screen: a window
// that fillScreen put over the screen itself (no window manager runs) no
// longer does once the screen's size has changed (a change of the display's
// mode, xrandr); coverAgain puts it over the screen again. False when the
// window is not on X.
bool coveringPlace(SDL_Window* window, SDL_Rect* shown, bool* uncovered);
void coverAgain(SDL_Window* window);
// Full screen has ended: a window that fillScreen put over the screen goes
// back to the place and size it had.
void leaveScreen(SDL_Window* window);
// Takes a window off the display at once (withdrawn, as a program hides a
// window it ends): SDL leaves full screen before it hides a window, and waits
// up to 100 ms for a window manager to answer while the window is mapped.
void withdraw(SDL_Window* window);

}  // namespace plat::x11
