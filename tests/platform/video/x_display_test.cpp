// The X display as the platform opens it: the probe's setup request beside
// the one Xlib sends for the same authority file, and, on an Xvfb of the
// test's own, the protocol errors a program goes on after, and the shared
// memory the server refuses to a client it counts as remote (one whose
// connection comes through a relay named ssh, as ssh's X11 forwarding is).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_display.h"
#include "peer_process.h"
#include "platform/video/detail.h"
#include "platform/notice.h"
#include "platform/test_api.h"
#include "platform/win32.h"
#include "platform/win_ddraw.h"
#include "platform/video/x11/window_x11.h"
#include "platform/video/x11/x11_display_loss.h"
#include "platform/video/x11/x_authority.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "x_authority_file.h"
#include "xvfb_server.h"

// Last: Xlib's macros (None, Bool, Status), which SDL_syswm.h brings too,
// would rename what the others declare.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>

#include "frame_requests.h"

namespace {

using plat::detail::XAuthRecord;

const std::string kCookie = "MIT-MAGIC-COOKIE-1";

std::string hostName() {
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  return host;
}

}  // namespace

// For each authority file, the probe's setup request is the one Xlib sends
// to the same display, byte for byte: the cookie of the first record of the
// best kind for this machine (a socket of its own, or the loopback) and the
// display's number, a wild one, one for any number, or none. Where Xlib
// would send a kind of authorisation the probe does not make, the probe
// sends no request at all: a wrong one is what ssh's forwarding says it
// rejected.
TEST(XProbe, SendsTheAuthorisationXlibSends) {
  TempDir tmp;
  FakeDisplay local(FakeDisplay::Fails), tcp(FakeDisplay::Fails, FakeDisplay::Tcp);
  const std::string host = hostName(), n = std::to_string(local.number()), nTcp = std::to_string(tcp.number());
  constexpr uint16_t kLocal = plat::detail::kXFamilyLocal, kWild = plat::detail::kXFamilyWild,
                     kInternet = plat::detail::kXFamilyInternet;
  const std::string ten{'\x0a', '\0', '\0', '\x01'};
  struct Case {
    const char* what;
    const FakeDisplay& display;
    std::vector<XAuthRecord> records;  // none: no file at all
    bool probeSends;
    size_t cutShort = 0;  // bytes taken off the file's end
  } cases[] = {
      {"no authority file", local, {}, true},
      {"the display's own cookie", local, {{kLocal, host, n, kCookie, "0123456789abcdef"}}, true},
      {"others' before it",
       local,
       {{kLocal, host, n + "0", kCookie, "other number...."},
        {kInternet, ten, n, kCookie, "other host......"},
        {kLocal, host + "x", n, kCookie, "other name......"},
        {kLocal, host, n, "SUN-DES-1", "unknown kind"},
        {kLocal, host, n, kCookie, "the display's..."},
        {kLocal, host, n, kCookie, "a second one...."}},
       true},
      {"a wild one, and one for any number", local,
       {{kWild, "", n + "1", kCookie, "wrong number...."}, {kLocal, host, "", kCookie, "any number......"}}, true},
      {"a record cut short after the cookie", local,
       {{kLocal, host, n, kCookie, "whole..........."}, {kLocal, host, n, kCookie, std::string(300, 'c')}}, true,
       100},
      {"the loopback's cookie", tcp, {{kLocal, host, nTcp, kCookie, "loopback........"}}, true},
      {"XDM-AUTHORIZATION-1 before the cookie", local,
       {{kLocal, host, n, kCookie, "the cookie......"}, {kLocal, host, n, "XDM-AUTHORIZATION-1", std::string(16, 'x')}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tmp.file(std::string(c.what) + ".auth");
    if (!c.records.empty()) {
      const std::string file = authorityFile(c.records);
      writeBytes(path, file.substr(0, file.size() - c.cutShort));
    }
    const ScopedEnv authority("XAUTHORITY", path.c_str());
    const size_t before = c.display.setups().size();
    EXPECT_EQ(plat::detail::probeXServer(c.display.name(), 5000), plat::detail::XProbe::GoOn);
    Display* opened = XOpenDisplay(c.display.name().c_str());
    ASSERT_EQ(opened, nullptr);  // Failed
    // Both connections in turn, both closed: every byte each sent is there.
    ASSERT_TRUE(c.display.allClosed(5000));
    const std::vector<std::string> setups = c.display.setups();
    ASSERT_EQ(setups.size(), before + 2);
    const std::string& probe = setups[before];
    const std::string& xlib = setups[before + 1];
    ASSERT_GE(xlib.size(), 12u);  // the head, and the authorisation where one is sent
    if (c.probeSends)
      EXPECT_EQ(probe, xlib);
    else
      EXPECT_EQ(probe, "");
  }
  // Where no XAUTHORITY is set, the file in the home directory.
  const std::string home = tmp.file("home");
  std::filesystem::create_directory(home);
  writeBytes(home + "/.Xauthority", authorityFile({{kLocal, host, n, kCookie, "from the home..."}}));
  const ScopedEnv noAuthority("XAUTHORITY", nullptr), inHome("HOME", home.c_str());
  EXPECT_EQ(plat::detail::probeXServer(local.name(), 5000), plat::detail::XProbe::GoOn);
  ASSERT_TRUE(local.allClosed(5000));
  const std::vector<std::string> setups = local.setups();
  EXPECT_NE(setups.back().find("from the home..."), std::string::npos);
}

namespace {

// A process that relays TCP connections of 127.0.0.1 to the display's own
// socket, named ssh: the X server counts its clients as remote, as it
// counts those that ssh's X11 forwarding brings, and refuses them shared
// memory. Its display name for DISPLAY; empty where it could not start.
class SshNamedRelay {
 public:
  explicit SshNamedRelay(const Xvfb& server) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(server.number());
    std::string port;
    if (startServer(server_, TALVO_PYTHON, {"ssh", SSH_NAMED_RELAY, socket}, 1, log_.file("relay.log"), &port) &&
        !port.empty())
      name_ = "127.0.0.1:" + std::to_string(std::stoi(port) - 6000);
  }

  const std::string& name() const { return name_; }

 private:
  TempDir log_;
  ChildProcess server_;
  std::string name_;
};

// What a process of the program said, its lines, and how it ended.
struct Ran {
  int status = -1;  // wait status; -1: killed after the time limit
  std::vector<std::string> lines;
};

std::vector<std::string> g_noticed;
void noticed(const char* line) { g_noticed.push_back(line); }

// Runs the body in a forked process that makes a window as a program does,
// on the display, with SDL's X11 driver: the body gets the window's SDL
// window and says lines; the notices of the layer are said as lines too.
Ran runWithWindow(const std::string& display, const std::string& dir,
                  const std::function<void(SDL_Window*, std::vector<std::string>*)>& body) {
  ChildProcess::Options options = ChildProcess::talking();
  options.env = {{"DISPLAY", display.c_str()}, {"SDL_VIDEODRIVER", "x11"}, {"WAYLAND_DISPLAY", nullptr}};
  ChildProcess process;
  const bool started = process.run(
      [&] {
        plat::test::setInstanceDir(dir.c_str());
        plat::setNoticeSink(noticed);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "XDisplayTest";
        std::vector<std::string> lines;
        HWND window = RegisterClassExA(&wc) ? CreateWindowExA(0, "XDisplayTest", "X display test",
                                                              WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr,
                                                              nullptr, nullptr)
                                            : nullptr;
        if (window) body(plat::detail::sdlWindowOf(window), &lines);
        else lines.push_back("no window");
        for (const std::string& line : g_noticed) lines.push_back("notice: " + line);
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        // Without SDL's or the sanitizer's end: what is checked is said.
        return ::write(1, text.data(), text.size()) == ssize_t(text.size()) ? 0 : 3;
      },
      options);
  Ran ran;
  if (!started) return ran;
  const std::string text = process.rest(60000);
  ran.status = process.wait(5000);
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    ran.lines.push_back(text.substr(start, end - start));
  return ran;
}

Display* displayOf(SDL_Window* sdl) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.display : nullptr;
}

// The X window of an SDL window (0: none, not on X).
::Window xWindowOf(SDL_Window* sdl) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.window : 0;
}

