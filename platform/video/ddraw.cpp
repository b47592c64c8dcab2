// The emulated display: its state (desktop format, display mode, video
// memory budget, the live surfaces), DirectDrawCreateEx, the DirectDraw
// object and the clipper, and the test API's display settings.
#include <SDL.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>

#include "platform/kernel/call_trace.h"
#include "platform/kernel/notice_line.h"
#include "platform/video/ddraw_impl.h"
#include "platform/video/detail.h"
#include "platform/test_api.h"
#include "platform/video/x11/window_x11.h"
#include "platform/video/x11/x11_display_loss.h"

const GUID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

namespace plat::dd {
namespace {

// 32u << 20 is 32 MiB, the video memory budget a display starts with and the one resetDisplay
// gives back.
constexpr DWORD kDefaultVideoMemory = 32u << 20;
// The largest width and height SetDisplayMode accepts; anything above it, like a zero size, gives
// DDERR_INVALIDMODE.
constexpr DWORD kLargestMode = 4096;
// The largest width and height of a non-primary surface; anything above it gives DDERR_TOOBIGSIZE.
constexpr DWORD kLargestSurface = 16384;
// A flip chain holds from 1 to this many back buffers; dwBackBufferCount 0 or 4 gives
// DDERR_INVALIDCAPS.
constexpr DWORD kMostBackBuffers = 3;

// The process-wide display state; every read and write of it holds displayMutex().
struct Display {
  Format desktop = Format::R5G6B5;
  DWORD videoTotal = kDefaultVideoMemory;
  // Bytes charged by chargeVideoLocked; charging never takes it above videoTotal, but
  // setVideoMemory may lower the total below it, which is why GetCaps and refundVideoLocked clamp.
  size_t videoUsed = 0;
  // Extra bytes per row that pitchFor adds to each surface's pitch; setRowPadding keeps it at 0 or
  // more.
  int padding = 0;
  Device* exclusiveOwner = nullptr;  // the device holding exclusive mode
  // Whether SetDisplayMode's mode holds; while false, currentModeLocked reports the desktop
  // instead of `mode`.
  bool modeSet = false;
  DisplayMode mode{};
  SDL_Rect shown{};  // noteShown; empty where SDL's size and the display's place hold
  // Live surfaces in the order they were registered; presentAgain walks it backwards to find the
  // latest primary, and loseAllLocked marks each one.
  std::vector<Surface*> surfaces;
};

Display& display() {
  // Made with new and never deleted, so code that runs while other statics are torn down still
  // finds it.
  static auto* d = new Display;  // lives for the process
  return *d;
}

// Where the display shows the client area of the window that covers the
// mode's screen, and its size, as it last told: SDL takes a window in
// desktop full screen to be as large as the screen, whether or not it was
// made so.
void noteShown(const SDL_Rect& shown) {
  std::lock_guard<std::recursive_mutex> hold(displayMutex());
  display().shown = shown;
}

// Desktop full screen for the window: on X a window manager gives it, and
// where none runs the window is put over the screen here (fillScreen).
// Where it still does not cover the screen, the mode's screen is scaled
// into the size it has, and that is said once.
void enterFullScreen(SDL_Window* sdl) {
  // The result is not checked; whether the window really covers the screen is judged from the
  // place fillScreen reports.
  SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_Rect screen, shown;
  int sdlW = 0, sdlH = 0;
  // A failed display index (-1) is clamped to display 0. If the bounds or fillScreen fail, nothing
  // is noted, `shown` stays empty (setFullScreen cleared it), and shownSize falls back to SDL's
  // size.
  if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(sdl), 0), &screen) != 0 ||
      !plat::x11::fillScreen(sdl, screen, &shown))
    return;
  noteShown(shown);
  const int w = shown.w, h = shown.h;
  SDL_GetWindowSize(sdl, &sdlW, &sdlH);
  // The window covers the screen exactly, so there is nothing to say.
  if (w == sdlW && h == sdlH) return;
  // Shared by every call, so the notice appears at most once per process, however many mode
  // changes follow.
  static std::once_flag said;
  std::call_once(said, [&] {
    plat::detail::notice("Full screen: the display shows the window at " + std::to_string(w) + " x " +
                         std::to_string(h) + " pels, not over the screen's " + std::to_string(screen.w) + " x " +
                         std::to_string(screen.h) + ": the picture is scaled into the window as it is.");
  });
}

