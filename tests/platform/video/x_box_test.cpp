// The message box on an X display, on an Xvfb of the test's own without a
// window manager: its keys as a Windows message box takes them, typed
// through the server as a keyboard types them (xdotool), and its buttons
// clicked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/test_api.h"
#include "platform/win32.h"
#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "xvfb_server.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the others
// declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "frame_requests.h"

namespace {

// A box of the test's on the server: the program's MessageBoxA on a thread
// of its own, and the box's window as the server has it.
class ShownBox {
 public:
  ShownBox(Display* display, const char* caption, UINT style, std::string text = "A question\nof two lines")
      : display_(display), caption_(caption) {
    answer_ = std::async(std::launch::async,
                         [=, text = std::move(text)] { return MessageBoxA(nullptr, text.c_str(), caption, style); });
  }
  ~ShownBox() {
    if (answer_.valid()) answer_.wait();
  }

  // The box's window once it is viewable and has the keyboard's focus; 0
  // where it has not within 30 s (only a hang takes that long).
  Window upWithTheFocus() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const Window box = named();
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display_, &focus, &revert);
      if (box && focus == box) return box;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
  }

  // MessageBoxA's answer; 0 where it gave none within 30 s.
  int answer() {
    if (answer_.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return 0;
    return answer_.get();
  }

 private:
  // The viewable window with the caption as its name, a top-level one or
  // one inside a window manager's frame, or 0.
  Window named(Window under = 0, int depth = 0) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, under ? under : DefaultRootWindow(display_), &root, &parent, &children, &count))
      return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes a;
      if (XFetchName(display_, children[i], &name) && name) {
        if (std::strcmp(name, caption_) == 0 && XGetWindowAttributes(display_, children[i], &a) &&
            a.map_state == IsViewable)
          found = children[i];
        XFree(name);
      }
      if (!found && depth < 3) found = named(children[i], depth + 1);
    }
    if (children) XFree(children);
    return found;
  }

  Display* display_;
  const char* caption_;
  std::future<int> answer_;
};

int xdotool(const std::string& display, const std::vector<std::string>& args) {
  std::vector<std::string> words{XDOTOOL};
  words.insert(words.end(), args.begin(), args.end());
  return std::system(("DISPLAY=" + shellQuote(display) + " " + shellCommand(words)).c_str());
}

// A text far higher than a 480-pel screen.
std::string sixtyLines() {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "Line " + std::to_string(i) + " of the text\n";
  return text;
}

class XBox : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.started()) GTEST_SKIP() << "Xvfb cannot be started";
    ASSERT_FALSE(server_.name().empty()) << "Xvfb gave no display number";
    display_ = XOpenDisplay(server_.name().c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
    plat::test::takeMessageBoxes();
  }

  Xvfb server_{"640x480x24"};
  // The box goes on the server: no driver of SDL's asked for instead.
  const ScopedEnv on_{"DISPLAY", server_.name()}, driver_{"SDL_VIDEODRIVER", nullptr};
  Display* display_ = nullptr;
};

}  // namespace

