// The X server's own answers on a window's place and the pointer (see
// window_x11.h). Only the window's own X window and the root are asked
// about: a window manager's frame windows may vanish at any time.
#include "platform/video/x11/window_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xinerama.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/video/x11/x11_display_loss.h"
#include "platform/video/x11/x11_frame.h"
#include "platform/video/x11/x11_properties.h"

namespace plat::x11 {
namespace {

// The wait for a window's place (and for a window manager's full screen):
// polled this often, at most this long; a place counts once it has held
// still for kStillMs; a window manager that does not move a window asked to
// move, or frames none, is given up on after kRefusedMs.
constexpr Uint32 kPollMs = 5;
constexpr Uint32 kMostMs = 1000;
constexpr Uint32 kRefusedMs = 250;

struct Handles {
  Display* display;
  ::Window window;
  ::Window root;
};

XErrorHandler g_before = nullptr;

// Where each window that fillScreen put over the screen was before, and its
// size, by X window.
struct Placed {
  int x, y;
  unsigned int width, height;
};
std::mutex g_placedMutex;

std::map<::Window, Placed>& placedBefore() {
  static auto* m = new std::map<::Window, Placed>;  // lives for the process
  return *m;
}

// Whether the window's frame is asked of the window manager for the first
// time (it is asked once).
bool firstAsked(::Window window) {
  static std::mutex mutex;
  static auto* asked = new std::set<::Window>;  // lives for the process
  std::lock_guard<std::mutex> lock(mutex);
  return asked->insert(window).second;
}

int vanishedOrBefore(Display* display, XErrorEvent* e) {
  if (e->error_code == BadWindow) return 0;
  return g_before ? g_before(display, e) : 0;
}

bool handlesOf(SDL_Window* sdl, Handles* h) {
  if (!sdl || displayGone()) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  h->display = info.info.x11.display;
  h->window = info.info.x11.window;
  h->root = DefaultRootWindow(h->display);
  return h->display && h->window;
}

// A window manager that says so (EWMH) runs on the display.
bool windowManaged(const Handles& h) { return windowManagerNamed(h.display, h.root); }

// The window manager has put the window into a frame of its own, or said
// how large its frame is.
bool framed(const Handles& h) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(h.display, h.window, &root, &parent, &children, &count) && children) XFree(children);
  long extents[4];
  return parent != h.root || property32(h.display, h.window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 0, extents, 4) == 4;
}

bool originOf(const Handles& h, int* x, int* y) {
  ::Window child;
  return XTranslateCoordinates(h.display, h.window, h.root, 0, 0, x, y, &child) != 0;
}

// The X windows of SDL's whose making the root's structure was selected
// after (on the video thread only).
std::set<::Window>& watchedWindows() {
  static auto* s = new std::set<::Window>;  // lives for the process
  return *s;
}

// The root's structure told to the program too: SDL selects events of its
// own on the root (its properties), which are kept. SDL's windows have
// theirs (StructureNotifyMask among them).
void watchRoot(Display* display, ::Window root, ::Window made) {
  watchedWindows().insert(made);
  XWindowAttributes a;
  if (XGetWindowAttributes(display, root, &a) && !(a.your_event_mask & StructureNotifyMask))
    XSelectInput(display, root, a.your_event_mask | StructureNotifyMask);
}

// The monitor a client area (root coordinates) lies on most, else the
// nearest one, as Xinerama tells them (a RandR server tells its monitors
// through it too); false where it tells of fewer than two.
bool monitorOf(Display* display, const SDL_Rect& client, SDL_Rect* monitor) {
  int count = 0;
  XineramaScreenInfo* screens = XineramaIsActive(display) ? XineramaQueryScreens(display, &count) : nullptr;
  if (!screens) return false;
  const bool several = count > 1;
  long most = -1, nearest = 0;
  for (int i = 0; several && i < count; ++i) {
    const SDL_Rect m{screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height};
    SDL_Rect common;
    const long shared = SDL_IntersectRect(&m, &client, &common) ? long(common.w) * common.h : 0;
    // How far apart the centres are, for the nearest.
    const long dx = (m.x + m.w / 2) - (client.x + client.w / 2), dy = (m.y + m.h / 2) - (client.y + client.h / 2);
    const long apart = dx * dx + dy * dy;
    if (shared > most || (shared == most && apart < nearest)) {
      most = shared;
      nearest = apart;
      *monitor = m;
    }
  }
  XFree(screens);
  return several;
}

