// The pointer between the program's desktop and the display (see detail.h):
// places read from the display and sent to it, the pels of a window's
// motion events, and the words for a display that cannot place it at all.
#include <SDL.h>

#include <climits>
#include <string>

#include "platform/kernel/message_text.h"
#include "platform/video/detail.h"
#include "platform/video/window_registry.h"

namespace plat::wnd {
namespace {

// An exclusive mode's screen as its window shows it.
struct Scaled {
  HWND window = nullptr;
  SDL_Window* sdl = nullptr;
  int modeW = 0, modeH = 0;
  SDL_Rect picture{};
};

bool scaledScreen(Scaled* s) {
  if (!plat::detail::modeScreen(&s->window, &s->modeW, &s->modeH)) return false;
  s->sdl = plat::detail::sdlWindowOf(s->window);
  if (!s->sdl) return false;
  int w, h;
  plat::detail::shownSize(s->sdl, &w, &h);
  s->picture = plat::detail::scaledPicture(s->modeW, s->modeH, w, h);
  return true;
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

// Where the display shows the scaled window.
POINT windowOnDisplay(const Scaled& s) {
  int x = 0, y = 0;
  shownClientOrigin(s.sdl, &x, &y);
  return {x, y};
}

}  // namespace
}  // namespace plat::wnd

using namespace plat::wnd;

namespace plat::detail {

POINT desktopOf(HWND window, int x, int y) {
  Scaled s;
  if (scaledScreen(&s) && s.window == window) return screenOfWindowPel(s.picture, s.modeW, s.modeH, x, y);
  POINT o{0, 0};
  clientOrigin(window, &o);
  return {o.x + x, o.y + y};
}

POINT windowPelOf(HWND window, POINT desktop) {
  Scaled s;
  if (scaledScreen(&s) && s.window == window)
    return windowPelOfScreen(s.picture, s.modeW, s.modeH, desktop.x, desktop.y);
  POINT o{0, 0};
  clientOrigin(window, &o);
  return {desktop.x - o.x, desktop.y - o.y};
}

bool pointerOnDisplay(POINT* desktop) {
  Scaled s;
  const bool scaled = scaledScreen(&s);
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
  *desktop = screenOfWindowPel(s.picture, s.modeW, s.modeH, x - at.x, y - at.y);
  return true;
}

POINT displayOf(POINT desktop) {
  Scaled s;
  if (!scaledScreen(&s)) return desktop;
  const POINT pel = windowPelOfScreen(s.picture, s.modeW, s.modeH, desktop.x, desktop.y);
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