// The cooperative window covers the screen of a display mode, from its
// corner, as the program sees it; on the display it covers the desktop, the
// screen scaled to fit. Without a display (SDL's dummy driver) the SDL
// window keeps its size, so the mode's screen is shown 1:1. Back in window
// mode the window is where the display shows it.
void setFullScreen(HWND window, bool on, int width, int height) {
  if (on) plat::detail::coverScreen(window, true, width, height);
  // Clears the place noted for the previous mode, so notedShown never reports a place from before
  // this change.
  noteShown({});
  // Headless or with the X display gone, only the coverScreen steps run.
  if (!plat::test::headless() && !plat::x11::displayGone()) {
    if (SDL_Window* sdl = plat::detail::sdlWindowOf(window)) {
      if (on) {
        enterFullScreen(sdl);
      } else {
        SDL_SetWindowFullscreen(sdl, 0);
        plat::x11::leaveScreen(sdl);
      }
    }
  }
  if (!on) plat::detail::coverScreen(window, false, width, height);
}

}  // namespace

// Recursive, so code that holds it may call helpers such as noteShown that take it again.
std::recursive_mutex& displayMutex() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

// The caller holds displayMutex(). With no mode set, the result is the desktop format at the
// desktop's size plus fittedReach, with exclusive false; for example a 1024 x 768 desktop with a
// reach of 0 x 0 gives 1024 x 768.
DisplayMode currentModeLocked() {
  const Display& d = display();
  if (d.modeSet) return d.mode;
  // The program's desktop holds every place a fitted window's client area
  // may show while it is on the display.
  RECT r = desktopRect();
  int reachW, reachH;
  plat::detail::fittedReach(&reachW, &reachH);
  return {d.desktop, int(r.right - r.left) + reachW, int(r.bottom - r.top) + reachH, false};
}

RECT desktopRect() {
  // Every monitor's bounds: a window may show on any of them. An X display
  // says its screen's (SDL may know some monitors only).
  RECT screen;
  // An X display's screen comes first, because SDL may know only some of the monitors.
  if (plat::detail::screenOfWindows(&screen)) return screen;
  // Without SDL's video subsystem no display is counted, and the default below is returned.
  const int count = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetNumVideoDisplays() : 0;
  SDL_Rect all{0, 0, 0, 0}, r;
  for (int i = 0; i < count; ++i)
    if (SDL_GetDisplayBounds(i, &r) == 0) {
      // The first bounds that are read seed the union; a display whose bounds cannot be read is
      // skipped.
      if (all.w > 0) SDL_UnionRect(&all, &r, &all);
      else all = r;
    }
  if (all.w > 0) return {all.x, all.y, all.x + all.w, all.y + all.h};
  // Used when no display reports bounds.
  return {0, 0, 1024, 768};
}

void registerSurfaceLocked(Surface* s) { display().surfaces.push_back(s); }

// std::erase removes every entry equal to s, so a surface registered twice also goes.
void unregisterSurfaceLocked(Surface* s) { std::erase(display().surfaces, s); }

// All or nothing: with 30 MiB of 32 MiB used, a 4 MiB request fails and leaves videoUsed at 30
// MiB.
bool chargeVideoLocked(size_t bytes) {
  Display& d = display();
  if (d.videoUsed + bytes > d.videoTotal) return false;
  d.videoUsed += bytes;
  return true;
}

// Clamped, so a refund larger than what is charged leaves 0 instead of wrapping the unsigned
// count.
void refundVideoLocked(size_t bytes) { display().videoUsed -= std::min(bytes, display().videoUsed); }

int rowPaddingLocked() { return display().padding; }

void loseAllLocked() {
  // Only marks each surface; its contents stay until it is restored.
  for (Surface* s : display().surfaces) s->lose();
}

// --- the clipper ---