// The box comes up with the keyboard's focus on its default button, which
// Return answers with (the refused start's box: Abort); Tab and Shift+Tab
// move the focus round its buttons, Return and Space answer with the one
// that has it; Escape answers with Cancel, and does nothing where the box
// has none.
TEST_F(XBox, TabMovesTheFocusAndReturnOrSpaceAnswersWithIt) {
  const struct {
    const char* what;
    UINT style;
    std::vector<std::string> keys;
    int answer;
  } cases[] = {
      {"Return", MB_ABORTRETRYIGNORE | MB_ICONHAND | MB_SETFOREGROUND | MB_TOPMOST, {"Return"}, IDABORT},
      {"Tab, Return", MB_ABORTRETRYIGNORE, {"Tab", "Return"}, IDRETRY},
      {"Tab twice, Space", MB_ABORTRETRYIGNORE, {"Tab", "Tab", "space"}, IDIGNORE},
      {"Tab three times: round to the first", MB_ABORTRETRYIGNORE, {"Tab", "Tab", "Tab", "Return"}, IDABORT},
      {"Shift+Tab: round to the last", MB_ABORTRETRYIGNORE, {"shift+Tab", "Return"}, IDIGNORE},
      {"Tab, Shift+Tab, Space", MB_ABORTRETRYIGNORE, {"Tab", "shift+Tab", "space"}, IDABORT},
      {"Return on the second button, the default", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {"Return"}, IDRETRY},
      {"Shift+Tab from the second button", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {"shift+Tab", "Return"}, IDABORT},
      {"Escape without Cancel, then Tab, Return", MB_ABORTRETRYIGNORE, {"Escape", "Tab", "Return"}, IDRETRY},
      {"Escape", MB_OKCANCEL, {"Escape"}, IDCANCEL},
      {"Tab, Tab, Return on OK and Cancel", MB_OKCANCEL, {"Tab", "Tab", "Return"}, IDOK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShownBox box(display_, "Keys", c.style);
    ASSERT_NE(box.upWithTheFocus(), 0u);
    std::vector<std::string> args{"key", "--delay", "20"};
    args.insert(args.end(), c.keys.begin(), c.keys.end());
    EXPECT_EQ(xdotool(server_.name(), args), 0);
    EXPECT_EQ(box.answer(), c.answer);
  }
}

// A click on a button answers with it, wherever the focus is: the buttons
// lie in a row centred at the bottom of the box, at least 75 pels wide, 8
// apart, in the style's order. A press that leaves the button before its
// release answers nothing; the window manager's close answers as closed
// without a button (Cancel, or the box's harmless answer).
TEST_F(XBox, AClickOnAButtonAnswersWithIt) {
  const struct {
    const char* what;
    UINT style;
    int fromCentre;  // where the click is, across from the box's centre
    int answer;
  } cases[] = {
      {"OK", MB_OK, 0, IDOK},
      {"Cancel, beside the default", MB_OKCANCEL, 40, IDCANCEL},
      {"OK, the default", MB_OKCANCEL, -40, IDOK},
      {"Abort, not the default", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, -83, IDABORT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ShownBox box(display_, "Clicks", c.style);
    const Window window = box.upWithTheFocus();
    ASSERT_NE(window, 0u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display_, window, &a));
    const std::string x = std::to_string(a.x + a.width / 2 + c.fromCentre), y = std::to_string(a.y + a.height - 20);
    // Pressed on the button, let go beside the box: nothing; then a click.
    EXPECT_EQ(xdotool(server_.name(), {"mousemove", x, y, "mousedown", "1", "mousemove", x,
                                       std::to_string(a.y + a.height + 30), "mouseup", "1"}),
              0);
    EXPECT_EQ(xdotool(server_.name(), {"mousemove", x, y, "click", "1"}), 0);
    EXPECT_EQ(box.answer(), c.answer);
  }
  // Closed as a window manager closes it.
  for (const UINT style : {UINT(MB_OKCANCEL), UINT(MB_ABORTRETRYIGNORE)}) {
    ShownBox box(display_, "Closed", style);
    const Window window = box.upWithTheFocus();
    ASSERT_NE(window, 0u);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &e);
    XFlush(display_);
    EXPECT_EQ(box.answer(), style == MB_OKCANCEL ? IDCANCEL : IDIGNORE);
  }
}

// A text of 60 lines, far higher than the 480-pel screen: the box lies
// wholly on the screen, or in the work area a window manager's panels leave
// (_NET_WORKAREA), its buttons too, and a click on one answers.
TEST_F(XBox, ATextHigherThanTheScreenIsCutToIt) {
  const std::string text = sixtyLines();
  const struct {
    const char* what;
    UINT style;
    int fromCentre;  // where the click is, across from the box's centre
    int answer;
    long area[4];  // the work area said on the root (x, y, width, height); none where 0 wide
  } cases[] = {
      {"OK on the screen", MB_OK, 0, IDOK, {}},
      {"Cancel on the screen", MB_OKCANCEL, 40, IDCANCEL, {}},
      {"OK in the work area", MB_OK, 0, IDOK, {20, 40, 600, 400}},
  };
  const Window root = DefaultRootWindow(display_);
  const Atom workArea = XInternAtom(display_, "_NET_WORKAREA", False);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.area[2])
      XChangeProperty(display_, root, workArea, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(c.area), 4);
    else
      XDeleteProperty(display_, root, workArea);
    XSync(display_, False);
    const long x0 = c.area[0], y0 = c.area[1];
    const long x1 = c.area[2] ? x0 + c.area[2] : 640, y1 = c.area[2] ? y0 + c.area[3] : 480;
    ShownBox box(display_, "High", c.style, text);
    const Window window = box.upWithTheFocus();
    ASSERT_NE(window, 0u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(display_, window, &a));
    EXPECT_GE(a.x, x0);
    EXPECT_GE(a.y, y0);
    EXPECT_LE(a.x + a.width, x1);
    EXPECT_LE(a.y + a.height, y1);
    EXPECT_GT(a.height, (y1 - y0) * 3 / 4);  // as many lines as fit are shown
    const std::string x = std::to_string(a.x + a.width / 2 + c.fromCentre), y = std::to_string(a.y + a.height - 20);
    EXPECT_EQ(xdotool(server_.name(), {"mousemove", x, y, "click", "1"}), 0);
    EXPECT_EQ(box.answer(), c.answer);
  }
  XDeleteProperty(display_, root, workArea);
}