// A pass of the program's message loop: every message dispatched, then 10 ms.
void pass() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  SDL_Delay(10);
}

// Passes until the display shows the window at that size (or in another map
// state than viewable), then some more for what it told; 30 s at most.
bool shownAt(Display* d, ::Window own, int width, int height, std::vector<std::string>* said,
             int mapState = IsViewable) {
  for (int n = 0; n < 3000; ++n, pass()) {
    XWindowAttributes a;
    XGetWindowAttributes(d, own, &a);
    if (a.map_state == mapState && (mapState != IsViewable || (a.width == width && a.height == height))) {
      for (int more = 0; more < 10; ++more) pass();
      return true;
    }
  }
  said->push_back("not shown at " + std::to_string(width) + " x " + std::to_string(height));
  return false;
}

// The pointer put on a place of the window's client area, and what the
// display told meanwhile taken: the client area's origin.
POINT putPointerAt(HWND window, POINT place) {
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  SetCursorPos(origin.x + place.x, origin.y + place.y);
  for (int n = 0; n < 10; ++n) pass();
  return origin;
}

// runWithWindow on an Xvfb of its own (a 640 x 480 screen, and a second
// where asked), the body given the window's X display and X window too.
// False where Xvfb cannot start.
bool runOnSmallScreen(Ran* ran,
                      const std::function<void(SDL_Window*, Display*, ::Window, std::vector<std::string>*)>& body,
                      const std::string& second = "") {
  Xvfb server("640x480x24", second);
  if (!server.started()) return false;
  if (server.name().empty()) {
    ran->lines = {"Xvfb gave no display number"};
    return true;
  }
  TempDir dir;
  *ran = runWithWindow(server.name(), dir.path.string(), [&](SDL_Window* sdl, std::vector<std::string>* said) {
    Display* d = displayOf(sdl);
    const ::Window own = xWindowOf(sdl);
    if (!d || !own) return said->push_back("not on X");
    body(sdl, d, own, said);
  });
  return true;
}

