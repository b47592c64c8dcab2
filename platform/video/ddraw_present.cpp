// Showing the primary surface: its pels go into the window's SDL surface
// (SDL_GetWindowSurface), which keeps the window's picture, and the changed
// rectangle goes out to the display (window_picture.cpp). In window
// mode the primary is the desktop, so a rectangle lands at its place less the
// client area's origin; in exclusive full screen the mode's screen is scaled
// to fit the window (1:1 when the sizes agree), and the pointer's places go
// through the same scale (window_pointer.cpp). A window surface SDL has just
// made (a new window, a new size) holds nothing yet: its first present
// copies the window's whole part of the primary, so that presenting only
// what changed afterwards keeps the window whole. A window manager may show
// a window larger than the program made it (a window without a sizing border
// keeps its size: window_events.cpp): the pels beyond its client area are
// black, the scene stays at the top left, 1:1, and the pointer's places stay
// those of the desktop.
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/video/ddraw_impl.h"
#include "platform/video/detail.h"
#include "platform/test_api.h"
#include "platform/win_user.h"

namespace plat::dd {
namespace {

// Converts w x h pels of the format into rows of SDL's format `to`.
void convertRows(Format f, const uint8_t* src, LONG srcPitch, uint32_t to, uint8_t* dst, int dstPitch, int w, int h) {
  if (to == SDL_PIXELFORMAT_RGB888 && f == Format::R5G6B5) {
    for (int y = 0; y < h; ++y)
      rowR5G6B5ToXrgb(reinterpret_cast<const uint16_t*>(src + LONG(y) * srcPitch),
                      reinterpret_cast<uint32_t*>(dst + y * dstPitch), w);
  } else if (to == SDL_PIXELFORMAT_RGB888 && f == Format::X8R8G8B8) {
    for (int y = 0; y < h; ++y) std::memcpy(dst + y * dstPitch, src + LONG(y) * srcPitch, size_t(w) * 4);
  } else if (f == Format::P8) {
    // Indices are shown as grey levels.
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = src + LONG(y) * srcPitch;
      for (int x = 0; x < w; ++x) row[x] = 0xFF000000u | (uint32_t(s[x]) * 0x010101u);
      SDL_ConvertPixels(w, 1, SDL_PIXELFORMAT_ARGB8888, row.data(), w * 4, to, dst + y * dstPitch, dstPitch);
    }
  } else {
    SDL_ConvertPixels(w, h, formatInfo(f).sdl, src, srcPitch, to, dst, dstPitch);
  }
}

// A pel of the picture's w pels: the screen's pel of its n that it shows.
int screenPel(int at, int w, int n) { return std::min(n - 1, int(int64_t(at) * n / w)); }

// The first of the picture's w pels that shows the screen's pel m of n or
// one past it (w where none does).
int firstPelFrom(int m, int w, int n) { return int(std::clamp<int64_t>((int64_t(m) * w + n - 1) / n, 0, w)); }

// The part `view` of the surface (the mode's screen, or a fitted window's
// client area on the desktop), rectangle r of it scaled (nearest pel) into a
// window surface of another size, or into its part that the display shows
// (shownW x shownH from the corner), centred, its bars black (drawn with a
// whole picture): the window's pels that show r. A rectangle presents only
// its own part: the screen update presents many small ones a frame. What of
// the view lies off the surface stays black.
SDL_Rect presentScaled(Surface& s, const RECT& view, SDL_Surface* ws, int shownW, int shownH, RECT r, bool whole,
                       const SDL_Rect* picture = nullptr) {
  const int sw = view.right - view.left, sh = view.bottom - view.top;
  const SDL_Rect p =
      picture ? *picture : plat::detail::scaledPicture(sw, sh, std::min(ws->w, shownW), std::min(ws->h, shownH));
  if (whole) r = view;
  // In the view's coordinates, within the view and the surface.
  const RECT from{std::max<LONG>({r.left, view.left, 0}) - view.left, std::max<LONG>({r.top, view.top, 0}) - view.top,
                  std::min<LONG>({r.right, view.right, s.width()}) - view.left,
                  std::min<LONG>({r.bottom, view.bottom, s.height()}) - view.top};
  if (whole) SDL_FillRect(ws, nullptr, 0);
  const int x0 = firstPelFrom(from.left, p.w, sw), x1 = firstPelFrom(from.right, p.w, sw);
  const int y0 = firstPelFrom(from.top, p.h, sh), y1 = firstPelFrom(from.bottom, p.h, sh);
  if (from.right <= from.left || from.bottom <= from.top || x1 <= x0 || y1 <= y0)
    return whole ? SDL_Rect{0, 0, ws->w, ws->h} : SDL_Rect{0, 0, 0, 0};
  const int fw = from.right - from.left, fh = from.bottom - from.top;
  std::vector<uint8_t> frame(size_t(fw) * fh * 4);
  convertRows(s.format(), s.pelAt(view.left + from.left, view.top + from.top), s.pitch(), ws->format->format,
              frame.data(), fw * 4, fw, fh);
  // Where each window column takes its pel in a converted row; a window row
  // that shows the same screen row as the one above is a copy of it.
  const int bpp = ws->format->BytesPerPixel;
  std::vector<int> column(size_t(x1 - x0));
  for (int x = x0; x < x1; ++x) column[size_t(x - x0)] = (screenPel(x, p.w, sw) - from.left) * 4;
  auto* dst = static_cast<uint8_t*>(ws->pixels) + (p.x + x0) * bpp;
  for (int y = y0, last = -1; y < y1; ++y) {
    uint8_t* out = dst + (p.y + y) * ws->pitch;
    const int shown = screenPel(y, p.h, sh);
    if (shown == last) {
      std::memcpy(out, out - ws->pitch, size_t(x1 - x0) * bpp);
      continue;
    }
    last = shown;
    const uint8_t* row = frame.data() + size_t(shown - from.top) * fw * 4;
    for (int at : column) {
      std::memcpy(out, row + at, size_t(bpp));
      out += bpp;
    }
  }
  return whole ? SDL_Rect{0, 0, ws->w, ws->h} : SDL_Rect{p.x + x0, p.y + y0, x1 - x0, y1 - y0};
}

// The first of the picture's w pels that shows the screen's pel m of n;
// where the picture is smaller than the screen no pel may show m: the one
// showing the nearest pel before it then.
int firstPelShowing(int m, int w, int n) {
  const int at = firstPelFrom(std::clamp(m, 0, n - 1), w, n);
  return at < w && screenPel(at, w, n) <= m ? at : std::max(at - 1, 0);
}

}  // namespace

