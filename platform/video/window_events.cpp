// SDL's window events: the pump that turns every pending SDL event into window
// state, messages and input, what each window event does to its window, the
// pointer's way across windows, and the test API's injected window events.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/test_api.h"
#include "platform/video/window_registry.h"
#include "platform/video/x11/x11_display_loss.h"

namespace plat::wnd {
namespace {

// The thread that started SDL's video, set once (under g_mutex) before the
// flag; readers need no lock.
std::thread::id g_videoThread;
std::atomic<bool> g_videoThreadKnown{false};

}  // namespace

bool onVideoThread() {
  return g_videoThreadKnown.load(std::memory_order_acquire) && g_videoThread == std::this_thread::get_id();
}

bool ensureVideo() {
  if (!SDL_WasInit(SDL_INIT_VIDEO) && !plat::detail::initVideo()) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_videoThreadKnown.load(std::memory_order_relaxed)) {
    g_videoThread = std::this_thread::get_id();
    g_videoThreadKnown.store(true, std::memory_order_release);
  }
  return true;
}

void handleWindowEvent(const SDL_WindowEvent& e) {
  HWND h = nullptr;
  Activation act = Activation::None;
  bool post = false;
  UINT message = 0;
  SDL_Window* showAgain = nullptr;
  // Where an X display shows the window is asked of the display itself at
  // every pump (followMoves): SDL's place lags behind a window manager's
  // moves, and means nothing while the window is not shown.
  const bool asked =
      e.event == SDL_WINDOWEVENT_MOVED && onVideoThread() && plat::x11::onX11(SDL_GetWindowFromID(e.windowID));
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [k, w] : windows()) {
      if (w.remote || w.sdlId != e.windowID || !w.sdl) continue;
      h = handleOf(k);
      bool focusRule = assumeFocusLocked();
      bool normal = !(w.style & (WS_MINIMIZE | WS_MAXIMIZE));
      int sx, sy;
      // The display has lost the picture: it gets the window's kept picture
      // at once, whether or not the application draws again.
      if (e.event == SDL_WINDOWEVENT_EXPOSED || e.event == SDL_WINDOWEVENT_SHOWN ||
          e.event == SDL_WINDOWEVENT_RESTORED)
        showAgain = w.sdl;
      switch (e.event) {
        case SDL_WINDOWEVENT_EXPOSED:
          invalidate(w);
          break;
        case SDL_WINDOWEVENT_MOVED: {
          if (asked) break;
          // Only where the window system put it last counts; earlier moves
          // that this layer has since overtaken are ignored.
          SDL_GetWindowPosition(w.sdl, &sx, &sy);
          RECT c = clientRectOf(w);
          if (normal && !w.coversScreen && sx == e.data1 && sy == e.data2 && (c.left != sx || c.top != sy)) {
            LONG dx = sx - c.left, dy = sy - c.top;
            w.normal = {w.normal.left + dx, w.normal.top + dy, w.normal.right + dx, w.normal.bottom + dy};
          }
          break;
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          SDL_GetWindowSize(w.sdl, &sx, &sy);
          if (sx != e.data1 || sy != e.data2) break;  // a later size overtook it
          // Only a window with a sizing border takes the size the display
          // gives it. Another keeps the size its program made it, whatever
          // a window manager shows (a tiling one, its full-screen state): the
          // window's picture stays at the top left and the rest is black.
          // A fitted window keeps its client area too: the display shows it
          // scaled into the size it has.
          RECT c = clientRectOf(w);
          if (normal && !w.coversScreen && !w.fittedW && (w.style & WS_THICKFRAME) &&
              (c.right - c.left != sx || c.bottom - c.top != sy)) {
            w.normal.right += sx - (c.right - c.left);
            w.normal.bottom += sy - (c.bottom - c.top);
          }
          // The display's picture of the window is made anew at its new size;
          // a hidden window's when it is shown again (SDL resizes a window
          // covering the screen as it hides it: a game ending).
          invalidate(w);
          if (w.style & WS_VISIBLE) showAgain = w.sdl;
          break;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
          if (!(w.style & WS_MINIMIZE)) {
            w.style = (w.style & ~WS_MAXIMIZE) | WS_MINIMIZE;
            if (focusRule) act = Activation::Deactivate;
          }
          break;
        case SDL_WINDOWEVENT_MAXIMIZED:
          if (!(w.style & WS_MAXIMIZE)) {
            w.style = (w.style & ~WS_MINIMIZE) | WS_MAXIMIZE;
            invalidate(w);
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
          if (w.style & (WS_MINIMIZE | WS_MAXIMIZE)) {
            w.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            invalidate(w);
            if (focusRule) act = Activation::Activate;
          }
          break;
        case SDL_WINDOWEVENT_ENTER:
          w.mouseInside = true;
          break;
        case SDL_WINDOWEVENT_LEAVE:
          w.mouseInside = false;
          if (w.tracking) {
            w.tracking = false;
            post = true;
            message = WM_MOUSELEAVE;
          }
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          if (!focusRule) act = Activation::Activate;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          if (!focusRule) act = Activation::Deactivate;
          break;
        case SDL_WINDOWEVENT_CLOSE:
          post = true;
          message = WM_CLOSE;
          break;
        default:
          break;
      }
      break;
    }
  }
  if (!h) return;
  if (showAgain) plat::detail::showPictureAgain(showAgain);
  if (post) PostMessageA(h, message, 0, 0);
  if (act == Activation::Activate) activate(h);
  if (act == Activation::Deactivate) deactivate(h);
}