// The window's display mode of 320 x 240 set, exclusive (its window then
// covers the screen): its DirectDraw, or null with why said.
IDirectDraw7* inDisplayMode(SDL_Window* sdl, std::vector<std::string>* said) {
  IDirectDraw7* dd = nullptr;
  const HWND window = plat::detail::windowOfSdlId(SDL_GetWindowID(sdl));
  if (DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr) != DD_OK ||
      dd->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE) != DD_OK ||
      dd->SetDisplayMode(320, 240, 16, 0, 0) != DD_OK) {
    said->push_back("no display mode");
    return nullptr;
  }
  return dd;
}

size_t countWith(const std::vector<std::string>& lines, const std::string& part) {
  size_t n = 0;
  for (const std::string& line : lines) n += line.find(part) != std::string::npos;
  return n;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

// Requests the X server refuses on the program's display, one-way or
// waited for, each kind more than once: the program goes on (Xlib's own
// handler would end it with status 1), each kind said once, with the
// request's name, and a call that waited for its reply returns its failure.
TEST(XProtocolErrors, AreSaidOnceEachAndTheProgramGoesOn) {
  Xvfb server;
  if (!server.started()) GTEST_SKIP() << "Xvfb cannot be started";
  ASSERT_FALSE(server.name().empty()) << "Xvfb gave no display number";
  TempDir dir;
  const Ran ran = runWithWindow(server.name(), dir.path.string(), [](SDL_Window* sdl, std::vector<std::string>* said) {
    Display* d = displayOf(sdl);
    if (!d) return said->push_back("not on X");
    constexpr XID kNone = 0x3ffffff;  // no resource of the program's
    for (int i = 0; i < 2; ++i) {
      XFreePixmap(d, kNone);
      XFreeColormap(d, kNone);
    }
    XSync(d, False);
    ::Window root;
    int x, y;
    unsigned w, h, border, depth;
    for (int i = 0; i < 2; ++i)
      said->push_back("geometry " + std::to_string(XGetGeometry(d, kNone, &root, &x, &y, &w, &h, &border, &depth)));
    said->push_back("went on");
  });
  ASSERT_TRUE(WIFEXITED(ran.status)) << joined(ran.lines);
  EXPECT_EQ(WEXITSTATUS(ran.status), 0) << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, "went on"), 1u) << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, "geometry 0"), 2u) << joined(ran.lines);
  for (const char* request : {"request 54 (X_FreePixmap", "request 79 (X_FreeColormap", "request 14 (X_GetGeometry"})
    EXPECT_EQ(countWith(ran.lines, request), 1u) << request << "\n" << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, "notice: X error: the display \"" + server.name() + "\" refused request"), 3u)
      << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, "The program goes on without it."), 3u) << joined(ran.lines);
}

// A window on a display whose server refuses shared memory to the program
// (MIT-SHM's attach answered BadRequest, as through ssh's X11 forwarding):
// its picture reaches the display without it, and that is said once; no
// protocol error is left over.
TEST(XSharedMemory, ARefusalGivesThePicturesWithoutIt) {
  Xvfb server;
  if (!server.started()) GTEST_SKIP() << "Xvfb cannot be started";
  ASSERT_FALSE(server.name().empty()) << "Xvfb gave no display number";
  SshNamedRelay relay(server);
  ASSERT_FALSE(relay.name().empty()) << "the relay did not start";
  TempDir dir;
  const Ran ran = runWithWindow(relay.name(), dir.path.string(), [](SDL_Window* sdl, std::vector<std::string>* said) {
    Display* d = displayOf(sdl);
    SDL_Surface* ws = SDL_GetWindowSurface(sdl);
    if (!d || !ws) return said->push_back("no surface");
    SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 0xff, 0x40, 0x10));
    SDL_UpdateWindowSurface(sdl);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_GetWindowWMInfo(sdl, &info);
    XImage* image = XGetImage(d, info.info.x11.window, 5, 5, 1, 1, AllPlanes, ZPixmap);
    if (!image) return said->push_back("no image");
    char pel[16];
    std::snprintf(pel, sizeof pel, "pel %06lx", XGetPixel(image, 0, 0) & 0xffffff);
    XDestroyImage(image);
    said->push_back(pel);
  });
  ASSERT_TRUE(WIFEXITED(ran.status)) << joined(ran.lines);
  EXPECT_EQ(WEXITSTATUS(ran.status), 0) << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, "pel ff4010"), 1u) << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, "notice: The display \"" + relay.name() + "\" refuses shared memory"), 1u)
      << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, "X error"), 0u) << joined(ran.lines);
}

