// Window geometry: the border model, the window and client rectangles of the
// normal, minimised and maximised states, child windows inside their parent's
// client area, and the SDL window kept in line with all of it.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/notice_line.h"
#include "platform/video/detail.h"
#include "platform/video/window_registry.h"
#include "platform/video/x11/x11_display_loss.h"

namespace plat::wnd {

namespace {

// A window manager's frame on any side, at most.
constexpr LONG kMostFrameSide = 64;

// How often the pumps ask the display for the windows' places at most: every
// message looked for pumps, and a frame looks for several (followMoves). A
// window they have asked about within kFollowedMs is being followed.
constexpr Uint32 kAskMs = 10;
constexpr Uint32 kFollowedMs = plat::x11::kStillMs + kAskMs;

// The border model.
constexpr LONG kCaptionHeight = 19;
constexpr LONG kThickFrame = 4;
constexpr LONG kDialogFrame = 3;
constexpr LONG kThinBorder = 1;
// A minimised top-level window stands as an icon far outside the desktop.
constexpr RECT kIconRect = {-32000, -32000, -32000 + 160, -32000 + 28};

struct Frame {
  LONG side;  // left, right and bottom
  LONG top;   // frame and caption
};

Frame frameOf(DWORD style) {
  LONG f = (style & WS_THICKFRAME) ? kThickFrame
           : (style & WS_DLGFRAME) ? kDialogFrame
           : (style & WS_BORDER)   ? kThinBorder
                                   : 0;
  LONG caption = (style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0;
  return {f, f + caption};
}

// Where a window's own coordinates start on the desktop.
POINT originOf(const Window& w) {
  if (!isChild(w)) return {0, 0};
  const Window* p = local(w.parent);
  if (!p) return {0, 0};
  POINT o = originOf(*p);
  RECT c = clientRectOf(*p);
  return {o.x + c.left, o.y + c.top};
}

// A top-level window of the calling thread with an SDL window: the window
// system shows it.
bool ownTopLevel(const Window& w) {
  return !w.remote && w.sdl && !isChild(w) && w.thread == std::this_thread::get_id();
}

// Shown in its normal state, at a place the window system may change: its
// place is followed (followMoves, learnPlace).
bool placedByDisplay(const Window& w) {
  return !w.coversScreen && !w.placeWait.pending && (w.style & WS_VISIBLE) &&
         !(w.style & (WS_MINIMIZE | WS_MAXIMIZE));
}

// A fitted window's place on the display counts only at the size its pointer
// goes through (followFitted takes the two together): a window manager may
// move a window that it resizes first, and resize it a while later.
bool placeCounts(const Window& w, int width, int height) {
  return !scaledTopLevel(w) || w.followed.width == 0 || (width == w.followed.width && height == w.followed.height);
}

// The window takes the place where the display shows it now (not locked).
// SDL learns the place and the window manager's frame from the events that
// brought them (they stay queued for the pump): its own moves and resizes
// count from them.
void takeShownPlace(HWND h, SDL_Window* sdl) {
  int x, y, width, height;
  if (!plat::x11::clientOrigin(sdl, &x, &y, &width, &height)) return;
  SDL_PumpEvents();
  const Uint32 now = SDL_GetTicks();
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = local(h);
  if (!w || w->sdl != sdl || !placeCounts(*w, width, height)) return;
  keepClientAt(*w, x, y);
  w->seen = {true, {x, y}, now, now};
}

// A normal top-level window with an SDL window: the window system places it
// and sizes it.
bool normalTopLevel(const Window& w) {
  return !w.remote && w.sdl && !isChild(w) && !w.coversScreen && !(w.style & (WS_MINIMIZE | WS_MAXIMIZE));
}

// The work area of the display that shows the SDL window whose client area
// in its normal state is `client`: as the display has it now (on the video
// thread); where it has several monitors, that of the one the client area
// lies on most (else the nearest), as the display has them, else as SDL has
// them.
RECT displayWorkArea(SDL_Window* sdl, const RECT& client) {
  SDL_Rect a;
  const RECT& c = client;
  const SDL_Rect r{c.left, c.top, std::max<int>(1, c.right - c.left), std::max<int>(1, c.bottom - c.top)};
  if (onVideoThread() && plat::x11::workArea(sdl, r, &a)) return {a.x, a.y, a.x + a.w, a.y + a.h};
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetNumVideoDisplays() > 1) {
    const int display = SDL_GetRectDisplayIndex(&r);
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &a) == 0) return {a.x, a.y, a.x + a.w, a.y + a.h};
  }
  return workArea();
}

