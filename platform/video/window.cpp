// Windows of this process over SDL windows: the registry of windows and
// classes, creation and destruction, styles, painting, mouse tracking and
// finding windows (of this process or another). Geometry, show state and
// focus, and the SDL window events have files of their own (see
// window_registry.h).
#include <SDL.h>
#include <strings.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/video/detail.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"
#include "platform/video/window_registry.h"
#include "platform/video/x11/window_x11.h"
#include "platform/video/x11/x11_display_loss.h"
#include "platform/video/x11/x11_protocol_errors.h"

namespace plat::wnd {

// Guards the window map, the class list and the next handle. Window procedures are called only
// after it is released (sendMessage copies the procedure first), because std::mutex is not
// recursive and a procedure that calls back into these functions would otherwise block on it.
std::mutex g_mutex;

namespace {

// Each new window or remote entry takes the next key, kHandleStep above the last, and keys are
// never reused: the third window made gets 0x10020.
constexpr uintptr_t kFirstHandle = 0x10000;
constexpr uintptr_t kHandleStep = 0x10;
// A class's atom is kFirstAtom plus the number of classes registered before it, so the second
// class gets 0xC001.
constexpr ATOM kFirstAtom = 0xC000;

std::vector<WindowClass> g_classes;
uintptr_t g_nextHandle = kFirstHandle;

// Called with g_mutex held. A pointer value below 0x10000 is an atom and is matched by number; any
// other is a name, matched without regard to case, so "MyWnd" finds a class registered as "mywnd".
const WindowClass* findClass(LPCSTR name) {
  auto value = reinterpret_cast<uintptr_t>(name);
  for (const auto& c : g_classes) {
    if (value < 0x10000 ? c.atom == value : strcasecmp(c.name.c_str(), name) == 0) return &c;
  }
  return nullptr;
}

}  // namespace

// Holds both this process's windows and the remote entries FindWindowA makes for other processes'
// windows. A std::map keeps its elements in place when others are added, so a Window* stays valid
// until that entry is erased.
std::map<uintptr_t, Window>& windows() {
  static auto* w = new std::map<uintptr_t, Window>;  // lives for the process
  return *w;
}

// Null for an unknown handle and for a remote entry; callers hold g_mutex.
Window* local(HWND h) {
  auto it = windows().find(keyOf(h));
  return it == windows().end() || it->second.remote ? nullptr : &it->second;
}

Window* localOrFail(HWND h) {
  Window* w = local(h);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

}  // namespace plat::wnd

using namespace plat::wnd;

namespace plat::detail {

// Null also for a child window, which has no SDL window of its own.
SDL_Window* sdlWindowOf(HWND window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = local(window);
  return w ? w->sdl : nullptr;
}

bool windowThread(HWND window, std::thread::id* owner) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = local(window);
  if (!w) return false;
  if (owner) *owner = w->thread;
  return true;
}

// On another thread the message is only posted to the window's owner, and the caller gets 0 at
// once instead of the procedure's result. A class without a procedure falls back to
// DefWindowProcA.
LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = local(window);
    if (!w) return 0;
    if (w->thread != std::this_thread::get_id()) {
      MSG m{window, message, wParam, lParam, SDL_GetTicks(), cursorPos()};
      postToThread(w->thread, m);
      return 0;
    }
    proc = w->proc;
  }
  return proc ? proc(window, message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace plat::detail

// A class name given as an atom is refused, as is a name already registered under any case.
ATOM RegisterClassExA(const WNDCLASSEXA* cls) {
  if (!cls || !cls->lpszClassName || !cls->lpfnWndProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (reinterpret_cast<uintptr_t>(cls->lpszClassName) < 0x10000 || findClass(cls->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ATOM atom = static_cast<ATOM>(kFirstAtom + g_classes.size());
  g_classes.push_back({cls->lpszClassName, atom, cls->lpfnWndProc});
  return atom;
}

namespace {

// A window that cannot be made: this process's claim on its class and title
// (taken by a search that found no such window) ends, so that a start
// waiting for the window goes on at once. No class name (an atom that names
// no class): no search can have claimed it.
HWND windowRefused(const std::string& className, const char* title, DWORD error) {
  if (!className.empty()) plat::detail::instanceClaimEnd(className.c_str(), title);
  SetLastError(error);
  return nullptr;
}

}  // namespace

// A top-level window starts the video and gets a hidden SDL window; a child never does either.
// After the window is registered with the instance lock, it gets WM_NCCREATE and WM_CREATE and is
// then shown if WS_VISIBLE asked for it.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  const bool child = (style & WS_CHILD) != 0;
  const char* title = windowName ? windowName : "";
  WNDPROC proc = nullptr;
  // An atom has no name until its class is found; the class's own spelling then replaces the
  // caller's.
  std::string name = reinterpret_cast<uintptr_t>(className) >= 0x10000 ? className : "";
  DWORD refused = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const WindowClass* c = className ? findClass(className) : nullptr;
    if (!c) {
      refused = ERROR_CANNOT_FIND_WND_CLASS;
    } else {
      proc = c->proc;
      name = c->name;
      // A child needs a parent, and any parent must be a window of this process.
      if ((parent && !local(parent)) || (child && !parent)) refused = ERROR_INVALID_WINDOW_HANDLE;
    }
  }
  if (refused) return windowRefused(name, title, refused);
  if (!child && !ensureVideo()) return windowRefused(name, title, ERROR_NO_DISPLAY);
  RECT rect;
  if (child) {
    rect = {x, y, x + width, y + height};
  } else {
    // CW_USEDEFAULT in x chooses both left and top, and in width both sizes: a 1920 by 1040 work
    // area gives a 1440 by 780 window at its corner.
    RECT area = workArea();
    LONG left = x == CW_USEDEFAULT ? area.left : x;
    LONG top = x == CW_USEDEFAULT ? area.top : y;
    LONG cx = width == CW_USEDEFAULT ? (area.right - area.left) * 3 / 4 : width;
    LONG cy = width == CW_USEDEFAULT ? (area.bottom - area.top) * 3 / 4 : height;
    rect = {left, top, left + std::max<LONG>(0, cx), top + std::max<LONG>(0, cy)};
  }
  SDL_Window* sdl = nullptr;
  if (!child) {
    // SDL is given the client area inside the frame the style implies, at least 1 by 1.
    RECT c = clientOfWindowRect(rect, style);
    Uint32 flags = SDL_WINDOW_HIDDEN;
    // A window is borderless unless every bit of WS_CAPTION is set.
    if ((style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    sdl = SDL_CreateWindow(title, c.left, c.top, std::max<LONG>(1, c.right - c.left),
                           std::max<LONG>(1, c.bottom - c.top), flags);
    // The claim on the class and title ends here too, so a waiting start is not held up.
    if (!sdl) return windowRefused(name, title, ERROR_ACCESS_DENIED);
    plat::x11::fallBackFromRefusedSharedMemory(sdl);
    plat::x11::goOnAfterDisplayLoss(sdl);
    plat::x11::watchSizes(sdl);
  }
  HWND h;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The handle is taken and the entry filled under the same lock, so no two windows can get one
    // key.
    h = handleOf(g_nextHandle);
    g_nextHandle += kHandleStep;
    Window& w = windows()[keyOf(h)];
    w.thread = std::this_thread::get_id();
    w.proc = proc;
    w.className = name;
    w.title = title;
    // WS_VISIBLE is left clear so that applyShow sets it when the window is really shown.
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.parent = parent;
    w.normal = rect;
    w.sdl = sdl;
    w.sdlId = sdl ? SDL_GetWindowID(sdl) : 0;
    // A framed window is made at a size that holds its frame: its program
    // sizes the client area next (showWhenSized).
    w.showLater = sdl && (style & WS_VISIBLE) && (style & WS_CAPTION) == WS_CAPTION;
  }
  if (!child) {
    // The instance lock is taken without g_mutex, then stored under it.
    plat::detail::InstanceLock* lock = plat::detail::instanceRegister(keyOf(h), name, title);
    std::lock_guard<std::mutex> guard(g_mutex);
    local(h)->lock = lock;
  }
  CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName, className,
                   exStyle};
  LPARAM csParam = reinterpret_cast<LPARAM>(&cs);
  // The || stops before WM_CREATE when WM_NCCREATE returns 0; either refusal destroys the
  // half-made window.
  if (!plat::detail::sendMessage(h, WM_NCCREATE, 0, csParam) ||
      plat::detail::sendMessage(h, WM_CREATE, 0, csParam) == -1) {
    DestroyWindow(h);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A child is shown without taking the activation.
  if (style & WS_VISIBLE) applyShow(h, true, ShowState::Keep, child ? Activation::None : Activation::Activate);
  return h;
}

// Only the owning thread may destroy a window. Its dependents (children and owned windows) go
// first, each through this function, then it is hidden, gets WM_DESTROY and WM_NCDESTROY, and only
// then leaves the map.
BOOL DestroyWindow(HWND window) {
  std::vector<HWND> dependents;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = localOrFail(window);
    if (!w) return FALSE;
    if (w->thread != std::this_thread::get_id()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A second call while the window is being destroyed, from its own WM_DESTROY handler say,
    // returns TRUE and does nothing.
    if (w->destroying) return TRUE;
    w->destroying = true;
    for (auto& [k, o] : windows())
      if (!o.remote && o.parent == window) dependents.push_back(handleOf(k));
  }
  for (HWND d : dependents) DestroyWindow(d);
  deactivate(window);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (Window* w = local(window); w && w->sdl && !plat::x11::displayGone()) SDL_HideWindow(w->sdl);
  }
  plat::detail::sendMessage(window, WM_DESTROY, 0, 0);
  plat::detail::sendMessage(window, WM_NCDESTROY, 0, 0);
  SDL_Window* sdl = nullptr;
  plat::detail::InstanceLock* instance = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = windows().find(keyOf(window));
    sdl = it->second.sdl;
    instance = it->second.lock;
    windows().erase(it);
    // The focus must not name a handle that is gone.
    if (g_focus == window) g_focus = nullptr;
  }
  // SDL would wait on a lost display for ever: its window is left as it is.
  if (sdl && !plat::x11::displayGone()) SDL_DestroyWindow(sdl);
  forgetPointerWindow(window);
  plat::detail::instanceUnregister(instance);
  plat::detail::dropWindowMessages(window);
  return TRUE;
}

// WM_PAINT is sent only while the window is marked dirty; BeginPaint clears the mark.
BOOL UpdateWindow(HWND window) {
  bool paint;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = localOrFail(window);
    if (!w) return FALSE;
    paint = w->dirty;
  }
  if (paint) plat::detail::sendMessage(window, WM_PAINT, 0, 0);
  return TRUE;
}