// A window covering a display mode's screen on an X server without a window
// manager (the program puts it over the screen itself). While nothing
// changes, its message loop's passes send the display no request of their
// own (SDL resets the screen saver every 30 s: one at most); resized under
// it (as another client may), it is put over the screen again once the
// display has told of it, and shown at that size.
TEST(XFullScreen, FollowsTheDisplaysEventsAndAsksNothingAtRest) {
  const auto body = [](SDL_Window* sdl, Display* d, ::Window own, std::vector<std::string>* said) {
    if (!inDisplayMode(sdl, said)) return;
    const auto size = [&] {
      XWindowAttributes a;
      XGetWindowAttributes(d, own, &a);
      return std::to_string(a.width) + " x " + std::to_string(a.height);
    };
    // Passes until the window covers the screen, shown so; 30 s at most.
    const auto covered = [&] {
      int w = 0, h = 0;
      for (int n = 0; n < 3000; ++n, pass()) {
        plat::detail::shownSize(sdl, &w, &h);
        if (size() == "640 x 480" && w == 640 && h == 480) return true;
      }
      said->push_back("left at " + size() + ", shown at " + std::to_string(w) + " x " + std::to_string(h));
      return false;
    };
    if (!covered()) return;
    for (int n = 0; n < 10; ++n) pass();  // what putting it there told
    const unsigned long before = XNextRequest(d);
    for (int n = 0; n < 50; ++n) pass();
    if (XNextRequest(d) - before <= 1) said->push_back("no request at rest");
    else said->push_back("requests at rest: " + std::to_string(XNextRequest(d) - before));
    XResizeWindow(d, own, 200, 100);
    XSync(d, False);
    if (covered()) said->push_back("covers the screen again");
  };
  Ran ran;
  if (!runOnSmallScreen(&ran, body)) GTEST_SKIP() << "Xvfb cannot be started";
  ASSERT_TRUE(WIFEXITED(ran.status)) << joined(ran.lines);
  EXPECT_EQ(WEXITSTATUS(ran.status), 0) << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, "no request at rest"), 1u) << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, "covers the screen again"), 1u) << joined(ran.lines);
}

// The same window on a server of two screens, resized under it while the
// user has taken the pointer to the other screen: shown at its new size,
// the pointer left there.
TEST(XFullScreen, AResizeLeavesThePointerOnTheOtherScreen) {
  const auto body = [](SDL_Window* sdl, Display* d, ::Window own, std::vector<std::string>* said) {
    if (!inDisplayMode(sdl, said)) return;
    // Passes until the window is shown at that size, and some more for what
    // the display told; 30 s at most.
    const auto shownAt = [&](int width, int height) {
      int w = 0, h = 0;
      for (int n = 0; n < 3000; ++n, pass()) {
        plat::detail::shownSize(sdl, &w, &h);
        if (w == width && h == height) {
          for (int more = 0; more < 10; ++more) pass();
          return true;
        }
      }
      said->push_back("shown at " + std::to_string(w) + " x " + std::to_string(h));
      return false;
    };
    if (!shownAt(640, 480)) return;
    XWarpPointer(d, None, RootWindow(d, 1), 0, 0, 0, 0, 100, 50);
    XResizeWindow(d, own, 200, 100);
    XSync(d, False);
    if (!shownAt(200, 100)) return;
    ::Window root, child;
    int x = 0, y = 0, wx, wy;
    unsigned mask;
    const bool there = XQueryPointer(d, RootWindow(d, 1), &root, &child, &x, &y, &wx, &wy, &mask);
    said->push_back(there && x == 100 && y == 50 ? "left on the other screen"
                                                 : "the pointer taken to " + std::to_string(x) + ", " +
                                                       std::to_string(y) + (there ? "" : " of the window's screen"));
  };
  Ran ran;
  if (!runOnSmallScreen(&ran, body, "320x240x24")) GTEST_SKIP() << "Xvfb cannot be started";
  ASSERT_TRUE(WIFEXITED(ran.status)) << joined(ran.lines);
  EXPECT_EQ(WEXITSTATUS(ran.status), 0) << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, "left on the other screen"), 1u) << joined(ran.lines);
}