RECT displayWorkArea(const Window& w) { return displayWorkArea(w.sdl, clientOfWindowRect(w.normal, w.style)); }

// No window manager places the window (asked on the video thread): it has
// no frame, and nothing but the program keeps it on the screen.
bool unmanaged(const Window& w) { return onVideoThread() && plat::x11::noWindowManager(w.sdl); }

// The room the display gives a window's client area: the work area less the
// frame, as the display tells it (on the video thread), else as the border
// model has it. Where the client area fits with room to spare for any
// frame, a window manager that has not framed the window yet is not asked
// for it. Where no window manager runs, the whole work area.
RECT clientRoom(const Window& w) {
  constexpr LONG kAnyFrame = 2 * kMostFrameSide;
  const RECT a = displayWorkArea(w);
  if (unmanaged(w)) return a;
  const RECT c = clientRectOf(w);
  const bool spare = c.right - c.left + kAnyFrame <= a.right - a.left && c.bottom - c.top + kAnyFrame <= a.bottom - a.top;
  int left, right, top, bottom;
  if (!onVideoThread() || !plat::x11::frameExtents(w.sdl, !spare, &left, &right, &top, &bottom)) {
    const Frame f = frameOf(w.style);
    left = right = bottom = f.side;
    top = f.top;
  }
  return {a.left + left, a.top + top, a.right - right, a.bottom - bottom};
}

// Whether the room holds the client area; where it does not, the window is
// fitted into it (fittedW, fittedH: the picture's size, the client area
// scaled by the nearest pel).
void fitToDisplay(Window& w, const RECT& room) {
  const RECT c = clientRectOf(w);
  const int cw = c.right - c.left, ch = c.bottom - c.top;
  const int rw = room.right - room.left, rh = room.bottom - room.top;
  if ((cw <= rw && ch <= rh) || rw <= 0 || rh <= 0) {
    w.fittedW = w.fittedH = 0;
    return;
  }
  const SDL_Rect p = plat::detail::scaledPicture(cw, ch, rw, rh);
  w.fittedW = p.w;
  w.fittedH = p.h;
}

// Fits the window to the room the display gives it now: whether that changed
// its fit (a window that stays unfitted keeps it).
bool fitsAnew(Window& w) {
  const int fittedW = w.fittedW, fittedH = w.fittedH;
  fitToDisplay(w, clientRoom(w));
  return (fittedW || w.fittedW) && (fittedW != w.fittedW || fittedH != w.fittedH);
}

// Whether the window's client area, at the size the display shows it at,
// lies within the room the display gives it.
bool liesInRoom(const Window& w) {
  const RECT c = clientRectOf(w), room = clientRoom(w);
  int width, height;
  shownSizeOf(w, &width, &height);
  return c.left >= room.left && c.top >= room.top && c.left + width <= room.right && c.top + height <= room.bottom;
}

// The window's frame lies where its client area was asked to be (`asked`):
// a window manager took that place as its frame's (on the video thread).
bool framePlacedAt(const Window& w, POINT asked) {
  int left, right, top, bottom;
  if (!onVideoThread() || !plat::x11::frameExtents(w.sdl, false, &left, &right, &top, &bottom) ||
      (left == 0 && top == 0))
    return false;
  const RECT c = clientRectOf(w);
  return c.left == asked.x + left && c.top == asked.y + top;
}

}  // namespace

void shownSizeOf(const Window& w, int* width, int* height) {
  *width = w.toldW;
  *height = w.toldH;
  if ((*width <= 0 || *height <= 0) && w.sdl) SDL_GetWindowSize(w.sdl, width, height);
}

SDL_Rect clientPicture(int width, int height, int fittedW, int fittedH, int shownW, int shownH) {
  if (shownW >= width && shownH >= height) return {0, 0, width, height};
  // Fitted, the scale of each way may differ by less than a pel's worth.
  if (shownW == fittedW && shownH == fittedH) return {0, 0, shownW, shownH};
  return plat::detail::scaledPicture(width, height, shownW, shownH);
}

