// The pointer between the program's desktop and the display (see detail.h):
// places read from the display and sent to it, the places of a window's
// pointer events, the pointer kept on its place in the window through the
// window's changes, and the words for a display that cannot place it at all.
//
// The pointer's place in the pointer's window (its client area, or a mode's
// screen) is the program's own: it changes by the player's moves, never by a
// change of the window's. Where the program put the pointer (or the layer
// put it back), it reads as the place it was put at while it stays there,
// so that a place the display's scale shows no pel of comes back as it was.
// Each reading of the display's pointer (a move's event, a question of the
// program's) is taken with the window's corner and size as the display has
// them then: while they stay as they were at the reading before, it reads
// as the place the display shows under the pointer. Where they changed, it
// reads either as a move from the reading before, at the window's scale now
// (the pointer kept its place in the window, and what the player moved since
// counts), or as the place under the pointer (the pointer went with the
// window: the player's drag, with a button held), whichever moves it less;
// a move counts so until the pointer is put back. Once a change of the
// window is followed, the pointer is put where its place shows now, where it
// lies over the program's own window or over none (never out of another
// program's), and counts from there.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "platform/kernel/message_text.h"
#include "platform/test_api.h"
#include "platform/video/detail.h"
#include "platform/video/window_registry.h"

namespace plat::wnd {
namespace {

// The program's pels that a window shows: its client area (at its corner as
// it is where the window holds it, else scaled into it; the scale goes on
// beyond the window, so that a place off it is off the client area), or an
// exclusive mode's screen (scaled to the window; clamped: a pel of a bar is
// the nearest edge's).
struct View {
  HWND window = nullptr;
  SDL_Window* sdl = nullptr;
  int width = 0, height = 0;
  POINT origin{0, 0};  // where the view starts on the program's desktop
  bool clamped = false;
  int fittedW = 0, fittedH = 0;
  int shownW = 0, shownH = 0;  // the size the display showed the window at, as it last told
  bool away = false;           // not on the display (hidden, minimised)
};

// The window the pointer's places go through: the one covering a mode's
// screen, else a scaled one, else the foreground window, else the first.
HWND pointerWindow() {
  HWND covering;
  int modeW, modeH;
  if (plat::detail::modeScreen(&covering, &modeW, &modeH)) return covering;
  if (HWND scaled = plat::detail::fittedWindow()) return scaled;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (Window* f = local(g_foreground); f && f->sdl && !isChild(*f)) return g_foreground;
  for (auto& [k, w] : windows())
    if (!w.remote && w.sdl && !isChild(w)) return handleOf(k);
  return nullptr;
}

bool viewOf(HWND h, View* v) {
  HWND covering;
  int modeW, modeH;
  if (plat::detail::modeScreen(&covering, &modeW, &modeH) && covering == h) {
    v->window = h;
    v->sdl = plat::detail::sdlWindowOf(h);
    if (!v->sdl) return false;
    v->width = modeW;
    v->height = modeH;
    v->clamped = true;
    plat::detail::shownSize(v->sdl, &v->shownW, &v->shownH);
    v->away = (SDL_GetWindowFlags(v->sdl) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
    return true;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  const Window* w = local(h);
  if (!w || !w->sdl || isChild(*w)) return false;
  v->window = h;
  v->sdl = w->sdl;
  // Minimised, the client area it comes back to.
  const RECT c = (w->style & WS_MINIMIZE) ? clientOfWindowRect(w->normal, w->style) : clientRectOf(*w);
  v->width = c.right - c.left;
  v->height = c.bottom - c.top;
  v->origin = clientOriginOf(*w);
  v->fittedW = w->fittedW;
  v->fittedH = w->fittedH;
  shownSizeOf(*w, &v->shownW, &v->shownH);
  v->away = !(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE);
  return true;
}

// The window pels that show the view in the window shown at width x height.
SDL_Rect pictureOf(const View& v, int width, int height) {
  if (v.clamped) return plat::detail::scaledPicture(v.width, v.height, width, height);
  return clientPicture(v.width, v.height, v.fittedW, v.fittedH, width, height);
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A window pel: its place in the view (as it is where the view or its
// picture has no pels).
POINT placeOfPel(const View& v, const SDL_Rect& p, int x, int y) {
  if (p.w <= 0 || p.h <= 0 || v.width <= 0 || v.height <= 0) return {x, y};
  if (v.clamped) return plat::detail::screenOfWindowPel(p, v.width, v.height, x, y);
  return {LONG(floorDiv(int64_t(x - p.x) * v.width, p.w)), LONG(floorDiv(int64_t(y - p.y) * v.height, p.h))};
}

// A place in the view: the first window pel that shows it (or, where none
// does, the one showing the nearest place before it).
POINT pelOfPlace(const View& v, const SDL_Rect& p, POINT place) {
  if (p.w <= 0 || p.h <= 0 || v.width <= 0 || v.height <= 0) return place;
  if (v.clamped) return plat::detail::windowPelOfScreen(p, v.width, v.height, place.x, place.y);
  auto axis = [](int64_t m, int at, int w, int n) {
    int64_t pel = -floorDiv(-m * w, n);  // the first pel from m on
    if (floorDiv(pel * n, w) > m) --pel;
    return LONG(at + pel);
  };
  return {axis(place.x, p.x, p.w, v.width), axis(place.y, p.y, p.h, v.height)};
}

// A move of `pels` window pels as a move in a view of n places shown by w
// pels, to the nearest place.
LONG moveOf(int64_t pels, int n, int w) {
  if (n <= 0 || w <= 0) return LONG(pels);
  const int64_t twice = 2 * pels * n;
  return LONG(twice >= 0 ? (twice + w) / (2 * int64_t(w)) : -((-twice + w) / (2 * int64_t(w))));
}

int64_t distance(POINT a, POINT b) {
  const int64_t dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The display's pointer as a reading: its place on the screen, the window's
// client corner there and the size the window is shown at.
struct Shown {
  POINT pointer;
  POINT corner;
  int width, height;
  bool buttonHeld = false;
};

// The window's corner on the display and the size it is shown at.
struct Geometry {
  POINT corner{};
  int width = 0, height = 0;
  bool operator==(const Geometry& o) const {
    return corner.x == o.corner.x && corner.y == o.corner.y && width == o.width && height == o.height;
  }
};

// What the pointer's readings count from (see the top of the file), in the
// view of `window`: where it was put, the reading before, and where moves
// count from while they count as moves.
struct Readings {
  HWND window = nullptr;
  bool put = false;
  POINT putAt{}, putPlace{};
  bool known = false;
  POINT at{}, place{};
  Geometry geometry;
  bool moving = false;
  POINT movedFrom{}, movedFromPlace{};
};

// The jumps of the pointer that the display has been asked for and has not
// shown in an event yet: events it made before a request's serial show the
// pointer before the jump. After a warp by an offset (a change followed)
// they count where the jump takes them; after the program put the pointer
// somewhere, they no longer count.
struct Jump {
  unsigned long serial = 0;
  int dx = 0, dy = 0;
  bool drops = false;
};

std::mutex g_pointerMutex;
Readings g_readings;       // under g_pointerMutex
std::deque<Jump> g_jumps;  // under g_pointerMutex, oldest first

// A jump asked for (locked). The display shows each in an event of the
// pointer's, at the latest the next one made after it: a few are pending.
void keepJump(const Jump& jump) {
  constexpr size_t kMostJumps = 64;
  if (g_jumps.size() >= kMostJumps) g_jumps.pop_front();
  g_jumps.push_back(jump);
}

// A move from `from` (a place shown at `fromAt`) to the pointer at `to`, at
// the scale of the picture p: the place it reaches.
POINT movedTo(const View& v, const SDL_Rect& p, POINT from, POINT fromAt, POINT to) {
  POINT moved{from.x + moveOf(to.x - fromAt.x, v.width, p.w), from.y + moveOf(to.y - fromAt.y, v.height, p.h)};
  if (v.clamped) moved = {std::clamp<LONG>(moved.x, 0, v.width - 1), std::clamp<LONG>(moved.y, 0, v.height - 1)};
  return moved;
}

// The pointer's place in the view for a reading (see the top of the file);
// the reading counts from then on. With fresh, the screen's size is asked
// now (a change is followed), else as the display said it last.
POINT placeOf(const View& v, const Shown& s, bool fresh = false) {
  Readings r;
  {
    std::lock_guard<std::mutex> lock(g_pointerMutex);
    r = g_readings;
  }
  if (r.window != v.window) {
    r = Readings{};
    r.window = v.window;
  }
  // Away from the display, the window keeps the place and scale it had.
  Geometry g{s.corner, s.width, s.height};
  if (v.away && r.known) g = r.geometry;
  const SDL_Rect p = pictureOf(v, g.width, g.height);
  const POINT under = placeOfPel(v, p, s.pointer.x - g.corner.x, s.pointer.y - g.corner.y);
  const bool still = r.known && s.pointer.x == r.at.x && s.pointer.y == r.at.y;
  // A screen that shrank took the pointer onto itself: no move of the
  // player's. It counts as moves from there.
  int screenW, screenH;
  const bool taken = r.known && !still && (s.pointer.x < r.at.x || s.pointer.y < r.at.y) &&
                     plat::x11::screenSize(v.sdl, fresh, &screenW, &screenH) &&
                     std::clamp<LONG>(r.at.x, 0, screenW - 1) == s.pointer.x &&
                     std::clamp<LONG>(r.at.y, 0, screenH - 1) == s.pointer.y;
  POINT place = under;
  if (r.put && s.pointer.x == r.putAt.x && s.pointer.y == r.putAt.y) {
    place = r.putPlace;
  } else if (!r.known) {
    r.moving = false;
  } else if (taken) {
    place = r.place;
    r.moving = true;
    r.movedFrom = s.pointer;
    r.movedFromPlace = place;
  } else if (g == r.geometry) {
    if (r.moving) place = movedTo(v, p, r.movedFromPlace, r.movedFrom, s.pointer);
  } else {
    // A button held while the window changed: the player drags the window
    // (a window manager moves it with the pointer, a moment after it).
    const POINT moved = movedTo(v, p, r.place, r.at, s.pointer);
    r.moving = !s.buttonHeld && distance(moved, r.place) <= distance(under, r.place);
    if (r.moving) {
      place = moved;
      r.movedFrom = s.pointer;
      r.movedFromPlace = moved;
    }
  }
  r.known = true;
  r.at = s.pointer;
  r.place = place;
  r.geometry = g;
  std::lock_guard<std::mutex> lock(g_pointerMutex);
  g_readings = r;
  return place;
}

// The pointer was put at `at`, which shows `place` of the view at g: it
// reads so while it stays there, and counts from there.
void putAt(HWND window, POINT at, POINT place, const Geometry& g) {
  Readings r;
  r.window = window;
  r.put = r.known = true;
  r.putAt = r.at = at;
  r.putPlace = r.place = place;
  r.geometry = g;
  g_readings = r;
}

// The display's pointer beside the view's window now (false where the
// display cannot say: not X, another screen).
bool readShown(const View& v, bool over, Shown* s, bool* isOver = nullptr) {
  plat::x11::PointerReading r;
  if (!plat::x11::readPointer(v.sdl, over, &r)) return false;
  *s = {{r.rootX, r.rootY}, {r.rootX - r.x, r.rootY - r.y}, v.shownW, v.shownH, r.buttonHeld};
  if (isOver) *isOver = r.over;
  return true;
}

POINT desktopOfPlace(const View& v, POINT place) { return {v.origin.x + place.x, v.origin.y + place.y}; }

}  // namespace
}  // namespace plat::wnd

using namespace plat::wnd;

namespace plat::detail {

POINT desktopOf(HWND window, int x, int y) {
  View v;
  if (viewOf(window, &v) && (v.clamped || window == fittedWindow())) {
    const POINT place = placeOfPel(v, pictureOf(v, v.shownW, v.shownH), x, y);
    return desktopOfPlace(v, place);
  }
  POINT o{0, 0};
  clientOrigin(window, &o);
  return {o.x + x, o.y + y};
}

POINT windowPelOf(HWND window, POINT desktop) {
  View v;
  if (viewOf(window, &v) && (v.clamped || window == fittedWindow()))
    return pelOfPlace(v, pictureOf(v, v.shownW, v.shownH), {desktop.x - v.origin.x, desktop.y - v.origin.y});
  POINT o{0, 0};
  clientOrigin(window, &o);
  return {desktop.x - o.x, desktop.y - o.y};
}

EventPlace pointerEventPlace(HWND window, const plat::x11::PointerEvent& e, POINT* desktop) {
  // Only the pointer's window keeps its readings.
  View v;
  if (!onVideoThread() || window != pointerWindow() || !viewOf(window, &v)) return EventPlace::Unknown;
  Shown s{{e.rootX, e.rootY}, {e.rootX - e.x, e.rootY - e.y}, v.shownW, v.shownH};
  {
    std::lock_guard<std::mutex> lock(g_pointerMutex);
    while (!g_jumps.empty() && !plat::x11::serialBefore(e.serial, g_jumps.front().serial)) g_jumps.pop_front();
    for (const Jump& j : g_jumps) {
      if (j.drops) return EventPlace::Dropped;
      s.pointer.x += j.dx;
      s.pointer.y += j.dy;
    }
  }
  *desktop = desktopOfPlace(v, placeOf(v, s));
  return EventPlace::Placed;
}

bool pointerOnDisplay(POINT* desktop) {
  if (!onVideoThread()) return false;
  View v;
  const bool viewed = viewOf(pointerWindow(), &v);
  Shown s;
  if (viewed && readShown(v, false, &s)) {
    *desktop = desktopOfPlace(v, placeOf(v, s));
    return true;
  }
  // Without the display's own answer, SDL's, which comes from a cache that
  // only raw device events refresh: a pointer moved by other means (XTest,
  // as xdotool does) leaves it stale. It is taken only when it moved.
  thread_local POINT last{INT_MIN, INT_MIN};
  int x, y;
  SDL_GetGlobalMouseState(&x, &y);
  if (x == last.x && y == last.y) return false;
  last = {x, y};
  if (!viewed || (!v.clamped && v.window != fittedWindow())) {
    *desktop = {x, y};
    return true;
  }
  // Where the display shows the scaled view: for a mode's screen, where the
  // display told of it last; for a fitted window, where its client area
  // stands on the program's desktop.
  POINT at = v.origin;
  if (v.clamped && !plat::detail::shownOrigin(v.sdl, &at.x, &at.y)) {
    int sx, sy;
    shownClientOrigin(v.sdl, &sx, &sy);
    at = {sx, sy};
  }
  *desktop = desktopOfPlace(v, placeOfPel(v, pictureOf(v, v.shownW, v.shownH), x - at.x, y - at.y));
  return true;
}

POINT displayOf(POINT desktop) {
  View v;
  if (!viewOf(pointerWindow(), &v)) return desktop;
  const POINT place{desktop.x - v.origin.x, desktop.y - v.origin.y};
  Shown s;
  if (onVideoThread() && readShown(v, false, &s)) {
    const POINT pel = pelOfPlace(v, pictureOf(v, s.width, s.height), place);
    return {s.corner.x + pel.x, s.corner.y + pel.y};
  }
  if (!v.clamped && v.window != fittedWindow()) return desktop;
  POINT at = v.origin;
  if (v.clamped && !plat::detail::shownOrigin(v.sdl, &at.x, &at.y)) {
    int sx, sy;
    shownClientOrigin(v.sdl, &sx, &sy);
    at = {sx, sy};
  }
  const POINT pel = pelOfPlace(v, pictureOf(v, v.shownW, v.shownH), place);
  return {at.x + pel.x, at.y + pel.y};
}

bool putPointer(POINT desktop, POINT shownAt) {
  View v;
  Shown s;
  const bool viewed = onVideoThread() && viewOf(pointerWindow(), &v);
  const bool read = viewed && readShown(v, false, &s);
  const unsigned long serial = read ? plat::x11::warpPointerTo(v.sdl, shownAt.x, shownAt.y) : 0;
  if (!serial && SDL_WarpMouseGlobal(shownAt.x, shownAt.y) != 0) return false;
  std::lock_guard<std::mutex> lock(g_pointerMutex);
  if (!serial) {
    g_readings = Readings{};
    return true;
  }
  keepJump({serial, 0, 0, true});
  putAt(v.window, shownAt, {desktop.x - v.origin.x, desktop.y - v.origin.y}, {s.corner, s.width, s.height});
  return true;
}

void followPointer() {
  View v;
  if (!onVideoThread() || !viewOf(pointerWindow(), &v) || v.away) return;
  Shown s;
  bool over = false;
  // Not while the player drags the window: the window follows the pointer a
  // moment late, and is followed once the button is up.
  if (!readShown(v, true, &s, &over) || s.buttonHeld) return;
  const POINT place = placeOf(v, s, true);
  const POINT pel = pelOfPlace(v, pictureOf(v, s.width, s.height), place);
  const POINT to{s.corner.x + pel.x, s.corner.y + pel.y};
  // Put back only where it lies over the program's own window (or none), and
  // its place lies in the view: never taken from another program's window,
  // nor put onto one. Left where it is, it reads as that place until the
  // player moves it, and then as the place under it.
  const bool inView = place.x >= 0 && place.y >= 0 && place.x < v.width && place.y < v.height;
  const int dx = to.x - s.pointer.x, dy = to.y - s.pointer.y;
  const unsigned long serial = over && inView && (dx || dy) ? plat::x11::warpPointerBy(v.sdl, dx, dy) : 0;
  {
    std::lock_guard<std::mutex> lock(g_pointerMutex);
    if (serial) keepJump({serial, dx, dy, false});
    putAt(v.window, serial ? to : s.pointer, place, {s.corner, s.width, s.height});
  }
  noteCursor(desktopOfPlace(v, place));
}

}  // namespace plat::detail

namespace plat::wnd {

void forgetPointerWindow(HWND window) {
  std::lock_guard<std::mutex> lock(g_pointerMutex);
  if (g_readings.window == window) g_readings = Readings{};
}

}  // namespace plat::wnd

namespace {

// Why the display does not place the pointer, and what to do:
// FormatMessageA's text for ERROR_CURSOR_NOT_PLACED (SetCursorPos's).
std::string cursorNotPlacedText() {
  const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
  std::string text = "The display does not let a program place the mouse pointer";
  if (driver) text += std::string(" (SDL's ") + driver + " video driver)";
  return text +
         ". Play through the desktop's X server (Xwayland on a Wayland desktop): leave SDL_VIDEODRIVER unset, or set "
         "it to x11, and start the program again.";
}

const bool g_cursorNotPlacedSaid = plat::detail::addMessageText(ERROR_CURSOR_NOT_PLACED, cursorNotPlacedText);

}  // namespace