// The pointer's moves come from the X Input extension (SDL selects its
// events for its windows), whose event data SDL frees as soon as it has
// handed the event on: what the pump needs of each is taken as SDL hands it
// (an event watch), and found again by the event's cookie when the pump
// takes the event from the queue.
struct XiMove {
  unsigned int cookie;
  PointerEvent pointer;
};
std::mutex g_movesMutex;
std::deque<XiMove>& xiMoves() {
  static auto* moves = new std::deque<XiMove>;  // lives for the process
  return *moves;
}
std::atomic<int> g_xiOpcode{-1};  // the extension's major opcode (-1: none)

int SDLCALL takeXiMove(void*, SDL_Event* event) {
  if (event->type != SDL_SYSWMEVENT || !event->syswm.msg || event->syswm.msg->subsystem != SDL_SYSWM_X11) return 1;
  const XGenericEventCookie& c = event->syswm.msg->msg.x11.event.xcookie;
  if (c.type != GenericEvent || c.extension != g_xiOpcode || c.evtype != XI_Motion || !c.data) return 1;
  const auto* d = static_cast<const XIDeviceEvent*>(c.data);
  // Moves a touch screen made for the pointer come again as its own.
  if (d->flags & XIPointerEmulated) return 1;
  PointerEvent p{PointerEvent::Motion, d->event, int(d->root_x), int(d->root_y), int(d->event_x), int(d->event_y),
                 d->serial};
  std::lock_guard<std::mutex> lock(g_movesMutex);
  // The pump takes them a pass later at most: a few are kept.
  constexpr size_t kMostMoves = 4096;
  if (xiMoves().size() >= kMostMoves) xiMoves().pop_front();
  xiMoves().push_back({c.cookie, p});
  return 1;
}

// The move of an X Input event the pump took, taken as SDL handed it on.
// Xlib numbers the events' cookies in the order it queues them: the moves
// kept of events before this one are gone from the queue, those after it
// (this one's was not kept: a touch screen's) wait for theirs.
bool xiMoveOf(const XGenericEventCookie& c, PointerEvent* pointer) {
  if (c.extension != g_xiOpcode || c.evtype != XI_Motion) return false;
  std::lock_guard<std::mutex> lock(g_movesMutex);
  auto& moves = xiMoves();
  while (!moves.empty() && int(moves.front().cookie - c.cookie) < 0) moves.pop_front();
  if (moves.empty() || moves.front().cookie != c.cookie) return false;
  *pointer = moves.front().pointer;
  moves.pop_front();
  return true;
}

// The size of each screen the program has windows on, as the display told
// it last (the root's ConfigureNotify) or answered when asked, whichever it
// said later (by the serial numbers of the event and the request).
struct ScreenSize {
  int width, height;
  unsigned long serial;
};
std::mutex g_screensMutex;
std::map<std::pair<Display*, ::Window>, ScreenSize>& screenSizes() {
  static auto* sizes = new std::map<std::pair<Display*, ::Window>, ScreenSize>;  // lives for the process
  return *sizes;
}

void noteScreenSize(Display* display, ::Window root, int width, int height, unsigned long serial) {
  std::lock_guard<std::mutex> lock(g_screensMutex);
  auto [it, made] = screenSizes().try_emplace({display, root}, ScreenSize{width, height, serial});
  if (!made && !serialBefore(serial, it->second.serial)) it->second = {width, height, serial};
}

// The root's attributes, asked now; its size noted.
bool rootAttributes(Display* display, ::Window root, XWindowAttributes* a) {
  const unsigned long serial = NextRequest(display);
  if (!XGetWindowAttributes(display, root, a)) return false;
  noteScreenSize(display, root, a->width, a->height, serial);
  return true;
}

// A root's ConfigureNotify: the screen's new size, noted.
void noteScreenEvent(const XEvent& e) {
  if (e.type == ConfigureNotify && e.xconfigure.window == DefaultRootWindow(e.xany.display))
    noteScreenSize(e.xany.display, e.xconfigure.window, e.xconfigure.width, e.xconfigure.height, e.xany.serial);
}

// Notes the screen's size from every root ConfigureNotify Xlib has queued,
// taking none of the events (the predicate takes none).
Bool noteQueuedScreenEvent(Display*, XEvent* e, XPointer) {
  noteScreenEvent(*e);
  return False;
}

}  // namespace