bool scaledTopLevel(const Window& w) {
  if (w.remote || !w.sdl || isChild(w) || w.coversScreen || (w.style & WS_MAXIMIZE)) return false;
  if (w.fittedW) return true;
  const RECT c = clientOfWindowRect(w.normal, w.style);
  int width, height;
  shownSizeOf(w, &width, &height);
  return width < c.right - c.left || height < c.bottom - c.top;
}

RECT clientOfWindowRect(const RECT& r, DWORD style) {
  Frame f = frameOf(style);
  RECT c{r.left + f.side, r.top + f.top, r.right - f.side, r.bottom - f.side};
  c.right = std::max(c.right, c.left);
  c.bottom = std::max(c.bottom, c.top);
  return c;
}

RECT workArea() {
  SDL_Rect r;
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayUsableBounds(0, &r) == 0) return {r.x, r.y, r.x + r.w, r.y + r.h};
  return {0, 0, 1024, 768};
}

RECT windowRectOf(const Window& w) {
  if (isChild(w)) return w.normal;
  if (w.style & WS_MINIMIZE) return kIconRect;
  if (w.style & WS_MAXIMIZE) {
    RECT a = workArea();
    LONG f = frameOf(w.style).side;
    return {a.left - f, a.top - f, a.right + f, a.bottom + f};
  }
  return w.normal;
}

RECT clientRectOf(const Window& w) {
  RECT r = windowRectOf(w);
  if (!isChild(w) && (w.style & WS_MINIMIZE)) return {r.left, r.top, r.left, r.top};
  return clientOfWindowRect(r, w.style);
}

RECT clientAreaOf(const Window& w) {
  RECT c = clientRectOf(w);
  return {0, 0, c.right - c.left, c.bottom - c.top};
}

POINT clientOriginOf(const Window& w) {
  POINT o = originOf(w);
  // A minimised window's client area keeps its place on the desktop, the
  // place it comes back to: the pointer's place in it holds still while the
  // window is away.
  RECT c = !isChild(w) && (w.style & WS_MINIMIZE) ? clientOfWindowRect(w.normal, w.style) : clientRectOf(w);
  return {o.x + c.left, o.y + c.top};
}

void invalidate(Window& w) {
  RECT c = clientRectOf(w);
  w.dirty = (w.style & WS_VISIBLE) && c.right > c.left && c.bottom > c.top;
}

