// Keyboard and mouse: the table of the 256 virtual keys, the cursor, and the
// SDL input events that feed them and become key and mouse messages.
#include <SDL.h>

#include <array>
#include <mutex>

#include "platform/video/detail.h"
#include "platform/test_api.h"
#include "platform/win_kernel.h"
#include "platform/win_user.h"
#include "platform/video/x11/x11_display_loss.h"

namespace {

struct KeyRow {
  int vk;
  SDL_Scancode scancode;
};

// Keys besides the letters, digits and F1-F12, which follow SDL's scancode
// order (see keyMaps). A virtual key with two rows is sent for both; the
// first row is the one injected.
constexpr KeyRow kKeyRows[] = {
    {VK_RETURN, SDL_SCANCODE_RETURN},  {VK_RETURN, SDL_SCANCODE_KP_ENTER}, {VK_ESCAPE, SDL_SCANCODE_ESCAPE},
    {VK_SPACE, SDL_SCANCODE_SPACE},    {VK_LEFT, SDL_SCANCODE_LEFT},       {VK_UP, SDL_SCANCODE_UP},
    {VK_RIGHT, SDL_SCANCODE_RIGHT},    {VK_DOWN, SDL_SCANCODE_DOWN},       {VK_LSHIFT, SDL_SCANCODE_LSHIFT},
    {VK_RSHIFT, SDL_SCANCODE_RSHIFT},  {VK_LCONTROL, SDL_SCANCODE_LCTRL},  {VK_RCONTROL, SDL_SCANCODE_RCTRL},
    {VK_LMENU, SDL_SCANCODE_LALT},     {VK_RMENU, SDL_SCANCODE_RALT},
};

// Keys whose generic code is down while either side is.
constexpr struct {
  int generic, left, right;
} kSidedKeys[] = {
    {VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
    {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
    {VK_MENU, VK_LMENU, VK_RMENU},
};

constexpr struct {
  Uint8 button;
  int vk;
  UINT down, up;  // its messages
} kButtons[] = {{SDL_BUTTON_LEFT, VK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP},
                {SDL_BUTTON_RIGHT, VK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP},
                {SDL_BUTTON_MIDDLE, VK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP}};

struct KeyMaps {
  std::array<int, SDL_NUM_SCANCODES> vkOf{};
  std::array<SDL_Scancode, 256> scancodeOf{};
};

const KeyMaps& keyMaps() {
  static const KeyMaps maps = [] {
    KeyMaps m;
    auto add = [&m](int vk, int scancode) {
      m.vkOf[scancode] = vk;
      if (m.scancodeOf[vk] == SDL_SCANCODE_UNKNOWN) m.scancodeOf[vk] = static_cast<SDL_Scancode>(scancode);
    };
    for (int i = 0; i < 26; ++i) add('A' + i, SDL_SCANCODE_A + i);
    for (int i = 1; i <= 9; ++i) add('0' + i, SDL_SCANCODE_1 + i - 1);
    add('0', SDL_SCANCODE_0);
    for (int i = 0; i < 12; ++i) add(VK_F1 + i, SDL_SCANCODE_F1 + i);
    for (const auto& row : kKeyRows) add(row.vk, row.scancode);
    return m;
  }();
  return maps;
}

struct Key {
  bool down = false;
  bool latch = false;  // went down since the last GetAsyncKeyState for it
};

std::mutex g_mutex;
std::array<Key, 256> g_keys;
POINT g_cursor{0, 0};
// The display's button event that SDL's button event to come was made from.
plat::x11::PointerEvent g_button;  // under g_mutex
bool g_buttonKept = false;         // under g_mutex
bool g_cursorFails = false;
bool g_placementFails = false;  // the test API's display that cannot place it

void press(int vk, bool down) {
  Key& k = g_keys[vk];
  if (down && !k.down) k.latch = true;
  k.down = down;
}

void setKey(int vk, bool down) {
  press(vk, down);
  for (const auto& s : kSidedKeys)
    if (vk == s.left || vk == s.right) press(s.generic, g_keys[s.left].down || g_keys[s.right].down);
}

int genericOf(int vk) {
  for (const auto& s : kSidedKeys)
    if (vk == s.left || vk == s.right) return s.generic;
  return vk;
}

int leftOf(int vk) {
  for (const auto& s : kSidedKeys)
    if (vk == s.generic) return s.left;
  return vk;
}

WPARAM mouseKeyFlags() {
  WPARAM flags = 0;
  if (g_keys[VK_LBUTTON].down) flags |= MK_LBUTTON;
  if (g_keys[VK_RBUTTON].down) flags |= MK_RBUTTON;
  if (g_keys[VK_SHIFT].down) flags |= MK_SHIFT;
  if (g_keys[VK_CONTROL].down) flags |= MK_CONTROL;
  if (g_keys[VK_MBUTTON].down) flags |= MK_MBUTTON;
  return flags;
}

void keyEvent(const SDL_KeyboardEvent& e) {
  int vk = keyMaps().vkOf[e.keysym.scancode];
  if (vk == 0) return;
  const bool down = e.type == SDL_KEYDOWN;
  bool wasDown, altBefore, altAfter;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    wasDown = g_keys[vk].down;
    altBefore = g_keys[VK_MENU].down;
    if (!e.repeat) setKey(vk, down);
    altAfter = g_keys[VK_MENU].down;
  }
  HWND target = plat::detail::windowOfSdlId(e.windowID);
  if (!target) return;
  // Keys pressed or released while Alt is held (Alt itself included), and
  // F10, are system keys.
  const bool alt = altBefore || altAfter;
  const bool sys = alt || vk == VK_F10;
  UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  DWORD bits = 1;  // repeat count
  if (alt) bits |= 1u << 29;
  if (wasDown) bits |= 1u << 30;
  if (!down) bits |= 1u << 31;
  PostMessageA(target, message, static_cast<WPARAM>(genericOf(vk)), static_cast<LPARAM>(bits));
}

// An event's pel of its SDL window, as a place of the program's desktop and
// of the client area (a scaled mode's screen is not the window's); where the
// display's own event is known, the place it tells (false where that no
// longer counts).
bool placeOf(HWND target, int x, int y, POINT* desktop, LPARAM* client,
             const plat::x11::PointerEvent* shown = nullptr) {
  POINT origin;
  if (!target || !plat::detail::clientOrigin(target, &origin)) return false;
  const auto told = shown ? plat::detail::pointerEventPlace(target, *shown, desktop)
                          : plat::detail::EventPlace::Unknown;
  if (told == plat::detail::EventPlace::Dropped) return false;
  if (told == plat::detail::EventPlace::Unknown) *desktop = plat::detail::desktopOf(target, x, y);
  *client = MAKELPARAM(desktop->x - origin.x, desktop->y - origin.y);
  return true;
}

// The key table, and the button's message with the place where the button
// went down or up: the place travels with the click, whatever the pointer
// and the window have done since.
void buttonEvent(const SDL_MouseButtonEvent& e) {
  for (const auto& b : kButtons) {
    if (b.button != e.button) continue;
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    WPARAM flags;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      setKey(b.vk, down);
      flags = mouseKeyFlags();
    }
    HWND target = plat::detail::windowOfSdlId(e.windowID);
    // The display's event it was made from, where SDL's is that one.
    plat::x11::PointerEvent shown;
    bool kept;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      shown = g_button;
      kept = g_buttonKept && shown.x == e.x && shown.y == e.y;
      g_buttonKept = false;
    }
    kept = kept && target && plat::x11::idOf(plat::detail::sdlWindowOf(target)) == shown.window;
    POINT at;
    LPARAM place;
    // A click the program's own put of the pointer overtook still counts,
    // where it was made.
    if (placeOf(target, e.x, e.y, &at, &place, kept ? &shown : nullptr) || placeOf(target, e.x, e.y, &at, &place))
      PostMessageA(target, down ? b.down : b.up, flags, place);
  }
}