// An X event SDL handed the pump: a window's size as the display told it, in
// the order of its events (the pointer's events between go through it), and
// the pointer's events with where each was made.
void takeDisplayEvent(const SDL_Event& e) {
  unsigned long id;
  int width, height;
  if (plat::x11::sizeEventOf(e, &id, &width, &height)) {
    const HWND h = plat::detail::windowOfDisplayId(id);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Window* w = local(h)) w->toldW = width, w->toldH = height;
    return;
  }
  plat::x11::PointerEvent pointer;
  if (plat::x11::pointerEventOf(e, &pointer)) plat::detail::handleDisplayPointer(pointer);
}

// A request to end the program: each top-level window of this thread is
// asked to close, as its close box would, so the program ends the way its
// user ends it (and keeps what it saves at exit).
size_t closeTopLevelWindows() {
  std::vector<HWND> close;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [k, w] : windows())
      if (!w.remote && !isChild(w) && !w.destroying && w.thread == std::this_thread::get_id())
        close.push_back(handleOf(k));
  }
  for (HWND h : close) PostMessageA(h, WM_CLOSE, 0, CLOSE_ENDS_PROGRAM);
  return close.size();
}

}  // namespace plat::wnd

using namespace plat::wnd;

namespace plat::detail {


void pumpEvents() {
  thread_local bool busy = false;
  if (busy || !SDL_WasInit(SDL_INIT_VIDEO) || !onVideoThread()) return;
  busy = true;
  if (plat::x11::displayGone()) {
    // Its windows are asked to close, once, as a signal's request asks them.
    if (plat::x11::takeDisplayLoss()) closeTopLevelWindows();
    busy = false;
    return;
  }
  // A signal's request waits for a window to take it.
  if (quitRequested() && closeTopLevelWindows() > 0) clearQuitRequest();
  std::vector<HWND> unshown;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto& [k, w] : windows())
      if (w.showLater && !w.remote && w.thread == std::this_thread::get_id()) unshown.push_back(handleOf(k));
  }
  for (HWND h : unshown) showWhenSized(h);
  SDL_PumpEvents();
  // A change of the screen's size that moved the pointer onto it is told
  // after the move at times: the screen's size is known before the moves
  // are taken.
  {
    std::vector<SDL_Event> told(size_t(std::max(0, SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_SYSWMEVENT,
                                                                    SDL_SYSWMEVENT))));
    const int count = SDL_PeepEvents(told.data(), int(told.size()), SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT);
    for (int i = 0; i < count; ++i) plat::x11::noteScreenSizeOf(told[size_t(i)]);
  }
  SDL_Event e;
  bool sized = false;  // the display told of a change of a size
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (e.type) {
      case SDL_SYSWMEVENT:
        sized = plat::x11::tellsOfSize(e) || sized;
        takeDisplayEvent(e);
        break;
      case SDL_WINDOWEVENT:
        handleWindowEvent(e.window);
        break;
      case SDL_QUIT:
        closeTopLevelWindows();
        break;
      case SDL_MOUSEMOTION:
        // The display's own events tell an X window's moves
        // (takeDisplayEvent), with where each was made.
        if (plat::x11::onX11(SDL_GetWindowFromID(e.motion.windowID))) break;
        [[fallthrough]];
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        handleInputEvent(e);
        break;
      default:
        break;
    }
  }
  for (uint64_t id : instanceTakeRaiseRequests()) raiseLocal(handleOf(static_cast<uintptr_t>(id)));
  if (sized) followFitted();
  const bool moved = followMoves();
  if (sized) followShownSize();
  if (sized || moved) followPointer();
  busy = false;
}