HRESULT Clipper::QueryInterface(REFIID, void** object) {
  // The clipper answers no interface query; the out pointer is cleared whenever one is given.
  if (object) *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Clipper::AddRef() { return ++refs_; }

ULONG Clipper::Release() {
  ULONG left = --refs_;
  if (plat::detail::tracing())
    plat::detail::trace({.op = "Release", .iface = kClipper, .object = this, .values = {left}});
  if (left == 0) delete this;
  return left;
}

HRESULT Clipper::SetHWnd(DWORD flags, HWND window) {
  return entry(
      kClipper, "SetHWnd", this,
      [&]() -> HRESULT {
        // Only flags of 0 are accepted; the window is stored without any check.
        if (flags != 0) return DDERR_INVALIDPARAMS;
        window_ = window;
        return DD_OK;
      },
      [&](plat::test::CallRecord& r) {
        r.flags = flags;
        r.values = {static_cast<int64_t>(reinterpret_cast<intptr_t>(window))};
      });
}

HRESULT Clipper::GetHWnd(HWND* window) {
  return entry(
      kClipper, "GetHWnd", this,
      [&]() -> HRESULT {
        if (!window) return DDERR_INVALIDPARAMS;
        *window = window_;
        return DD_OK;
      },
      kNoDetail);
}

// --- the DirectDraw object ---

HRESULT Device::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (!IsEqualGUID(iid, IID_IDirectDraw7)) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The returned pointer carries its own reference, as COM requires.
  AddRef();
  *object = static_cast<IDirectDraw7*>(this);
  return S_OK;
}

ULONG Device::AddRef() { return ++refs_; }

ULONG Device::Release() {
  ULONG left = --refs_;
  if (plat::detail::tracing())
    plat::detail::trace({.op = "Release", .iface = kDirectDraw, .object = this, .values = {left}});
  // lastRelease may leave the object alive while surfaces keep it.
  if (left == 0) lastRelease();
  return left;
}

void Device::lastRelease() {
  // Runs while this device may still own exclusive mode, because restoreMode does nothing for a
  // device that does not own it.
  restoreMode();
  bool gone;
  {
    std::lock_guard<std::recursive_mutex> hold(displayMutex());
    if (display().exclusiveOwner == this) display().exclusiveOwner = nullptr;
    released_ = true;
    // Surfaces still keeping the device delay its deletion to the last drop().
    gone = kept_ == 0;
  }
  if (gone) delete this;
}

void Device::keep() { ++kept_; }

void Device::drop() {
  bool gone;
  {
    std::lock_guard<std::recursive_mutex> hold(displayMutex());
    // Deletes only when the last keep is dropped after the last Release; dropping the keeps first
    // leaves deletion to lastRelease.
    gone = --kept_ == 0 && released_;
  }
  if (gone) delete this;
}