void forgiveVanishedWindows() {
  XErrorHandler current = XSetErrorHandler(vanishedOrBefore);
  // Started again after SDL's video stopped: what SDL put in place now.
  if (current != vanishedOrBefore) g_before = current;
}

bool onX11(SDL_Window* window) {
  Handles h;
  return handlesOf(window, &h);
}

void watchSizes(SDL_Window* window) {
  Handles h;
  if (!handlesOf(window, &h)) return;
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  watchRoot(h.display, h.root, h.window);
  // The extension's opcode on this display (SDL's video may have started
  // anew on another).
  int opcode, event, error;
  g_xiOpcode = XQueryExtension(h.display, "XInputExtension", &opcode, &event, &error) ? opcode : -1;
  static bool watching = false;  // on the video thread only
  if (!watching) SDL_AddEventWatch(takeXiMove, nullptr);
  watching = true;
}

void noteScreenSizeOf(const SDL_Event& event) {
  if (event.type == SDL_SYSWMEVENT && event.syswm.msg && event.syswm.msg->subsystem == SDL_SYSWM_X11)
    noteScreenEvent(event.syswm.msg->msg.x11.event);
}

bool tellsOfSize(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = event.syswm.msg->msg.x11.event;
  // SDL makes a window's X window anew at times (for an accelerated window
  // surface), and selects its own events on the root anew as it does: the
  // first core event of an X window not seen yet (SDL's windows tell it of
  // their properties as it makes them) selects the root's structure again,
  // and what changed meanwhile is asked. An extension's event (a generic
  // one, XInput's among them, too) may keep something else where a core
  // event keeps its window.
  const ::Window root = DefaultRootWindow(e.xany.display);
  if (e.type < GenericEvent && e.xany.window != root && e.xany.window != 0 &&
      !watchedWindows().count(e.xany.window)) {
    watchRoot(e.xany.display, root, e.xany.window);
    return true;
  }
  noteScreenEvent(e);
  // Only the root and SDL's own windows have the display tell the program of
  // their structure, so each of these events is of one of them. A window
  // shown or framed for the first time is shown at the size it has then,
  // which a window manager may have chosen before it said anything.
  return e.type == ConfigureNotify || e.type == MapNotify || e.type == ReparentNotify;
}

bool clientOrigin(SDL_Window* window, int* x, int* y, int* width, int* height) {
  Handles h;
  if (!handlesOf(window, &h)) return false;
  // A window the display does not show (unmapped, iconified) has no place
  // on it: a window manager may keep it anywhere meanwhile.
  XWindowAttributes a;
  if (!XGetWindowAttributes(h.display, h.window, &a) || a.map_state != IsViewable || !originOf(h, x, y)) return false;
  if (width) *width = a.width;
  if (height) *height = a.height;
  return true;
}

bool readPointer(SDL_Window* window, bool over, PointerReading* reading) {
  Handles h;
  if (!handlesOf(window, &h)) return false;
  ::Window root, child;
  unsigned int mask;
  if (!XQueryPointer(h.display, h.window, &root, &child, &reading->rootX, &reading->rootY, &reading->x, &reading->y,
                     &mask))
    return false;
  reading->buttonHeld = (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
  // What the display told of the screen's size before it answered (a change
  // of it that moved the pointer) is queued by now: noted, left queued.
  XEvent queued;
  XCheckIfEvent(h.display, &queued, noteQueuedScreenEvent, nullptr);
  reading->over = false;
  if (!over) return true;
  // The root's child under the pointer, and the one that holds the window
  // (itself where no window manager framed it).
  int rx, ry, wx, wy;
  if (!XQueryPointer(h.display, h.root, &root, &child, &rx, &ry, &wx, &wy, &mask)) return true;
  // Over no window but the root's own background.
  if (child == 0) {
    reading->over = true;
    return true;
  }
  ::Window at = h.window;
  for (int depth = 0; depth < 8; ++depth) {
    ::Window parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(h.display, at, &root, &parent, &children, &count)) return true;
    if (children) XFree(children);
    if (parent == root || parent == 0) break;
    at = parent;
  }
  reading->over = child == at;
  return true;
}

unsigned long warpPointerBy(SDL_Window* window, int dx, int dy) {
  Handles h;
  if (!handlesOf(window, &h)) return 0;
  const unsigned long serial = NextRequest(h.display);
  XWarpPointer(h.display, None, None, 0, 0, 0, 0, dx, dy);
  XFlush(h.display);
  return serial;
}