bool nextPaintMessage(HWND filter, MSG* msg) {
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& [k, w] : windows()) {
    HWND h = handleOf(k);
    if (w.remote || !w.dirty || w.thread != std::this_thread::get_id()) continue;
    if (filter && filter != h) continue;
    if (msg) *msg = MSG{h, WM_PAINT, 0, 0, SDL_GetTicks(), cursorPos()};
    return true;
  }
  return false;
}

HWND windowOfSdlId(Uint32 id) {
  if (id == 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& [k, w] : windows())
    if (!w.remote && w.sdl && w.sdlId == id) return handleOf(k);
  return nullptr;
}

HWND windowOfDisplayId(unsigned long id) {
  if (id == 0) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto& [k, w] : windows())
    if (!w.remote && w.sdl && plat::x11::idOf(w.sdl) == id) return handleOf(k);
  return nullptr;
}

Uint32 foregroundSdlId() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = local(g_foreground);
  return w ? w->sdlId : 0;
}

bool clientOrigin(HWND window, POINT* origin) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = local(window);
  if (!w) return false;
  *origin = clientOriginOf(*w);
  return true;
}

void noteMouseInside(HWND window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (Window* w = local(window)) w->mouseInside = true;
}

void pointerPut(POINT p) {
  if (SDL_WasInit(SDL_INIT_VIDEO) && onVideoThread() && !plat::x11::displayGone()) {
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_MOUSEMOTION);
  }
  dropPendingMoves();
  pointerMoved(p);
}

void pointerMoved(POINT p) {
  // The window under the point: the foreground window first, then the most
  // recently created visible one.
  std::vector<Uint32> left;
  Uint32 under = 0;
  HWND underWindow = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto contains = [&](const Window& w) {
      if (w.remote || !w.sdl || !(w.style & WS_VISIBLE) || (w.style & WS_MINIMIZE)) return false;
      RECT c = clientRectOf(w);
      return p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom;
    };
    const Window* target = nullptr;
    if (Window* f = local(g_foreground); f && contains(*f)) target = f;
    for (auto it = windows().rbegin(); !target && it != windows().rend(); ++it)
      if (contains(it->second)) target = &it->second;
    for (auto& [k, w] : windows())
      if (&w != target && w.mouseInside && w.sdl) left.push_back(w.sdlId);
    if (target) {
      under = target->sdlId;
      for (auto& [k, w] : windows())
        if (&w == target) underWindow = handleOf(k);
    }
  }
  for (Uint32 id : left) {
    SDL_WindowEvent e{};
    e.type = SDL_WINDOWEVENT;
    e.event = SDL_WINDOWEVENT_LEAVE;
    e.windowID = id;
    handleWindowEvent(e);
  }
  if (under) {
    SDL_Event e{};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.windowID = under;
    const POINT pel = windowPelOf(underWindow, p);
    e.motion.x = pel.x;
    e.motion.y = pel.y;
    handleInputEvent(e);
  }
}

}  // namespace plat::detail

namespace plat::test {

void injectWindowEvent(HWND window, WindowEvent event, int x, int y) {
  static constexpr struct {
    WindowEvent event;
    SDL_WindowEventID sdl;
  } kEvents[] = {
      {WindowEvent::Close, SDL_WINDOWEVENT_CLOSE},
      {WindowEvent::Expose, SDL_WINDOWEVENT_EXPOSED},
      {WindowEvent::Minimized, SDL_WINDOWEVENT_MINIMIZED},
      {WindowEvent::Maximized, SDL_WINDOWEVENT_MAXIMIZED},
      {WindowEvent::Restored, SDL_WINDOWEVENT_RESTORED},
      {WindowEvent::Shown, SDL_WINDOWEVENT_SHOWN},
      {WindowEvent::Moved, SDL_WINDOWEVENT_MOVED},
      {WindowEvent::Resized, SDL_WINDOWEVENT_SIZE_CHANGED},
      {WindowEvent::FocusGained, SDL_WINDOWEVENT_FOCUS_GAINED},
      {WindowEvent::FocusLost, SDL_WINDOWEVENT_FOCUS_LOST},
  };
  SDL_WindowEvent e{};
  e.type = SDL_WINDOWEVENT;
  e.data1 = x;
  e.data2 = y;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = local(window);
    if (!w || !w->sdl) return;
    e.windowID = w->sdlId;
    if (event == WindowEvent::Moved) SDL_SetWindowPosition(w->sdl, x, y);
    if (event == WindowEvent::Resized) SDL_SetWindowSize(w->sdl, x, y);
    if (event == WindowEvent::Expose || event == WindowEvent::Shown || event == WindowEvent::Restored)
      plat::detail::pictureLost(w->sdl);
  }
  for (const auto& k : kEvents)
    if (k.event == event) e.event = k.sdl;
  handleWindowEvent(e);
}

}  // namespace plat::test