void present(Surface& s, HWND window, const RECT& r) {
  plat::detail::showWhenSized(window);
  SDL_Window* sdl = plat::detail::sdlWindowOf(window);
  if (!sdl) return;
  bool fullScreen;
  {
    std::lock_guard<std::recursive_mutex> hold(displayMutex());
    fullScreen = currentModeLocked().exclusive;
  }
  SDL_Surface* ws = SDL_GetWindowSurface(sdl);
  if (!ws || (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0)) return;
  SDL_Rect shown{0, 0, 0, 0};
  POINT origin{0, 0};
  RECT area{0, 0, ws->w, ws->h};
  if (!fullScreen) {
    RECT client;
    if (!plat::detail::clientOrigin(window, &origin) || !GetClientRect(window, &client)) client = {0, 0, 0, 0};
    area.right = std::min(area.right, client.right);
    area.bottom = std::min(area.bottom, client.bottom);
  }
  const bool fresh = !plat::detail::holdsWholePicture(ws);
  if (fresh) plat::detail::noteWholePicture(sdl, ws);
  int shownW = ws->w, shownH = ws->h;
  if (fullScreen) plat::detail::shownSize(sdl, &shownW, &shownH);
  int fittedW, fittedH;
  POINT fittedAt;
  SDL_Rect fittedPicture;
  if (fullScreen && (std::min(ws->w, shownW) != s.width() || std::min(ws->h, shownH) != s.height())) {
    shown = presentScaled(s, {0, 0, s.width(), s.height()}, ws, shownW, shownH, r, fresh);
  } else if (!fullScreen && plat::detail::fittedClient(window, &fittedW, &fittedH, &fittedAt, &fittedPicture)) {
    const RECT view{fittedAt.x, fittedAt.y, fittedAt.x + fittedW, fittedAt.y + fittedH};
    // The surface SDL has for the window may lag behind its size.
    if (fittedPicture.x + fittedPicture.w > ws->w || fittedPicture.y + fittedPicture.h > ws->h)
      fittedPicture = plat::detail::scaledPicture(fittedW, fittedH, ws->w, ws->h);
    shown = presentScaled(s, view, ws, ws->w, ws->h, r, fresh, &fittedPicture);
    plat::detail::sayFitted(window);
  } else {
    // A whole picture covers the window surface: where the display shows the
    // window larger than its client area (a tiling window manager, a window
    // manager's full-screen state), and where the client area lies off the
    // desktop, the window is black.
    if (fresh) SDL_FillRect(ws, nullptr, 0);
    // The rectangle in window coordinates, inside the surface and the window.
    const RECT want = fresh ? RECT{origin.x, origin.y, origin.x + area.right, origin.y + area.bottom} : r;
    LONG left = std::max(want.left - origin.x, area.left), top = std::max(want.top - origin.y, area.top);
    LONG right = std::min(want.right - origin.x, area.right), bottom = std::min(want.bottom - origin.y, area.bottom);
    left = std::max(left, 0 - origin.x);
    top = std::max(top, 0 - origin.y);
    right = std::min(right, s.width() - origin.x);
    bottom = std::min(bottom, s.height() - origin.y);
    if (right > left && bottom > top) {
      auto* dst = static_cast<uint8_t*>(ws->pixels) + top * ws->pitch + left * ws->format->BytesPerPixel;
      convertRows(s.format(), s.pelAt(left + origin.x, top + origin.y), s.pitch(), ws->format->format, dst,
                  ws->pitch, right - left, bottom - top);
      shown = {left, top, right - left, bottom - top};
    }
    if (fresh) shown = {0, 0, ws->w, ws->h};
  }
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  if (shown.w > 0 && shown.h > 0) plat::detail::showRects(sdl, ws, &shown, 1);
}

}  // namespace plat::dd