unsigned long warpPointerTo(SDL_Window* window, int x, int y) {
  Handles h;
  if (!handlesOf(window, &h)) return 0;
  const unsigned long serial = NextRequest(h.display);
  XWarpPointer(h.display, None, h.root, 0, 0, 0, 0, x, y);
  XFlush(h.display);
  return serial;
}

bool serialBefore(unsigned long event, unsigned long request) { return long(event - request) < 0; }

bool pointerEventOf(const SDL_Event& event, PointerEvent* pointer) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = event.syswm.msg->msg.x11.event;
  // A core event of the pointer's (XMotionEvent, XCrossingEvent, XButtonEvent).
  const auto told = [pointer](PointerEvent::Kind kind, const auto& x) {
    *pointer = {kind, x.window, x.x_root, x.y_root, x.x, x.y, x.serial};
    return x.same_screen != 0;
  };
  switch (e.type) {
    case GenericEvent:
      return xiMoveOf(e.xcookie, pointer);
    case MotionNotify:
      return told(PointerEvent::Motion, e.xmotion);
    case EnterNotify:
      return told(PointerEvent::Entry, e.xcrossing);
    case ButtonPress:
    case ButtonRelease:
      return told(PointerEvent::Button, e.xbutton);
    default:
      return false;
  }
}

bool sizeEventOf(const SDL_Event& event, unsigned long* window, int* width, int* height) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = event.syswm.msg->msg.x11.event;
  if (e.type != ConfigureNotify || e.xconfigure.event != e.xconfigure.window) return false;
  *window = e.xconfigure.window;
  *width = e.xconfigure.width;
  *height = e.xconfigure.height;
  return true;
}

unsigned long idOf(SDL_Window* window) {
  Handles h;
  return handlesOf(window, &h) ? h.window : 0;
}

bool screenSize(SDL_Window* window, bool ask, int* width, int* height) {
  Handles h;
  if (!handlesOf(window, &h)) return false;
  XWindowAttributes root;
  for (int round = 0; round < 2; ++round) {
    if ((ask || round == 1) && !rootAttributes(h.display, h.root, &root)) return false;
    std::lock_guard<std::mutex> lock(g_screensMutex);
    auto it = screenSizes().find({h.display, h.root});
    if (it != screenSizes().end()) {
      *width = it->second.width;
      *height = it->second.height;
      return true;
    }
  }
  return false;
}

bool workArea(SDL_Window* window, const SDL_Rect& client, SDL_Rect* area) {
  Handles h;
  XWindowAttributes root;
  if (!handlesOf(window, &h) || !rootAttributes(h.display, h.root, &root)) return false;
  const ScreenArea a = workAreaOf(h.display, h.root, root.width, root.height);
  const SDL_Rect work{a.x, a.y, a.w, a.h};
  SDL_Rect monitor;
  if (!monitorOf(h.display, client, &monitor)) *area = work;
  else if (!SDL_IntersectRect(&monitor, &work, area)) *area = monitor;
  return true;
}

bool screenBounds(SDL_Window* window, SDL_Rect* bounds) {
  Handles h;
  XWindowAttributes root;
  if (!handlesOf(window, &h) || !rootAttributes(h.display, h.root, &root)) return false;
  *bounds = {0, 0, root.width, root.height};
  return true;
}