HRESULT Device::SetCooperativeLevel(HWND window, DWORD flags) {
  return entry(
      kDirectDraw, "SetCooperativeLevel", this,
      [&]() -> HRESULT {
        const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
        // Exclusive and full screen must come together: DDSCL_EXCLUSIVE without DDSCL_FULLSCREEN,
        // or the reverse, is refused.
        if (exclusive != ((flags & DDSCL_FULLSCREEN) != 0)) return DDERR_INVALIDPARAMS;
        // Without exclusive mode, DDSCL_NORMAL is required.
        if (!exclusive && !(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
        // Exclusive mode needs a window that windowThread recognises.
        if (exclusive && !plat::detail::windowThread(window, nullptr)) return DDERR_INVALIDPARAMS;
        {
          std::lock_guard<std::recursive_mutex> hold(displayMutex());
          Device*& owner = display().exclusiveOwner;
          // Checked before restoreMode below, so a refused call leaves the display as it was.
          if (exclusive && owner && owner != this) return DDERR_EXCLUSIVEMODEALREADYSET;
        }
        // Leaving exclusive mode restores the desktop while this device still owns the mode;
        // restoreMode takes the lock itself and calls setFullScreen without it.
        if (!exclusive) restoreMode();
        std::lock_guard<std::recursive_mutex> hold(displayMutex());
        Device*& owner = display().exclusiveOwner;
        if (exclusive) owner = this;
        else if (owner == this) owner = nullptr;
        window_ = window;
        exclusive_ = exclusive;
        return DD_OK;
      },
      [&](plat::test::CallRecord& r) {
        r.flags = flags;
        r.values = {static_cast<int64_t>(reinterpret_cast<intptr_t>(window))};
      });
}

HRESULT Device::SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh, DWORD flags) {
  return entry(
      kDirectDraw, "SetDisplayMode", this,
      [&]() -> HRESULT {
        // A mode can only be set after exclusive cooperation; refresh and flags are only traced.
        if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
        Format f = formatOfBits(bits);
        if (f == Format::Unknown || width == 0 || height == 0 || width > kLargestMode || height > kLargestMode)
          return DDERR_INVALIDMODE;
        {
          std::lock_guard<std::recursive_mutex> hold(displayMutex());
          display().modeSet = true;
          display().mode = {f, int(width), int(height), true};
          // Every surface, the primary included, was made for the old mode and is lost.
          loseAllLocked();
        }
        // Called after the lock is released.
        setFullScreen(window_, true, int(width), int(height));
        return DD_OK;
      },
      [&](plat::test::CallRecord& r) {
        r.flags = flags;
        r.values = {width, height, bits, refresh};
      });
}

HRESULT Device::restoreMode() {
  {
    std::lock_guard<std::recursive_mutex> hold(displayMutex());
    Display& d = display();
    // Nothing happens unless this device owns exclusive mode and a mode is set, so a repeated call
    // returns DD_OK with no effect.
    if (d.exclusiveOwner != this || !d.modeSet) return DD_OK;
    d.modeSet = false;
    loseAllLocked();
  }
  // Sizes of 0 are given because leaving full screen does not use them.
  setFullScreen(window_, false, 0, 0);
  return DD_OK;
}

HRESULT Device::RestoreDisplayMode() {
  return entry(kDirectDraw, "RestoreDisplayMode", this, [&] { return restoreMode(); }, kNoDetail);
}

HRESULT Device::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) {
  // Declared outside the body so the describe step can record the new surface.
  IDirectDrawSurface7* made = nullptr;
  return entry(
      kDirectDraw, "CreateSurface", this,
      [&]() -> HRESULT {
        HRESULT hr = createSurface(desc, &made, outer);
        if (surface) *surface = made;
        return hr;
      },
      [&](plat::test::CallRecord& r) {
        if (!desc) return;
        r.flags = desc->dwFlags;
        // The trace names the new surface when one was made, else the device.
        r.object = made ? static_cast<const void*>(made) : static_cast<const void*>(this);
        r.values = {desc->ddsCaps.dwCaps, desc->dwWidth, desc->dwHeight, desc->dwBackBufferCount};
      });
}