// A move of the pointer to `at` over the target (place: in its client area).
void moved(HWND target, POINT at, LPARAM place) {
  WPARAM flags;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cursor = at;
    flags = mouseKeyFlags();
  }
  plat::detail::noteMouseInside(target);
  PostMessageA(target, WM_MOUSEMOVE, flags, place);
}

void motionEvent(const SDL_MouseMotionEvent& e) {
  HWND target = plat::detail::windowOfSdlId(e.windowID);
  POINT at;
  LPARAM place;
  if (placeOf(target, e.x, e.y, &at, &place)) moved(target, at, place);
}

}  // namespace

namespace plat::detail {

void handleInputEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      keyEvent(event.key);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      buttonEvent(event.button);
      break;
    case SDL_MOUSEMOTION:
      motionEvent(event.motion);
      break;
    default:
      break;
  }
}

POINT cursorPos() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_cursor;
}

void noteCursor(POINT desktop) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_cursor = desktop;
}

void handleDisplayPointer(const plat::x11::PointerEvent& event) {
  if (event.kind == plat::x11::PointerEvent::Button) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_button = event;
    g_buttonKept = true;
    return;
  }
  HWND target = windowOfDisplayId(event.window);
  POINT at;
  LPARAM place;
  if (placeOf(target, event.x, event.y, &at, &place, &event)) moved(target, at, place);
}