bool frameExtents(SDL_Window* window, bool ask, int* left, int* right, int* top, int* bottom) {
  Handles h;
  if (!handlesOf(window, &h)) return false;
  long extents[4] = {0, 0, 0, 0};  // left, right, top, bottom
  bool known = frameSaid(h.display, h.window, extents);
  XWindowAttributes a;
  // A window manager that names itself is asked the frame it will give a
  // window it has not framed yet (askFrame); once a window, as one that
  // does not answer costs a bounded while, and only once one names itself.
  if (ask && !known && XGetWindowAttributes(h.display, h.window, &a) && a.map_state == IsUnmapped &&
      windowManagerNamed(h.display, h.root) && firstAsked(h.window))
    known = askFrame(h.display, h.window, extents);
  if (!known) {
    // A frame window the window manager put the window in (one that says
    // nothing of it, as twm): the outermost window below the root.
    ::Window root = 0, parent = 0, at = h.window, *children = nullptr;
    unsigned int count = 0;
    for (int depth = 0; depth < 8; ++depth) {
      if (!XQueryTree(h.display, at, &root, &parent, &children, &count)) break;
      if (children) XFree(children);
      if (parent == root || parent == 0) break;
      at = parent;
    }
    XWindowAttributes frame, own;
    int x = 0, y = 0;
    if (at != h.window && XGetWindowAttributes(h.display, at, &frame) &&
        XGetWindowAttributes(h.display, h.window, &own) && originOf(h, &x, &y)) {
      // Its place is its border's outer corner.
      const int border = 2 * frame.border_width;
      extents[0] = std::max(0, x - frame.x);
      extents[2] = std::max(0, y - frame.y);
      extents[1] = std::max(0, frame.x + frame.width + border - (x + own.width));
      extents[3] = std::max(0, frame.y + frame.height + border - (y + own.height));
      known = true;
    } else if (!windowManagerNamed(h.display, h.root) && !windowsPlaced(h.display, h.root)) {
      // Nobody frames it. One that takes the root's requests without naming
      // itself (twm) frames it once it is shown: till then it cannot tell.
      known = true;
    }
  }
  if (!known) return false;
  *left = int(extents[0]);
  *right = int(extents[1]);
  *top = int(extents[2]);
  *bottom = int(extents[3]);
  return true;
}

bool noWindowManager(SDL_Window* window) {
  Handles h;
  return handlesOf(window, &h) && !windowsPlaced(h.display, h.root);
}

bool moveClient(SDL_Window* window, int x, int y, bool ask) {
  Handles h;
  if (!handlesOf(window, &h)) return false;
  // A window manager takes a move as one of its frame's outer corner (the
  // window's gravity is the default, north-west).
  int left = 0, right = 0, top = 0, bottom = 0;
  if (!frameExtents(window, ask, &left, &right, &top, &bottom)) left = top = 0;
  XMoveWindow(h.display, h.window, x - left, y - top);
  XFlush(h.display);
  return true;
}

void awaitPlace(SDL_Window* window, Change change, int fromX, int fromY, int askedX, int askedY) {
  Handles h;
  if (!handlesOf(window, &h)) return;
  const bool managed = windowManaged(h);
  const Uint32 start = SDL_GetTicks();
  Uint32 steady = start;
  int lastX = 0, lastY = 0;
  bool first = true;
  for (;;) {
    XSync(h.display, False);
    XWindowAttributes a;
    const bool viewable = XGetWindowAttributes(h.display, h.window, &a) && a.map_state == IsViewable;
    int x = 0, y = 0;
    if (!originOf(h, &x, &y)) return;
    const Uint32 now = SDL_GetTicks();
    if (first || x != lastX || y != lastY) {
      lastX = x;
      lastY = y;
      steady = now;
      first = false;
    }
    const bool late = now - start >= kRefusedMs;
    bool done;
    if (change == Change::Shown) {
      done = viewable && (!managed || ((framed(h) || late) && now - steady >= kStillMs));
    } else {
      const bool arrived = (x == askedX && y == askedY) || x != fromX || y != fromY || late;
      done = arrived && (!managed || now - steady >= kStillMs);
    }
    if (done || now - start >= kMostMs) return;
    SDL_Delay(kPollMs);
  }
}