HRESULT Device::createSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** out, IUnknown* outer) {
  // dwSize must be exactly sizeof(DDSURFACEDESC2).
  if (!desc || !out || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  if (outer) return CLASS_E_NOAGGREGATION;
  // The caps count only when DDSD_CAPS says they are filled in.
  DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;
  const DWORD memory = caps & (DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY);
  // Asking for video and system memory at once is contradictory.
  if (memory == (DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY)) return DDERR_INVALIDCAPS;
  const bool primary = (caps & DDSCAPS_PRIMARYSURFACE) != 0;
  const bool chain = (caps & DDSCAPS_FLIP) != 0;
  DWORD backs = 0;
  if (chain) {
    // A flip chain must be a complex primary with an explicit back buffer count from 1 to
    // kMostBackBuffers, and it needs exclusive mode.
    if (!primary || !(caps & DDSCAPS_COMPLEX) || !(desc->dwFlags & DDSD_BACKBUFFERCOUNT) ||
        desc->dwBackBufferCount == 0 || desc->dwBackBufferCount > kMostBackBuffers)
      return DDERR_INVALIDCAPS;
    if (!exclusive_) return DDERR_NOEXCLUSIVEMODE;
    backs = desc->dwBackBufferCount;
  }

  // Held until the end, so the mode, the primary check and the budget charge all see one state.
  std::lock_guard<std::recursive_mutex> hold(displayMutex());
  const DisplayMode mode = currentModeLocked();
  // Defaults to the current mode; a primary keeps this shape as it is.
  Surface::Shape shape{mode.format, mode.width, mode.height, 0, true};
  if (primary) {
    // Each device has at most one live primary.
    if (primary_) return DDERR_PRIMARYSURFACEALREADYEXISTS;
  } else {
    // Both DDSD_WIDTH and DDSD_HEIGHT must be set, with nonzero values.
    if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT) || desc->dwWidth == 0 ||
        desc->dwHeight == 0)
      return DDERR_INVALIDPARAMS;
    if (desc->dwWidth > kLargestSurface || desc->dwHeight > kLargestSurface) return DDERR_TOOBIGSIZE;
    shape.width = int(desc->dwWidth);
    shape.height = int(desc->dwHeight);
    if (desc->dwFlags & DDSD_PIXELFORMAT) {
      shape.format = formatOf(desc->ddpfPixelFormat);
      if (shape.format == Format::Unknown) return DDERR_INVALIDPIXELFORMAT;
      // A surface given its own pixel format is not bound to the display.
      shape.displayBound = false;
    }
  }
  const LONG pitch = pitchFor(shape.format, shape.width, rowPaddingLocked());
  // The front buffer and its back buffers are charged together: a pitch of 1280 with height 480
  // and 2 back buffers gives 1280 * 480 * 3 = 1,843,200 bytes.
  const size_t bytes = size_t(pitch) * size_t(shape.height) * (1 + backs);

  // Memory: video memory from the budget (there is no non-local video
  // memory), system memory without limit; without a memory caps video first.
  const bool nonLocal = (caps & DDSCAPS_NONLOCALVIDMEM) != 0;
  caps &= ~(DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM);
  size_t charged = 0;
  // Explicit video memory, or any non-local request, either charges the budget or fails; a
  // non-local request always fails.
  if (memory == DDSCAPS_VIDEOMEMORY || nonLocal) {
    if (nonLocal || !chargeVideoLocked(bytes)) return DDERR_OUTOFVIDEOMEMORY;
    charged = bytes;
    caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
  } else if (memory == 0 && chargeVideoLocked(bytes)) {
    charged = bytes;
    caps |= DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM;
  } else if (memory == 0) {
    caps |= DDSCAPS_SYSTEMMEMORY;
  }
  // A chain's primary is reported as the front buffer.
  shape.caps = caps | (chain ? DDSCAPS_FRONTBUFFER : 0);

  auto* s = new (std::nothrow) Surface(this, shape, pitch);
  if (!s) {
    // Undoes the charge, since no surface exists to carry it.
    refundVideoLocked(charged);
    return DDERR_OUTOFMEMORY;
  }
  // The front surface carries the charge for the whole chain.
  s->setCharged(charged);
  bool complete = s->pels() != nullptr;
  // Stops at the first back buffer that fails, whether its allocation or its pixel storage failed.
  for (DWORD i = 0; complete && i < backs; ++i) {
    auto* b = new (std::nothrow) Surface(s, pitch);
    complete = b && b->pels();
  }
  if (!complete) {
    s->Release();  // its back buffers with it
    return DDERR_OUTOFMEMORY;
  }
  // Recorded only once the whole chain is complete.
  if (primary) primary_ = s;
  *out = s;
  return DD_OK;
}

HRESULT Device::CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) {
  return entry(
      kDirectDraw, "CreateClipper", this,
      [&]() -> HRESULT {
        if (!clipper) return DDERR_INVALIDPARAMS;
        if (outer) return CLASS_E_NOAGGREGATION;
        *clipper = new (std::nothrow) Clipper;
        return *clipper ? DD_OK : DDERR_OUTOFMEMORY;
      },
      [&](plat::test::CallRecord& r) { r.flags = flags; });
}