void moveCursor(LONG x, LONG y) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cursor = {x, y};
  }
  pointerMoved({x, y});
}

}  // namespace plat::detail

SHORT GetAsyncKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  Key& k = g_keys[virtualKey];
  unsigned state = (k.down ? 0x8000u : 0u) | (k.latch ? 1u : 0u);
  k.latch = false;
  return static_cast<SHORT>(static_cast<USHORT>(state));
}

BOOL GetCursorPos(POINT* point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_cursorFails) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
  }
  // The display's answer where it has one; otherwise the cursor stays where
  // our windows' motion events and SetCursorPos put it.
  POINT shown;
  const bool read = !plat::test::headless() && SDL_WasInit(SDL_INIT_VIDEO) && plat::detail::pointerOnDisplay(&shown);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (read) g_cursor = shown;
  *point = g_cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  bool refused;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    refused = g_placementFails;
  }
  if (!refused && !plat::test::headless() && SDL_WasInit(SDL_INIT_VIDEO) && !plat::x11::displayGone()) {
    // The display's own motion events up to the warp are dropped with the
    // moves before it (pointerPut).
    refused = !plat::detail::putPointer({x, y}, plat::detail::displayOf({x, y}));
  }
  if (refused) {
    SetLastError(ERROR_CURSOR_NOT_PLACED);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_cursor = {x, y};
  }
  plat::detail::pointerPut({x, y});
  return TRUE;
}

namespace plat::test {

void injectCursorMove(int x, int y) { plat::detail::moveCursor(x, y); }

void injectKey(int virtualKey, bool down) {
  if (virtualKey < 0 || virtualKey > 255) return;
  int vk = leftOf(virtualKey);
  SDL_Event e{};
  for (const auto& b : kButtons) {
    if (b.vk != vk) continue;
    e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = plat::detail::foregroundSdlId();
    e.button.button = b.button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Where the cursor stands.
    if (HWND target = plat::detail::windowOfSdlId(e.button.windowID)) {
      const POINT pel = plat::detail::windowPelOf(target, plat::detail::cursorPos());
      e.button.x = pel.x;
      e.button.y = pel.y;
    }
    plat::detail::handleInputEvent(e);
    return;
  }
  SDL_Scancode scancode = keyMaps().scancodeOf[vk];
  if (scancode == SDL_SCANCODE_UNKNOWN) {
    // A key the window system does not report: the table alone.
    std::lock_guard<std::mutex> lock(g_mutex);
    setKey(vk, down);
    return;
  }
  e.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = plat::detail::foregroundSdlId();
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = scancode;
  plat::detail::handleInputEvent(e);
}

void setCursorPosFails(bool fail) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_cursorFails = fail;
}

void setPointerPlacementFails(bool fail) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_placementFails = fail;
}

void resetInput() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_keys = {};
  g_cursor = {0, 0};
  g_cursorFails = false;
  g_placementFails = false;
}

}  // namespace plat::test