// A window fitted to a screen that cannot hold it (a client area of 800 x 600
// on 640 x 480, no window manager), the pointer put on a place of the client
// area and left there. Each change of the window's size and state the
// display tells of keeps that place, as the program reads the pointer, and
// the pointer on the pel that shows it at the window's scale: resized by
// another client, unmapped (as a window manager minimises it: SDL takes it
// for minimised) and mapped again, moved and resized at once (also as the
// program reads the pointer before it pumps), and the work area made smaller
// (as a screen's new size is told, with a resize), where the window is fitted
// to it anew.
TEST(XFittedWindow, ThePointerKeepsItsPlaceInTheClientArea) {
  const auto body = [](SDL_Window* sdl, Display* d, ::Window own, std::vector<std::string>* said) {
    const ::Window root = DefaultRootWindow(d);
    const HWND window = plat::detail::windowOfSdlId(SDL_GetWindowID(sdl));
    const POINT place{400, 300};  // in the client area of 800 x 600
    const auto shown = [&](int width, int height, int mapState = IsViewable) {
      return shownAt(d, own, width, height, said, mapState);
    };
    // The place as the program reads it, and the pointer on the display
    // (not looked at for a window at 0 x 0: the change is not followed yet).
    const auto kept = [&](const std::string& what, int width, int height) {
      POINT origin{0, 0}, cursor;
      ClientToScreen(window, &origin);
      GetCursorPos(&cursor);
      ::Window r, child;
      int x = 0, y = 0, wx, wy;
      unsigned mask;
      XQueryPointer(d, root, &r, &child, &x, &y, &wx, &wy, &mask);
      int cx, cy;
      XTranslateCoordinates(d, own, root, 0, 0, &cx, &cy, &child);
      const bool read = cursor.x - origin.x == place.x && cursor.y - origin.y == place.y;
      const bool on = width == 0 || (std::abs(x - cx - place.x * width / 800) <= 1 &&
                                     std::abs(y - cy - place.y * height / 600) <= 1);
      said->push_back(what + (read && on ? ": kept" : "") + ": read " + std::to_string(cursor.x - origin.x) + ", " +
                      std::to_string(cursor.y - origin.y) + ", the pointer at " + std::to_string(x - cx) + ", " +
                      std::to_string(y - cy) + " of the window");
    };
    SetWindowPos(window, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!shown(640, 480)) return;
    putPointerAt(window, place);
    kept("fitted", 640, 480);
    for (const auto& [width, height] : {std::pair{560, 420}, std::pair{420, 315}}) {
      XResizeWindow(d, own, unsigned(width), unsigned(height));
      XSync(d, False);
      if (!shown(width, height)) return;
      kept("resized to " + std::to_string(width) + " x " + std::to_string(height), width, height);
    }
    XUnmapWindow(d, own);
    XSync(d, False);
    if (!shown(0, 0, IsUnmapped)) return;
    kept(IsIconic(window) ? "minimised" : "unmapped, not minimised", 420, 315);
    XMapWindow(d, own);
    XSync(d, False);
    if (!shown(420, 315)) return;
    kept("mapped again", 420, 315);
    // Moved and resized at once, and read before a pump has followed it (the
    // program busy elsewhere for longer than a pump's follow of the window's
    // place lasts): read as before the change, then kept.
    XMoveResizeWindow(d, own, 100, 60, 480, 360);
    XSync(d, False);
    SDL_Delay(200);
    kept("moved and resized, not followed yet", 0, 0);
    if (!shown(480, 360)) return;
    kept("moved and resized", 480, 360);
    // The work area of a window manager's, told with a resize.
    const long work[4] = {0, 0, 400, 300};
    XChangeProperty(d, root, XInternAtom(d, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(work), 4);
    XResizeWindow(d, own, 600, 450);
    XSync(d, False);
    if (!shown(400, 300)) return;
    kept("fitted to a smaller work area", 400, 300);
  };
  Ran ran;
  if (!runOnSmallScreen(&ran, body)) GTEST_SKIP() << "Xvfb cannot be started";
  ASSERT_TRUE(WIFEXITED(ran.status)) << joined(ran.lines);
  EXPECT_EQ(WEXITSTATUS(ran.status), 0) << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, ": kept"), 8u) << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, "minimised: kept"), 1u) << joined(ran.lines);
}