HRESULT Device::GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) {
  return entry(
      kDirectDraw, "GetCaps", this,
      [&]() -> HRESULT {
        // At least one structure is needed, and each one given must state sizeof(DDCAPS).
        if (!driverCaps && !emulationCaps) return DDERR_INVALIDPARAMS;
        for (DDCAPS* c : {driverCaps, emulationCaps})
          if (c && c->dwSize != sizeof(DDCAPS)) return DDERR_INVALIDPARAMS;
        std::lock_guard<std::recursive_mutex> hold(displayMutex());
        const Display& d = display();
        for (DDCAPS* c : {driverCaps, emulationCaps}) {
          if (!c) continue;
          *c = DDCAPS{};
          c->dwSize = sizeof(DDCAPS);
          c->dwCaps = DDCAPS_BLT | DDCAPS_COLORKEY | DDCAPS_BLTCOLORFILL;
          c->dwCKeyCaps = DDCKEYCAPS_SRCBLT;
        }
        if (driverCaps) {
          driverCaps->dwVidMemTotal = d.videoTotal;
          // Clamped, so when setVideoMemory lowered the total below what is in use, free reads 0
          // rather than wrapping.
          driverCaps->dwVidMemFree = d.videoTotal - DWORD(std::min<size_t>(d.videoUsed, d.videoTotal));
        }
        return DD_OK;
      },
      kNoDetail);
}

}  // namespace plat::dd

using namespace plat::dd;

HRESULT DirectDrawCreateEx(GUID* guid, LPVOID* object, REFIID iid, IUnknown* outer) {
  Device* made = nullptr;
  return entry(
      "", "DirectDrawCreateEx", nullptr,
      [&]() -> HRESULT {
        if (!object) return DDERR_INVALIDPARAMS;
        *object = nullptr;
        // Only a null GUID, the default device, is accepted.
        if (guid) return DDERR_INVALIDDIRECTDRAWGUID;
        if (!IsEqualGUID(iid, IID_IDirectDraw7)) return E_NOINTERFACE;
        if (outer) return CLASS_E_NOAGGREGATION;
        // SDL video is started on first use; if it cannot start, there is no device.
        if (!SDL_WasInit(SDL_INIT_VIDEO) && !plat::detail::initVideo()) return DDERR_NODIRECTDRAWHW;
        made = new (std::nothrow) Device;
        if (!made) return DDERR_OUTOFMEMORY;
        *object = static_cast<IDirectDraw7*>(made);
        return DD_OK;
      },
      [&](plat::test::CallRecord& r) { r.object = made; });
}

namespace plat::detail {

void displayDeactivated() {
  std::lock_guard<std::recursive_mutex> hold(displayMutex());
  // Only a display mode's surfaces are lost; in window mode, deactivation changes nothing.
  if (display().modeSet) loseAllLocked();
}

bool presentAgain(HWND window) {
  std::lock_guard<std::recursive_mutex> hold(displayMutex());
  const std::vector<Surface*>& surfaces = display().surfaces;
  // The latest primary shown in the window.
  for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it) {
    Surface* s = *it;
    // Only primary surfaces have a window, so any other surface, and any lost one, is passed over.
    if (s->shownIn() != window || s->lost()) continue;
    s->show({0, 0, s->width(), s->height()});
    return true;
  }
  // No primary that is not lost is shown in the window.
  return false;
}

// The place the display told of last for the window covering the mode's
// screen (false for another window, and before it told).
bool notedShown(SDL_Window* sdl, SDL_Rect* shown) {
  std::lock_guard<std::recursive_mutex> hold(displayMutex());
  const Display& d = display();
  // Only the exclusive owner's window has a noted place, only while a mode is set and only after
  // the display reported a nonempty one.
  if (!d.modeSet || d.shown.w <= 0 || d.shown.h <= 0 || !d.exclusiveOwner ||
      plat::detail::sdlWindowOf(d.exclusiveOwner->window()) != sdl)
    return false;
  *shown = d.shown;
  return true;
}

void shownSize(SDL_Window* sdl, int* width, int* height) {
  SDL_Rect shown;
  if (notedShown(sdl, &shown)) {
    *width = shown.w;
    *height = shown.h;
    return;
  }
  // Falls back to SDL's size, which in desktop full screen is the screen's size whatever the
  // window really covers.
  SDL_GetWindowSize(sdl, width, height);
}