// Under a window manager the box's frame lies on the screen too: openbox
// names itself and is asked how large the frame will be, and the box is
// centred with the frame it says; twm takes the root's requests but names
// itself nowhere and never answers: it is not asked (the box would wait for
// nothing), and the box leaves room for a title bar and borders.
TEST_F(XBox, AHighTextLeavesRoomForAWindowManagersFrame) {
  const Window root = DefaultRootWindow(display_);
  XSelectInput(display_, root, SubstructureNotifyMask);
  auto managed = [&] {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, root, &a) && (a.all_event_masks & SubstructureRedirectMask);
  };
  for (const char* manager : {"openbox", "twm"}) {
    SCOPED_TRACE(manager);
    const TempDir home;
    ChildProcess wm;
    ChildProcess::Options options;
    options.output = 2;  // twm's warnings on its standard output
    // Its own settings, and no session to join.
    options.env = {{"HOME", home.path.c_str()}, {"XDG_CONFIG_HOME", home.path.c_str()}, {"SESSION_MANAGER", nullptr}};
    ASSERT_TRUE(wm.start({manager}, options));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!managed() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(managed()) << manager << " did not manage the display within 20 s";
    const bool named = std::string(manager) == "openbox";
    if (named) {
      ASSERT_TRUE(answersFrameRequests(display_, deadline)) << manager << " answered no request within 20 s";
      ASSERT_TRUE(plat::x11::windowManagerNamed(display_, root));
    }
    ShownBox box(display_, "High", MB_OKCANCEL, sixtyLines());
    const Window window = box.upWithTheFocus();
    ASSERT_NE(window, 0u);
    // The frame: the window's outermost ancestor below the root.
    Window frame = window, up = 0, top = 0, *children = nullptr;
    unsigned count = 0;
    while (XQueryTree(display_, frame, &top, &up, &children, &count) && up != root) {
      if (children) XFree(children);
      children = nullptr;
      frame = up;
    }
    if (children) XFree(children);
    XWindowAttributes f, a;
    ASSERT_TRUE(XGetWindowAttributes(display_, frame, &f));
    ASSERT_TRUE(XGetWindowAttributes(display_, window, &a));
    EXPECT_NE(frame, window);
    EXPECT_GE(f.x, 0);
    EXPECT_GE(f.y, 0);
    EXPECT_LE(f.x + f.width + 2 * f.border_width, 640);
    EXPECT_LE(f.y + f.height + 2 * f.border_width, 480);
    EXPECT_EQ(frameRequestsFor(display_, window), named ? 1 : 0);
    if (named) {
      // Centred across the screen, the frame's outer width as openbox said
      // it would be (the guess's borders are wider than openbox's).
      long said[4] = {};
      ASSERT_TRUE(plat::x11::frameSaid(display_, window, said));
      const int outer = a.width + int(said[0] + said[1]);
      EXPECT_EQ(f.x, (640 - outer) / 2);
    }
    int x = 0, y = 0;
    Window child = 0;
    ASSERT_TRUE(XTranslateCoordinates(display_, window, root, 0, 0, &x, &y, &child));
    EXPECT_EQ(xdotool(server_.name(), {"mousemove", std::to_string(x + a.width / 2 + 40),
                                       std::to_string(y + a.height - 20), "click", "1"}),
              0);
    EXPECT_EQ(box.answer(), IDCANCEL);
    wm.stop();
  }
}