// A window the screen holds (400 x 300 on 640 x 480, no window manager), the
// pointer put on a place of its client area. Another client changes the
// window, and the place reads exactly as it was put after each change,
// the pointer on the pel that shows it: moved; made smaller (the client
// area then scaled into it); resized 25 times more; resized while the
// pointer wiggles (moved and moved back by the same, around the resize, as
// a hand at rest does); and resized while a window of the other client's
// lies over the pointer: that pointer is left where it is.
TEST(XWindowPointer, KeepsItsPlaceThroughChangesAndIsTakenFromNoOtherWindow) {
  const auto body = [](SDL_Window* sdl, Display* d, ::Window own, std::vector<std::string>* said) {
    Display* other = XOpenDisplay(DisplayString(d));
    if (!other) return said->push_back("no second connection");
    const ::Window root = DefaultRootWindow(d);
    const HWND window = plat::detail::windowOfSdlId(SDL_GetWindowID(sdl));
    const POINT place{123, 77};
    const auto shown = [&](int width, int height) { return shownAt(d, own, width, height, said); };
    const auto pointerAt = [&] {
      ::Window r, child;
      int x = 0, y = 0, wx, wy;
      unsigned mask;
      XQueryPointer(d, root, &r, &child, &x, &y, &wx, &wy, &mask);
      return POINT{x, y};
    };
    // The place as the program reads it, and where the pointer is on the
    // window at its scale (scaled: the first pel showing the place, or the
    // one before).
    const auto kept = [&](const std::string& what) {
      POINT origin{0, 0}, cursor;
      ClientToScreen(window, &origin);
      GetCursorPos(&cursor);
      XWindowAttributes a;
      XGetWindowAttributes(d, own, &a);
      int cx, cy;
      ::Window child;
      XTranslateCoordinates(d, own, root, 0, 0, &cx, &cy, &child);
      const POINT at = pointerAt();
      const SDL_Rect p = a.width >= 400 && a.height >= 300 ? SDL_Rect{0, 0, 400, 300}
                                                           : plat::detail::scaledPicture(400, 300, a.width, a.height);
      const int ex = p.x + int((int64_t(place.x) * p.w + 399) / 400), ey = p.y + int((int64_t(place.y) * p.h + 299) / 300);
      const bool read = cursor.x - origin.x == place.x && cursor.y - origin.y == place.y;
      const bool on = std::abs(at.x - cx - ex) <= 1 && std::abs(at.y - cy - ey) <= 1;
      said->push_back(what + (read && on ? ": kept" : "") + ": read " + std::to_string(cursor.x - origin.x) + ", " +
                      std::to_string(cursor.y - origin.y) + ", the pointer at " + std::to_string(at.x - cx) + ", " +
                      std::to_string(at.y - cy) + " of the window shown at " + std::to_string(a.width) + " x " +
                      std::to_string(a.height));
    };
    const auto resize = [&](int width, int height) {
      XResizeWindow(other, own, unsigned(width), unsigned(height));
      XSync(other, False);
      return shown(width, height);
    };
    SetWindowPos(window, nullptr, 20, 10, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!shown(400, 300)) return;
    const POINT origin = putPointerAt(window, place);
    kept("put");
    XMoveWindow(other, own, origin.x + 30, origin.y + 20);
    XSync(other, False);
    for (int n = 0; n < 30; ++n) pass();
    kept("moved by another client");
    if (!resize(250, 150)) return;
    kept("made smaller by another client");
    for (int n = 0; n < 25; ++n)
      if (!resize(150 + 11 * n, 100 + (37 * n) % 180)) return;
    kept("resized 25 times");
    XWarpPointer(other, None, None, 0, 0, 0, 0, 2, 1);
    XResizeWindow(other, own, 320, 240);
    XWarpPointer(other, None, None, 0, 0, 0, 0, -2, -1);
    XSync(other, False);
    if (!shown(320, 240)) return;
    kept("resized while the pointer wiggled");
    // Another client's window over the pointer, then a change of the game's.
    const POINT before = pointerAt();
    XSetWindowAttributes over{};
    over.override_redirect = True;
    const ::Window cover = XCreateWindow(other, root, before.x - 20, before.y - 20, 40, 40, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect, &over);
    XMapRaised(other, cover);
    XSync(other, False);
    if (!resize(360, 270)) return;
    const POINT after = pointerAt();
    said->push_back(after.x == before.x && after.y == before.y
                        ? "left over the other window"
                        : "taken from the other window to " + std::to_string(after.x) + ", " + std::to_string(after.y));
    XCloseDisplay(other);
  };
  Ran ran;
  if (!runOnSmallScreen(&ran, body)) GTEST_SKIP() << "Xvfb cannot be started";
  ASSERT_TRUE(WIFEXITED(ran.status)) << joined(ran.lines);
  EXPECT_EQ(WEXITSTATUS(ran.status), 0) << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, ": kept"), 5u) << joined(ran.lines);
  EXPECT_EQ(countWith(ran.lines, "left over the other window"), 1u) << joined(ran.lines);
}

// The pointer's moves as the X Input extension tells them, whose data SDL
// frees once it has handed each event on: each is found again by its
// cookie as the pump takes it, also a move behind one that was not kept (a
// touch screen's move made for the pointer comes again as its own).
TEST(XPointerMoves, EachIsFoundByItsCookieBehindOneNotKept) {
  const auto body = [](SDL_Window* sdl, Display* d, ::Window own, std::vector<std::string>* said) {
    int opcode, event, error;
    if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error)) return said->push_back("no X Input");
    plat::x11::watchSizes(sdl);
    SDL_FlushEvent(SDL_SYSWMEVENT);
    struct Move {
      unsigned cookie;
      int flags, x;
    };
    const Move moves[] = {{40, 0, 11}, {41, XIPointerEmulated, 12}, {42, 0, 13}, {43, 0, 14}};
    const auto eventOf = [&](const Move& m, SDL_SysWMmsg* msg, XIDeviceEvent* data) {
      *data = XIDeviceEvent{};
      data->evtype = XI_Motion;
      data->flags = m.flags;
      data->event = own;
      data->root_x = data->event_x = m.x;
      data->root_y = data->event_y = 7;
      data->serial = m.cookie;
      *msg = SDL_SysWMmsg{};
      msg->subsystem = SDL_SYSWM_X11;
      XGenericEventCookie& c = msg->msg.x11.event.xcookie;
      c.type = GenericEvent;
      c.extension = opcode;
      c.evtype = XI_Motion;
      c.cookie = m.cookie;
      c.data = data;
      SDL_Event e{};
      e.type = SDL_SYSWMEVENT;
      e.syswm.msg = msg;
      return e;
    };
    // Handed on as SDL takes them from the display; the pump takes them
    // from the queue afterwards.
    for (const Move& m : moves) {
      SDL_SysWMmsg msg;
      XIDeviceEvent data;
      SDL_Event e = eventOf(m, &msg, &data);
      SDL_PushEvent(&e);
    }
    SDL_FlushEvent(SDL_SYSWMEVENT);
    for (const Move& m : moves) {
      SDL_SysWMmsg msg;
      XIDeviceEvent data;
      const SDL_Event e = eventOf(m, &msg, &data);
      msg.msg.x11.event.xcookie.data = nullptr;  // freed by now
      plat::x11::PointerEvent p;
      said->push_back(std::to_string(m.cookie) + ": " +
                      (plat::x11::pointerEventOf(e, &p) ? "at " + std::to_string(p.rootX) : std::string("none")));
    }
  };
  Ran ran;
  if (!runOnSmallScreen(&ran, body)) GTEST_SKIP() << "Xvfb cannot be started";
  ASSERT_TRUE(WIFEXITED(ran.status)) << joined(ran.lines);
  EXPECT_EQ(WEXITSTATUS(ran.status), 0) << joined(ran.lines);
  for (const char* line : {"40: at 11", "41: none", "42: at 13", "43: at 14"})
    EXPECT_EQ(countWith(ran.lines, line), 1u) << line << "\n" << joined(ran.lines);
}