bool shownOrigin(SDL_Window* sdl, int* x, int* y) {
  SDL_Rect shown;
  if (!notedShown(sdl, &shown)) return false;
  *x = shown.x;
  *y = shown.y;
  return true;
}

void followShownSize() {
  HWND window;
  int modeW, modeH;
  if (!modeScreen(&window, &modeW, &modeH)) return;
  SDL_Window* sdl = sdlWindowOf(window);
  SDL_Rect now, was;
  bool uncovered;
  if (!sdl || plat::test::headless() || plat::x11::displayGone() || !plat::x11::coveringPlace(sdl, &now, &uncovered))
    return;
  shownSize(sdl, &was.w, &was.h);
  // Without a noted origin, the current one is used, so only a size change counts as a move.
  if (!shownOrigin(sdl, &was.x, &was.y)) was.x = now.x, was.y = now.y;
  // Nothing has changed and the window still covers its place.
  if (SDL_RectEquals(&now, &was) && !uncovered) return;
  if (uncovered) {
    // The window is made to cover the screen again, then its place is read anew.
    plat::x11::coverAgain(sdl);
    if (!plat::x11::coveringPlace(sdl, &now, &uncovered)) return;
  }
  noteShown(now);
  // A move alone is only noted; a new size also rescales the picture.
  if (now.w != was.w || now.h != was.h) showAtNewScale(window);
}

bool modeScreen(HWND* window, int* width, int* height) {
  std::lock_guard<std::recursive_mutex> hold(displayMutex());
  const Display& d = display();
  // Only an exclusive owner with a window and a set mode has a mode screen.
  if (!d.modeSet || !d.exclusiveOwner || !d.exclusiveOwner->window()) return false;
  *window = d.exclusiveOwner->window();
  *width = d.mode.width;
  *height = d.mode.height;
  return true;
}

}  // namespace plat::detail

namespace plat::test {

void setDesktopFormat(DesktopFormat format) {
  // Indexed by the enum's value, so this order must follow DesktopFormat's.
  static constexpr Format kFormats[] = {Format::R5G6B5, Format::X1R5G5B5, Format::R8G8B8, Format::X8R8G8B8};
  std::lock_guard<std::recursive_mutex> hold(displayMutex());
  display().desktop = kFormats[static_cast<int>(format)];
}

void setVideoMemory(DWORD bytes) {
  std::lock_guard<std::recursive_mutex> hold(displayMutex());
  // The used count is not checked against the new total.
  display().videoTotal = bytes;
}

void setRowPadding(int bytes) {
  std::lock_guard<std::recursive_mutex> hold(displayMutex());
  display().padding = std::max(0, bytes);
}

// Only the test settings are reset; the mode, the surfaces and the video memory in use stay as
// they are.
void resetDisplay() {
  std::lock_guard<std::recursive_mutex> hold(displayMutex());
  display().desktop = Format::R5G6B5;
  display().videoTotal = kDefaultVideoMemory;
  display().padding = 0;
}

void loseSurface(IDirectDrawSurface7* surface) {
  // Marks the one surface without taking displayMutex().
  if (surface) static_cast<Surface*>(surface)->lose();
}

void loseAllSurfaces() {
  std::lock_guard<std::recursive_mutex> hold(displayMutex());
  loseAllLocked();
}

PelImage readSurface(IDirectDrawSurface7* surface) {
  PelImage out;
  auto* s = static_cast<Surface*>(surface);
  if (!s) return out;
  const FormatInfo& f = formatInfo(s->format());
  out.width = s->width();
  out.height = s->height();
  out.bitsPerPel = 8 * f.bytes;
  out.sdlFormat = f.sdl;
  // Rows are copied without the pitch's padding, so the image is packed: a width of 640 at 2 bytes
  // per pel gives rows of 1280 bytes, even with a pitch of 1296.
  const size_t row = size_t(out.width) * f.bytes;
  out.pels.resize(row * size_t(out.height));
  for (int y = 0; y < out.height; ++y) std::memcpy(out.pels.data() + row * y, s->pelAt(0, y), row);
  return out;
}

}  // namespace plat::test
