// The pointer between the program's desktop and the display (see detail.h):
// places read from the display and sent to it, the pels of a window's
// motion events, and the words for a display that cannot place it at all.
#include <SDL.h>

#include <climits>
#include <cstdint>
#include <string>

#include "platform/kernel/message_text.h"
#include "platform/video/detail.h"
#include "platform/video/window_registry.h"

namespace plat::wnd {
namespace {

// The program's pels that a window shows scaled: an exclusive mode's screen
// (clamped: a pel of a bar is the nearest edge's), or a fitted window's client
// area (the scale goes on beyond the window, so that a place off it is off
// the client area).
struct Scaled {
  HWND window = nullptr;
  SDL_Window* sdl = nullptr;
  int viewW = 0, viewH = 0;
  POINT origin{0, 0};  // where the view starts on the program's desktop
  SDL_Rect picture{};
  bool clamped = true;
};

bool scaledView(Scaled* s) {
  int w, h;
  if (plat::detail::modeScreen(&s->window, &s->viewW, &s->viewH)) {
    s->sdl = plat::detail::sdlWindowOf(s->window);
    if (!s->sdl) return false;
    plat::detail::shownSize(s->sdl, &w, &h);
  } else {
    s->window = plat::detail::fittedWindow();
    if (!s->window || !plat::detail::fittedClient(s->window, &s->viewW, &s->viewH, &s->origin, &s->picture, true))
      return false;
    s->sdl = plat::detail::sdlWindowOf(s->window);
    s->clamped = false;
    return s->sdl != nullptr;
  }
  s->picture = plat::detail::scaledPicture(s->viewW, s->viewH, w, h);
  return true;
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A window pel: its place on the program's desktop.
POINT desktopOfPel(const Scaled& s, int x, int y) {
  const SDL_Rect& p = s.picture;
  if (s.clamped) return plat::detail::screenOfWindowPel(p, s.viewW, s.viewH, x, y);
  return {LONG(s.origin.x + floorDiv(int64_t(x - p.x) * s.viewW, p.w)),
          LONG(s.origin.y + floorDiv(int64_t(y - p.y) * s.viewH, p.h))};
}

// A place on the program's desktop: the first window pel that shows it (or,
// where none does, the one showing the nearest place before it).
POINT pelOfDesktop(const Scaled& s, POINT d) {
  const SDL_Rect& p = s.picture;
  if (s.clamped) return plat::detail::windowPelOfScreen(p, s.viewW, s.viewH, d.x, d.y);
  auto axis = [](int64_t m, int at, int w, int n) {
    int64_t pel = -floorDiv(-m * w, n);  // the first pel from m on
    if (floorDiv(pel * n, w) > m) --pel;
    return LONG(at + pel);
  };
  return {axis(d.x - s.origin.x, p.x, p.w, s.viewW), axis(d.y - s.origin.y, p.y, p.h, s.viewH)};
}

// A window through which the display can be asked: the foreground window,
// else the first there is.
SDL_Window* askingWindow() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (Window* f = local(g_foreground); f && f->sdl) return f->sdl;
  for (auto& [k, w] : windows())
    if (!w.remote && w.sdl) return w.sdl;
  return nullptr;
}

// Where the display shows the scaled window: for the window covering a
// mode's screen, where the display told of it last (followShownSize); for a
// fitted window, where its client area stands on the program's desktop, the
// place where the display showed it once it held still (followMoves): a
// window manager may slide the window there from its icon, and the window
// away or moving leaves the pointer where it is in the client area.
POINT windowOnDisplay(const Scaled& s) {
  if (!s.clamped) return s.origin;
  int x = 0, y = 0;
  if (!plat::detail::shownOrigin(s.sdl, &x, &y)) shownClientOrigin(s.sdl, &x, &y);
  return {x, y};
}

}  // namespace
}  // namespace plat::wnd

using namespace plat::wnd;

namespace plat::detail {

POINT desktopOf(HWND window, int x, int y) {
  Scaled s;
  if (scaledView(&s) && s.window == window) return desktopOfPel(s, x, y);
  POINT o{0, 0};
  clientOrigin(window, &o);
  return {o.x + x, o.y + y};
}

POINT windowPelOf(HWND window, POINT desktop) {
  Scaled s;
  if (scaledView(&s) && s.window == window) return pelOfDesktop(s, desktop);
  POINT o{0, 0};
  clientOrigin(window, &o);
  return {desktop.x - o.x, desktop.y - o.y};
}

bool pointerOnDisplay(POINT* desktop) {
  Scaled s;
  const bool scaled = scaledView(&s);
  SDL_Window* sdl = !onVideoThread() ? nullptr : scaled ? s.sdl : askingWindow();
  int x, y;
  if (!sdl || !plat::x11::pointer(sdl, &x, &y)) {
    // SDL's answer comes from a cache that only raw device events refresh:
    // a pointer moved by other means (XTest, as xdotool does) leaves it
    // stale. It is taken only when it moved.
    thread_local POINT last{INT_MIN, INT_MIN};
    SDL_GetGlobalMouseState(&x, &y);
    if (x == last.x && y == last.y) return false;
    last = {x, y};
  }
  if (!scaled) {
    *desktop = {x, y};
    return true;
  }
  const POINT at = windowOnDisplay(s);
  *desktop = desktopOfPel(s, x - at.x, y - at.y);
  return true;
}

POINT displayOf(POINT desktop) {
  Scaled s;
  if (!scaledView(&s)) return desktop;
  const POINT pel = pelOfDesktop(s, desktop);
  const POINT at = windowOnDisplay(s);
  return {at.x + pel.x, at.y + pel.y};
}

}  // namespace plat::detail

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