void syncSdl(Window& w) {
  if (!w.sdl || plat::x11::displayGone()) return;
  SDL_SetWindowBordered(w.sdl, (w.style & WS_CAPTION) == WS_CAPTION ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(w.sdl, (w.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowAlwaysOnTop(w.sdl, (w.exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
  const Uint32 before = SDL_GetWindowFlags(w.sdl);
  if (!(w.style & (WS_MINIMIZE | WS_MAXIMIZE)) && !w.coversScreen) {
    RECT c = clientRectOf(w);
    const RECT room = clientRoom(w);
    fitToDisplay(w, room);
    int x, y, cx, cy;
    // The size first: SDL's X11 driver moves a window it resizes to the
    // place it last knew.
    SDL_GetWindowSize(w.sdl, &cx, &cy);
    int width = w.fittedW ? w.fittedW : std::max<LONG>(1, c.right - c.left);
    int height = w.fittedH ? w.fittedH : std::max<LONG>(1, c.bottom - c.top);
    if (cx != width || cy != height) SDL_SetWindowSize(w.sdl, width, height);
    // The window is kept inside the room, as a start on that display places
    // it (a place kept from a larger screen, a bare X server where the
    // border model's frame would put its client area's bottom rows below the
    // screen); its client area's place on the program's desktop is where the
    // display shows it.
    LONG left = std::clamp<LONG>(c.left, room.left, std::max<LONG>(room.left, room.right - width));
    LONG top = std::clamp<LONG>(c.top, room.top, std::max<LONG>(room.top, room.bottom - height));
    keepClientAt(w, left, top);
    // Compared with where the display shows the window, not with where it
    // was last asked to be: a window manager may have put it elsewhere. A
    // window not on the display yet is asked its place all the same: a
    // window manager that shows it takes its place as its frame's (the
    // window's gravity is the default, north-west), which moveClient
    // counts, asking the frame it will give; else a place kept would creep
    // by the frame at each start.
    shownClientOrigin(w.sdl, &x, &y);
    const bool unshown = (before & SDL_WINDOW_HIDDEN) && onVideoThread();
    if (x != left || y != top || unshown) {
      if (!onVideoThread() || !plat::x11::moveClient(w.sdl, left, top, unshown))
        SDL_SetWindowPosition(w.sdl, left, top);
      if (!(before & SDL_WINDOW_HIDDEN) && !w.showLater)
        w.placeWait = {true, plat::x11::Change::Moved, {x, y}, {left, top}};
    }
  }
  if (!(w.style & WS_VISIBLE) || w.showLater) {
    // Off the display first: SDL would wait for a window manager's answer
    // as it takes a window covering the screen out of full screen.
    if (w.coversScreen && !(before & SDL_WINDOW_HIDDEN) && onVideoThread()) plat::x11::withdraw(w.sdl);
    SDL_HideWindow(w.sdl);
    return;
  }
  SDL_ShowWindow(w.sdl);
  // A display shows (and a Wayland compositor maps) a window only once it
  // has a picture: it gets one now, whatever the program draws later.
  if (before & SDL_WINDOW_HIDDEN) plat::detail::showFirstPicture(w.sdl);
  if (w.style & WS_MINIMIZE)
    SDL_MinimizeWindow(w.sdl);
  else if (w.style & WS_MAXIMIZE)
    SDL_MaximizeWindow(w.sdl);
  else
    SDL_RestoreWindow(w.sdl);
  if ((before & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) && !(w.style & WS_MINIMIZE)) {
    const RECT c = clientRectOf(w);
    w.placeWait = {true, plat::x11::Change::Shown, {}, {c.left, c.top}};
  }
}

void keepClientAt(Window& w, LONG x, LONG y) {
  if (isChild(w) || w.coversScreen || (w.style & (WS_MINIMIZE | WS_MAXIMIZE))) return;
  RECT c = clientRectOf(w);
  const LONG dx = x - c.left, dy = y - c.top;
  if (dx == 0 && dy == 0) return;
  w.normal = {w.normal.left + dx, w.normal.top + dy, w.normal.right + dx, w.normal.bottom + dy};
  // What the program drew at the place before was cut at the desktop's
  // edges there (a window manager that moves and widens a window at once
  // has it drawn at its new size and old place first): drawn whole again.
  invalidate(w);
}

void shownClientOrigin(SDL_Window* sdl, int* x, int* y) {
  if (!onVideoThread() || !plat::x11::clientOrigin(sdl, x, y)) SDL_GetWindowPosition(sdl, x, y);
}

bool followMoves() {
  if (!onVideoThread()) return false;
  static Uint32 next = 0;  // when to ask again; on the video thread only
  static Uint32 last = 0;  // when it last asked
  const Uint32 now = SDL_GetTicks();
  if (int32_t(now - next) < 0) return false;
  next = now + kAskMs;
  // Asked without a pause since the last time: a move seen now was followed.
  const bool following = last != 0 && now - last < kFollowedMs;
  last = now;
  std::vector<std::pair<HWND, SDL_Window*>> shown;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [k, w] : windows()) {
      if (!ownTopLevel(w)) continue;
      if (!placedByDisplay(w)) {
        w.seen.valid = false;
        continue;
      }
      shown.emplace_back(handleOf(k), w.sdl);
    }
  }
  std::vector<HWND> moved;
  for (auto [h, sdl] : shown) {
    int x, y, width, height;
    const bool onDisplay = plat::x11::clientOrigin(sdl, &x, &y, &width, &height);
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = local(h);
    if (!w || w->sdl != sdl) continue;
    if (!onDisplay) {
      w->seen.valid = false;
    } else if (!w->seen.valid || w->seen.at.x != x || w->seen.at.y != y) {
      w->seen = {true, {x, y}, now, now, following};
    } else {
      w->seen.asked = now;
      if (now - w->seen.since >= plat::x11::kStillMs && placeCounts(*w, width, height)) {
        const RECT was = clientRectOf(*w);
        keepClientAt(*w, x, y);
        if (was.left != x || was.top != y) moved.push_back(h);
      }
    }
  }
  // Placed elsewhere since it last followed the work area (here, or as a
  // question about its place learnt it), it follows the work area there:
  // another monitor's, say.
  std::vector<HWND> elsewhere;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto [h, sdl] : shown) {
      const Window* w = local(h);
      if (!w || w->sdl != sdl || w->followed.workArea.right <= w->followed.workArea.left) continue;
      const RECT c = clientRectOf(*w);
      if (c.left != w->followed.at.x || c.top != w->followed.at.y) elsewhere.push_back(h);
    }
  }
  for (HWND h : elsewhere) followWorkArea(h);
  return !moved.empty();
}

void followDisplay(HWND h) {
  // Once shown, the display tells the window's frame: a window fitted with
  // the border model's frame, or one the display turns out not to hold or
  // shows partly off the room, is fitted and placed again, and that place
  // followed too.
  bool aimed = false;  // the place asked again, its frame known
  POINT aim{};
  for (int round = 0; round < 3; ++round) {
    SDL_Window* sdl;
    Window::PlaceWait wait;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      Window* w = local(h);
      if (!w || !w->sdl || !w->placeWait.pending) return;
      wait = w->placeWait;
      w->placeWait.pending = false;
      sdl = w->sdl;
    }
    if (!onVideoThread()) return;
    plat::x11::awaitPlace(sdl, wait.change, wait.from.x, wait.from.y, wait.asked.x, wait.asked.y);
    takeShownPlace(h, sdl);
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = local(h);
    if (!w || w->sdl != sdl || !normalTopLevel(*w) || !(w->style & WS_VISIBLE) || w->showLater) return;
    // Shown by a window manager that told its frame only once it had framed
    // the window (twm): it took the place asked as its frame's, the client
    // area that much further right and down. It is asked again, its frame
    // known now, so that a place kept does not creep by the frame.
    if (round == 0 && wait.change == plat::x11::Change::Shown && framePlacedAt(*w, wait.asked)) {
      aimed = true;
      aim = wait.asked;
      keepClientAt(*w, aim.x, aim.y);
      syncSdl(*w);
      continue;
    }
    // One that takes a move otherwise than a window's first place (twm
    // counts its title bar only) showed it a little off: asked once more,
    // that much the other way.
    if (round == 1 && aimed) {
      const RECT c = clientRectOf(*w);
      const LONG dx = c.left - aim.x, dy = c.top - aim.y;
      if ((dx || dy) && std::abs(dx) <= kMostFrameSide && std::abs(dy) <= kMostFrameSide) {
        keepClientAt(*w, aim.x - dx, aim.y - dy);
        syncSdl(*w);
        continue;
      }
    }
    // Placed with a frame other than the one counted (a window manager that
    // tells its frame only once it has framed the window), it may lie
    // partly off the room: it is put into it.
    if (!fitsAnew(*w) && liesInRoom(*w)) return;
    syncSdl(*w);
  }
}