bool fillScreen(SDL_Window* window, const SDL_Rect& screen, SDL_Rect* shown) {
  Handles hs;
  if (!handlesOf(window, &hs)) return false;
  XWindowAttributes a;
  int x = 0, y = 0;
  auto ask = [&] {
    XSync(hs.display, False);
    return XGetWindowAttributes(hs.display, hs.window, &a) && originOf(hs, &x, &y);
  };
  auto over = [&] { return x == screen.x && y == screen.y && a.width == screen.w && a.height == screen.h; };
  if (!ask()) return false;
  if (!over() && !windowManaged(hs)) {
    // Nothing redirects the request: the server does it at once. The window
    // is a child of the root, whose coordinates the place is in.
    {
      std::lock_guard<std::mutex> lock(g_placedMutex);
      placedBefore().try_emplace(hs.window, Placed{x, y, unsigned(a.width), unsigned(a.height)});
    }
    XMoveResizeWindow(hs.display, hs.window, screen.x, screen.y, unsigned(screen.w), unsigned(screen.h));
    XRaiseWindow(hs.display, hs.window);
    const int wasW = a.width, wasH = a.height;
    if (!ask()) return false;
    // A window manager that does not say it runs (twm) takes the request
    // and does it its own way, a moment later: its answer is waited for,
    // bounded, until it holds still.
    const Uint32 start = SDL_GetTicks();
    Uint32 steady = start;
    int lastX = x, lastY = y, lastW = a.width, lastH = a.height;
    while (!over() && SDL_GetTicks() - start < kMostMs) {
      const bool answered = a.width != wasW || a.height != wasH;
      if (answered && SDL_GetTicks() - steady >= kStillMs) break;
      SDL_Delay(kPollMs);
      if (!ask()) return false;
      if (x != lastX || y != lastY || a.width != lastW || a.height != lastH) {
        lastX = x, lastY = y, lastW = a.width, lastH = a.height;
        steady = SDL_GetTicks();
      }
    }
    // Its frame (a title bar) pushed the client area off the screen's
    // corner: the frame goes above and left of the screen instead. The
    // window manager counts its frame's border its own way: where the
    // client area does not land on the corner, the move is made good once.
    int left = 0, right = 0, top = 0, bottom = 0;
    if (!over() && a.width == screen.w && a.height == screen.h &&
        frameExtents(window, false, &left, &right, &top, &bottom) && (left || top)) {
      int askX = screen.x - left, askY = screen.y - top;
      for (int round = 0; round < 2 && !over(); ++round) {
        if (round == 1) askX += screen.x - x, askY += screen.y - y;
        XMoveWindow(hs.display, hs.window, askX, askY);
        const Uint32 moved = SDL_GetTicks();
        const int fromX = x, fromY = y;
        do {
          SDL_Delay(kPollMs);
          if (!ask()) return false;
        } while (!over() && x == fromX && y == fromY && SDL_GetTicks() - moved < kRefusedMs);
      }
    }
  } else if (!over()) {
    // A window manager places a window it has not shown yet when it shows it.
    if (a.map_state != IsViewable) return false;
    const Uint32 start = SDL_GetTicks();
    while (!over() && SDL_GetTicks() - start < kMostMs) {
      SDL_Delay(kPollMs);
      if (!ask()) return false;
    }
  }
  *shown = {x, y, a.width, a.height};
  return true;
}

bool coveringPlace(SDL_Window* window, SDL_Rect* shown, bool* uncovered) {
  Handles hs;
  XWindowAttributes own;
  int x = 0, y = 0;
  if (!handlesOf(window, &hs) || !XGetWindowAttributes(hs.display, hs.window, &own) || !originOf(hs, &x, &y))
    return false;
  *shown = {x, y, own.width, own.height};
  *uncovered = false;
  {
    std::lock_guard<std::mutex> lock(g_placedMutex);
    if (placedBefore().find(hs.window) == placedBefore().end()) return true;
  }
  // The root is the screen where the server has one monitor; of several, the
  // window is left where it is.
  XWindowAttributes root;
  *uncovered = SDL_GetNumVideoDisplays() == 1 && rootAttributes(hs.display, hs.root, &root) &&
               (own.width != root.width || own.height != root.height) && !windowManaged(hs);
  return true;
}

void coverAgain(SDL_Window* window) {
  Handles hs;
  XWindowAttributes root;
  if (!handlesOf(window, &hs) || !rootAttributes(hs.display, hs.root, &root)) return;
  XMoveResizeWindow(hs.display, hs.window, 0, 0, unsigned(root.width), unsigned(root.height));
  XSync(hs.display, False);
}

void leaveScreen(SDL_Window* window) {
  Handles hs;
  if (!handlesOf(window, &hs)) return;
  Placed was;
  {
    std::lock_guard<std::mutex> lock(g_placedMutex);
    auto it = placedBefore().find(hs.window);
    if (it == placedBefore().end()) return;
    was = it->second;
    placedBefore().erase(it);
  }
  XMoveResizeWindow(hs.display, hs.window, was.x, was.y, was.width, was.height);
  XFlush(hs.display);
}

void withdraw(SDL_Window* window) {
  Handles hs;
  if (!handlesOf(window, &hs)) return;
  XWindowAttributes a;
  if (!XGetWindowAttributes(hs.display, hs.window, &a)) return;
  XWithdrawWindow(hs.display, hs.window, XScreenNumberOfScreen(a.screen));
  XSync(hs.display, False);
}

}  // namespace plat::x11