namespace plat::detail {

SDL_Rect scaledPicture(int modeW, int modeH, int winW, int winH) {
  if (modeW <= 0 || modeH <= 0) return {0, 0, winW, winH};
  const double scale = std::min(double(winW) / modeW, double(winH) / modeH);
  const int w = std::max(1, int(modeW * scale)), h = std::max(1, int(modeH * scale));
  return {(winW - w) / 2, (winH - h) / 2, w, h};
}

POINT screenOfWindowPel(const SDL_Rect& p, int modeW, int modeH, int x, int y) {
  return {plat::dd::screenPel(std::clamp(x - p.x, 0, p.w - 1), p.w, modeW),
          plat::dd::screenPel(std::clamp(y - p.y, 0, p.h - 1), p.h, modeH)};
}

POINT windowPelOfScreen(const SDL_Rect& p, int modeW, int modeH, int x, int y) {
  return {p.x + plat::dd::firstPelShowing(x, p.w, modeW), p.y + plat::dd::firstPelShowing(y, p.h, modeH)};
}

}  // namespace plat::detail

namespace plat::test {

PelImage readWindowSurface(HWND window) {
  PelImage out;
  SDL_Window* sdl = plat::detail::sdlWindowOf(window);
  SDL_Surface* ws = sdl ? SDL_GetWindowSurface(sdl) : nullptr;
  if (!ws || (SDL_MUSTLOCK(ws) && SDL_LockSurface(ws) != 0)) return out;
  out.width = ws->w;
  out.height = ws->h;
  out.bitsPerPel = ws->format->BitsPerPixel;
  out.sdlFormat = ws->format->format;
  const size_t row = size_t(ws->w) * ws->format->BytesPerPixel;
  out.pels.resize(row * size_t(ws->h));
  for (int y = 0; y < ws->h; ++y)
    std::memcpy(out.pels.data() + row * y, static_cast<uint8_t*>(ws->pixels) + y * ws->pitch, row);
  if (SDL_MUSTLOCK(ws)) SDL_UnlockSurface(ws);
  return out;
}

}  // namespace plat::test