// A window's frame asked before the window is shown (as the program fits a
// window to the screen): a window manager that names itself (openbox) is
// asked once what the frame will be, and the window has it; one that takes
// the root's requests without naming itself (twm) is not asked, as it would
// never answer, and nothing is told (the program goes by its own guess)
// until it has put the window in its frame, whose place then tells.
TEST(XWindowFrame, IsAskedOnlyOfAWindowManagerThatNamesItself) {
  for (const char* manager : {"openbox", "twm"}) {
    SCOPED_TRACE(manager);
    Xvfb server("640x480x24");
    if (!server.started()) GTEST_SKIP() << "Xvfb cannot be started";
    ASSERT_FALSE(server.name().empty()) << "Xvfb gave no display number";
    const std::unique_ptr<Display, int (*)(Display*)> d(XOpenDisplay(server.name().c_str()), XCloseDisplay);
    ASSERT_NE(d, nullptr);
    const ::Window root = DefaultRootWindow(d.get());
    XSelectInput(d.get(), root, SubstructureNotifyMask);
    const TempDir home;
    ChildProcess wm;
    ChildProcess::Options options;
    options.output = 2;  // twm's warnings on its standard output
    // Its own settings, and no session to join.
    options.env = {{"DISPLAY", server.name().c_str()},
                   {"HOME", home.path.c_str()},
                   {"XDG_CONFIG_HOME", home.path.c_str()},
                   {"SESSION_MANAGER", nullptr}};
    ASSERT_TRUE(wm.start({manager}, options));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto managed = [&] {
      XWindowAttributes a;
      return XGetWindowAttributes(d.get(), root, &a) && (a.all_event_masks & SubstructureRedirectMask);
    };
    while (!managed() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(managed()) << manager << " did not manage the display within 20 s";
    const bool named = std::string(manager) == "openbox";
    if (named) {
      ASSERT_TRUE(answersFrameRequests(d.get(), deadline)) << manager << " answered no request within 20 s";
    }
    TempDir dir;
    const Ran ran = runWithWindow(server.name(), dir.path.string(), [](SDL_Window*, std::vector<std::string>* said) {
      const auto frame = [&](SDL_Window* w, bool ask) {
        int left = 0, right = 0, top = 0, bottom = 0;
        if (!plat::x11::frameExtents(w, ask, &left, &right, &top, &bottom)) return std::string("not told");
        return "told " + std::to_string(left) + " " + std::to_string(right) + " " + std::to_string(top) + " " +
               std::to_string(bottom);
      };
      SDL_Window* w = SDL_CreateWindow("Frame", 100, 100, 200, 100, SDL_WINDOW_HIDDEN);
      if (!w) return said->push_back("no window");
      said->push_back("window " + std::to_string(xWindowOf(w)));
      said->push_back("hidden: " + frame(w, true));
      SDL_ShowWindow(w);
      plat::x11::awaitPlace(w, plat::x11::Change::Shown, 0, 0, 0, 0);
      said->push_back("shown: " + frame(w, false));
      SDL_DestroyWindow(w);
    });
    ASSERT_TRUE(WIFEXITED(ran.status)) << joined(ran.lines);
    EXPECT_EQ(WEXITSTATUS(ran.status), 0) << joined(ran.lines);
    std::string window, hidden, shown;
    for (const std::string& line : ran.lines) {
      for (auto [start, value] : {std::pair{"window ", &window}, {"hidden: ", &hidden}, {"shown: ", &shown}})
        if (line.rfind(start, 0) == 0) *value = line.substr(std::strlen(start));
    }
    ASSERT_FALSE(window.empty()) << joined(ran.lines);
    EXPECT_EQ(frameRequestsFor(d.get(), std::stoul(window)), named ? 1 : 0);
    // A title bar above the window either way.
    int left = 0, right = 0, top = 0, bottom = 0;
    ASSERT_EQ(std::sscanf(shown.c_str(), "told %d %d %d %d", &left, &right, &top, &bottom), 4) << shown;
    EXPECT_GT(top, 0);
    EXPECT_EQ(hidden, named ? "told " + std::to_string(left) + " " + std::to_string(right) + " " + std::to_string(top) +
                                  " " + std::to_string(bottom)
                            : "not told");
    wm.stop();
  }
}

// The program's connection cut under its window, as the X server cuts it when
// it ends or kills the client: the loss is said. With libX11's exit handler
// the X call that met the loss returns its failure and the program goes on
// to its own way out; with a libX11 that has none (before 1.7, stood in for
// by hiding it from the lookup) the program ends inside that call with
// status 1, as Xlib ends it, instead of failing to start.
TEST(XDisplayLoss, EndsTheProgramWithOrWithoutLibX11sExitHandler) {
  Xvfb server;
  if (!server.started()) GTEST_SKIP() << "Xvfb cannot be started";
  ASSERT_FALSE(server.name().empty()) << "Xvfb gave no display number";
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "without XSetIOErrorExitHandler" : "with XSetIOErrorExitHandler");
    TempDir dir;
    const std::string errors = dir.file("stderr");
    plat::test::hideXIOErrorExitHandler(hidden);
    const Ran ran = runWithWindow(server.name(), dir.path.string(), [&](SDL_Window* sdl, std::vector<std::string>* said) {
      Display* d = displayOf(sdl);
      if (!d) return said->push_back("not on X");
      const int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (file < 0 || dup2(file, 2) < 0) return said->push_back("no stderr file");
      shutdown(ConnectionNumber(d), SHUT_RDWR);
      XSync(d, False);
      said->push_back("went on");
    });
    plat::test::hideXIOErrorExitHandler(false);
    std::string text;
    if (FILE* f = std::fopen(errors.c_str(), "r")) {
      for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
      std::fclose(f);
    }
    ASSERT_TRUE(WIFEXITED(ran.status)) << joined(ran.lines) << text;
    EXPECT_NE(text.find("The display \"" + server.name() + "\" went away"), std::string::npos) << text;
    EXPECT_EQ(WEXITSTATUS(ran.status), hidden ? 1 : 0) << joined(ran.lines) << text;
    EXPECT_EQ(countWith(ran.lines, "went on"), hidden ? 0u : 1u) << joined(ran.lines) << text;
  }
}