// Only GWL_STYLE and GWL_EXSTYLE are kept; any other index fails with ERROR_INVALID_PARAMETER.
LONG GetWindowLongA(HWND window, int index) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = localOrFail(window);
  if (!w) return 0;
  if (index == GWL_STYLE) return static_cast<LONG>(w->style);
  if (index == GWL_EXSTYLE) return static_cast<LONG>(w->exStyle);
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

LONG SetWindowLongA(HWND window, int index, LONG value) {
  DWORD old;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = localOrFail(window);
    if (!w) return 0;
    DWORD* field = index == GWL_STYLE ? &w->style : index == GWL_EXSTYLE ? &w->exStyle : nullptr;
    if (!field) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    old = *field;
    *field = static_cast<DWORD>(value);
    // An unchanged value returns at once, without repainting the window or touching its SDL
    // window.
    if (old == *field) return static_cast<LONG>(old);
    invalidate(*w);
    syncSdl(*w);
  }
  // Called after the lock is released.
  followDisplay(window);
  return static_cast<LONG>(old);
}

HWND GetParent(HWND window) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = localOrFail(window);
  if (!w) return nullptr;
  // The parent is reported only for a child or popup window; GW_OWNER reports it for any window
  // that is not a child.
  return (w->style & (WS_CHILD | WS_POPUP)) ? w->parent : nullptr;
}