bool followWorkArea(HWND h) {
  SDL_Window* sdl = plat::detail::sdlWindowOf(h);
  if (!sdl) return false;
  const auto following = [&](const Window* w) {
    return w && w->sdl == sdl && ownTopLevel(*w) && placedByDisplay(*w) && !w->showLater;
  };
  RECT client;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = local(h);
    if (!following(w)) return false;
    client = clientOfWindowRect(w->normal, w->style);
    w->followed.at = {client.left, client.top};
  }
  // Asked with the lock let go: the display's answer takes round trips.
  const RECT a = displayWorkArea(sdl, client);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = local(h);
    if (!following(w)) return false;
    const RECT was = w->followed.workArea;
    w->followed.workArea = a;
    const bool same = was.right <= was.left ||
                      (a.left == was.left && a.top == was.top && a.right == was.right && a.bottom == was.bottom);
    // Without a window manager nothing but the program keeps the window on
    // the screen: where another program made it larger than the room, or
    // moved it partly off, it is fitted and placed as a start would.
    if (same && !(unmanaged(*w) && !liesInRoom(*w))) return false;
    // Fitted anew where its fit changed, else moved into the new room where
    // it lies partly outside it (a screen that shrank but holds it still). A
    // window manager that frames the window otherwise (a tiling one, as it
    // tiles it) leaves the fit as it is: it shows the window at its own size.
    if (!fitsAnew(*w) && liesInRoom(*w)) return false;
    syncSdl(*w);
  }
  followDisplay(h);
  return true;
}