// The X server ends while the program's way out writes a file whose sync
// takes twice the bound on that way out (a slow disk): the program gives its
// part in the running-copy check up at once (its lock file and request
// socket go, and a start meanwhile makes its own window), is not ended
// inside the write, and ends with status 1 once the write is done, the file
// whole and nothing left beside it, its last line saying that the file was
// written. A write that fails (no directory to write in) says so last.
TEST(XDisplayLoss, AWriteUnderWayIsWaitedForAndItsEndSaid) {
  const struct {
    const char* what;
    const char* file;
    const char* syncMs;
    bool slow;
    std::string last;  // the end of the last line said
  } cases[] = {
      {"a slow write", "saved.cfg", "3000", true, "saved.cfg' was written whole on the program's way out."},
      {"a write refused", "gone/saved.cfg", "0", false,
       "saved.cfg' could not be written on the program's way out, and is as it was: No such file or directory."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Xvfb server;
    if (!server.started()) GTEST_SKIP() << "Xvfb cannot be started";
    ASSERT_FALSE(server.name().empty()) << "Xvfb gave no display number";
    TempDir tmp, saves;
    const std::string saved = saves.file(c.file);
    peer_test::PeerProcess peer;
    ASSERT_TRUE(peer.start(tmp.path.string(), "LossClass", "Loss", "slowsave",
                           {{"DISPLAY", server.name().c_str()}, {"SDL_VIDEODRIVER", "x11"}, {"WAYLAND_DISPLAY", nullptr},
                            {"PEER_SAVE", saved.c_str()}, {"PEER_SYNC_MS", c.syncMs}}));
    ASSERT_EQ(peer.line(30000), "ready") << peer.errors();
    const auto held = [&] {
      size_t n = 0;
      for (const auto& e : std::filesystem::directory_iterator(tmp.path)) {
        const std::string name = e.path().filename().string();
        n += name.ends_with(".lock") || name.ends_with(".sock");
      }
      return n;
    };
    EXPECT_EQ(held(), 2u);  // its window's lock file and its request socket
    server.stop();
    EXPECT_EQ(peer.line(10000), "ending") << peer.errors();
    EXPECT_EQ(held(), 0u);
    {
      peer_test::PeerProcess next;
      ASSERT_TRUE(next.start(tmp.path.string(), "LossClass", "Loss", nullptr, {{"SDL_VIDEODRIVER", "dummy"}}));
      EXPECT_EQ(next.line(), "ready") << next.errors();
    }
    const int status = peer.wait(int(plat::x11::kWriteWithinMs));
    const std::string errors = peer.errors();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << errors;
    if (c.slow) {
      EXPECT_EQ(readBytes(saved), "saved\n");
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saves.path), std::filesystem::directory_iterator()),
                1);
    }
    EXPECT_NE(errors.find("went away"), std::string::npos) << errors;
    std::string last;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) last = line;
    // A refused write ends at once; a machine so busy that the way out has
    // not begun it 1.5 s after the loss ends the program before it.
    const bool before = !c.slow && errors.find(c.last) == std::string::npos &&
                        last.ends_with("ms of its display's loss: it ends now.");
    EXPECT_TRUE(last.ends_with(c.last) || before) << errors;
  }
}