HWND GetWindow(HWND window, UINT command) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = localOrFail(window);
  if (!w) return nullptr;
  return command == GW_OWNER && !isChild(*w) ? w->parent : nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  // The system cursors (IDC_ARROW and its neighbours) are fixed handles.
  auto id = reinterpret_cast<uintptr_t>(name);
  // Only with a null instance is a number from 32512 to 32651 taken as a cursor, and the handle is
  // that number itself.
  if (instance == nullptr && id >= 32512 && id <= 32651) return reinterpret_cast<HCURSOR>(id);
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

// Windows of this process are searched first, leaving out children and windows being destroyed.
// Only then does the search go to other processes, which needs the display.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  std::string cls;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (className) {
      // An atom names a class of this process only.
      const WindowClass* c = findClass(className);
      // An atom that names no class fails without setting an error.
      if (reinterpret_cast<uintptr_t>(className) < 0x10000 && !c) return nullptr;
      cls = c ? c->name : className;
    }
    for (auto& [k, w] : windows()) {
      if (w.remote || isChild(w) || w.destroying) continue;
      if (className && strcasecmp(w.className.c_str(), cls.c_str()) != 0) continue;
      if (windowName && strcasecmp(w.title.c_str(), windowName) != 0) continue;
      return handleOf(k);
    }
  }
  if (!ensureVideo()) {
    SetLastError(ERROR_NO_DISPLAY);
    return nullptr;
  }
  plat::detail::RemoteWindow found;
  if (!plat::detail::instanceFind(className ? cls.c_str() : nullptr, windowName, &found)) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  // A window of another process that was found before gets back its earlier handle, matched by
  // pid, window id and address.
  for (auto& [k, w] : windows()) {
    if (w.remote && w.remoteInfo.pid == found.pid && w.remoteInfo.windowId == found.windowId &&
        w.remoteInfo.address == found.address)
      return handleOf(k);
  }
  HWND h = handleOf(g_nextHandle);
  g_nextHandle += kHandleStep;
  Window& w = windows()[keyOf(h)];
  w.remote = true;
  w.remoteInfo = found;
  return h;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = localOrFail(window);
  if (!w) return FALSE;
  // The update region is always either the whole client area or empty.
  if (rect) *rect = w->dirty ? clientAreaOf(*w) : RECT{0, 0, 0, 0};
  return w->dirty ? TRUE : FALSE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Window* w = localOrFail(window);
  if (!w || !paint) return nullptr;
  *paint = PAINTSTRUCT{};
  // The device context is the window handle itself.
  paint->hdc = reinterpret_cast<HDC>(window);
  if (w->dirty) paint->rcPaint = clientAreaOf(*w);
  w->dirty = false;
  return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

// With TME_LEAVE, a pointer already outside gets WM_MOUSELEAVE posted at once, and one inside is
// tracked until it leaves; TME_CANCEL ends the tracking. Other flags are ignored.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool leaveNow = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Window* w = localOrFail(track->hwndTrack);
    if (!w) return FALSE;
    if (track->dwFlags & TME_LEAVE) {
      if (track->dwFlags & TME_CANCEL) {
        w->tracking = false;
      } else if (w->mouseInside) {
        w->tracking = true;
      } else {
        leaveNow = true;
      }
    }
  }
  // Posted only after g_mutex has been released.
  if (leaveNow) PostMessageA(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
  return TRUE;
}

namespace plat::test {

// Atoms then start again from kFirstAtom. Existing windows keep their own copy of their procedure
// and class name.
void forgetWindowClasses() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_classes.clear();
}

}  // namespace plat::test