bool followSize(HWND h) {
  SDL_Window* sdl;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = local(h);
    if (!w || !w->sdl) return false;
    sdl = w->sdl;
    int width, height;
    SDL_GetWindowSize(sdl, &width, &height);
    Window::Followed& f = w->followed;
    const bool same = f.width == 0 || (width == f.width && height == f.height);
    f.width = width;
    f.height = height;
    if (same) return false;
  }
  // A window manager that resizes a window may move it as well: the new
  // place is taken with the size, not once it has held still.
  takeShownPlace(h, sdl);
  return true;
}

void showWhenSized(HWND h) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = local(h);
    if (!w || !w->showLater) return;
    w->showLater = false;
    syncSdl(*w);
  }
  followDisplay(h);
}

void learnPlace(HWND h) {
  if (!onVideoThread()) return;
  SDL_Window* sdl;
  POINT known;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = local(h);
    if (!w || !ownTopLevel(*w) || !placedByDisplay(*w)) return;
    if (w->seen.valid && w->seen.followed && SDL_GetTicks() - w->seen.asked < kFollowedMs) return;
    sdl = w->sdl;
    const RECT c = clientRectOf(*w);
    known = {c.left, c.top};
  }
  int x, y;
  if (!plat::x11::clientOrigin(sdl, &x, &y)) return;
  if (x != known.x || y != known.y) {
    plat::x11::awaitPlace(sdl, plat::x11::Change::Moved, known.x, known.y, x, y);
    takeShownPlace(h, sdl);
    return;
  }
  const Uint32 now = SDL_GetTicks();
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = local(h);
  if (!w || w->sdl != sdl) return;
  if (!w->seen.valid || w->seen.at.x != x || w->seen.at.y != y) w->seen = {true, {x, y}, now, now};
  w->seen.asked = now;
  w->seen.followed = true;
}

}  // namespace plat::wnd

using namespace plat::wnd;

namespace plat::detail {

void showWhenSized(HWND window) { plat::wnd::showWhenSized(window); }

bool fittedClient(HWND window, int* width, int* height, POINT* origin, SDL_Rect* picture) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = local(window);
  if (!w || !scaledTopLevel(*w)) return false;
  // Minimised, the client area it comes back to.
  const RECT c = clientOfWindowRect(w->normal, w->style);
  *width = c.right - c.left;
  *height = c.bottom - c.top;
  *origin = clientOriginOf(*w);
  int shownW, shownH;
  SDL_GetWindowSize(w->sdl, &shownW, &shownH);
  *picture = clientPicture(*width, *height, w->fittedW, w->fittedH, shownW, shownH);
  return true;
}

void followFitted() {
  HWND covering;
  int modeW, modeH;
  if (!onVideoThread() || modeScreen(&covering, &modeW, &modeH)) return;
  std::vector<HWND> shown;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [k, w] : windows())
      if (ownTopLevel(w) && placedByDisplay(w) && !w.showLater) shown.push_back(handleOf(k));
  }
  for (HWND h : shown) {
    followWorkArea(h);
    followSize(h);
  }
}

void sayFitted(HWND window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  static bool said = false;  // under g_mutex
  Window* w = local(window);
  if (said || !w || !scaledTopLevel(*w) || !normalTopLevel(*w)) return;
  said = true;
  const RECT c = clientAreaOf(*w);
  int width, height;
  SDL_GetWindowSize(w->sdl, &width, &height);
  const std::string client = std::to_string(c.right) + " x " + std::to_string(c.bottom) + " pels";
  const std::string shown = ": the window is shown at " + std::to_string(width) + " x " + std::to_string(height) +
                            " pels, the picture and the pointer scaled into it.";
  if (!w->fittedW) {
    plat::detail::notice("The display shows the window smaller than its client area of " + client + shown);
    return;
  }
  const RECT a = displayWorkArea(*w);
  plat::detail::notice("The display's work area of " + std::to_string(a.right - a.left) + " x " +
                       std::to_string(a.bottom - a.top) + " pels cannot hold the window's client area of " + client +
                       " and its frame" + shown);
}

bool screenOfWindows(RECT* bounds) {
  if (!onVideoThread()) return false;
  SDL_Window* sdl = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [k, w] : windows())
      if (ownTopLevel(w)) sdl = w.sdl;
  }
  SDL_Rect b;
  if (!sdl || !plat::x11::screenBounds(sdl, &b)) return false;
  *bounds = {b.x, b.y, b.x + b.w, b.y + b.h};
  return true;
}

HWND fittedWindow() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& [k, w] : windows())
    if (scaledTopLevel(w) && (w.style & WS_VISIBLE)) return handleOf(k);
  return nullptr;
}

void fittedReach(int* width, int* height) {
  *width = *height = 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& [k, w] : windows()) {
    if (!w.fittedW || w.remote || isChild(w)) continue;
    const RECT c = clientOfWindowRect(w.normal, w.style);
    *width = std::max<int>(*width, c.right - c.left);
    *height = std::max<int>(*height, c.bottom - c.top);
  }
}

void coverScreen(HWND window, bool on, int width, int height) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = local(window);
    if (!w || isChild(*w)) return;
    w->coversScreen = on;
    if (on) {
      w->normal = {0, 0, width, height};
      invalidate(*w);
    } else if (w->sdl && (w->style & WS_VISIBLE)) {
      // A hidden window (a program ending hides it first) has no place to
      // wait for: the wait would last its whole bound.
      w->placeWait = {true, plat::x11::Change::Shown, {}, {}};
    }
  }
  if (!on) followDisplay(window);
}

}  // namespace plat::detail

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = localOrFail(window);
    if (!w) return FALSE;
    RECT& r = w->normal;
    if (!(flags & SWP_NOMOVE)) r = {x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    if (!(flags & SWP_NOSIZE)) {
      r.right = r.left + std::max(0, width);
      r.bottom = r.top + std::max(0, height);
      invalidate(*w);
    }
    if (!(flags & SWP_NOZORDER)) {
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    if (flags & SWP_FRAMECHANGED) invalidate(*w);
    syncSdl(*w);
  }
  followDisplay(window);
  if (!(flags & SWP_NOSIZE)) showWhenSized(window);
  if (flags & SWP_HIDEWINDOW) applyShow(window, false, ShowState::Keep, Activation::Deactivate);
  if (flags & SWP_SHOWWINDOW)
    applyShow(window, true, ShowState::Keep, (flags & SWP_NOACTIVATE) ? Activation::None : Activation::Activate);
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  learnPlace(window);
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = localOrFail(window);
  if (!w || !rect) return FALSE;
  RECT r = windowRectOf(*w);
  POINT o = originOf(*w);
  *rect = {r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = localOrFail(window);
  if (!w || !rect) return FALSE;
  *rect = clientAreaOf(*w);
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  learnPlace(window);
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = localOrFail(window);
  if (!w || !point) return FALSE;
  POINT o = clientOriginOf(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  for (HWND h : {from, to})
    if (h) learnPlace(h);
  std::lock_guard<std::mutex> lock(g_mutex);
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* w = localOrFail(from);
    if (!w) return 0;
    a = clientOriginOf(*w);
  }
  if (to) {
    Window* w = localOrFail(to);
    if (!w) return 0;
    b = clientOriginOf(*w);
  }
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(0);
  return MAKELONG(dx, dy);
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL, DWORD) {
  if (!rect) return FALSE;
  Frame f = frameOf(style);
  rect->left -= f.side;
  rect->top -= f.top;
  rect->right += f.side;
  rect->bottom += f.side;
  return TRUE;
}

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = localOrFail(window);
  if (!w || !placement) return FALSE;
  placement->length = sizeof(WINDOWPLACEMENT);
  placement->flags = 0;
  placement->showCmd = (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                       : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                  : SW_SHOWNORMAL;
  placement->ptMinPosition = {-1, -1};
  placement->ptMaxPosition = {-1, -1};
  placement->rcNormalPosition = w->normal;
  return TRUE;
}

BOOL SystemParametersInfoA(UINT action, UINT, PVOID data, UINT) {
  if (action != SPI_GETWORKAREA || !data || !ensureVideo()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<RECT*>(data) = workArea();
  return TRUE;
}

