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
#include "support/scoped_env.h"
#include "support/shell.h"
#include "xvfb_server.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the others
// declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// A box of the test's on the server: the program's MessageBoxA on a thread
// of its own, and the box's window as the server has it.
class ShownBox {
 public:
  ShownBox(Display* display, const char* caption, UINT style) : display_(display), caption_(caption) {
    answer_ = std::async(std::launch::async, [=] { return MessageBoxA(nullptr, "A question\nof two lines", caption, style); });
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
  // The viewable top-level window with the caption as its name, or 0.
  Window named() {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes a;
      if (XFetchName(display_, children[i], &name) && name) {
        if (std::strcmp(name, caption_) == 0 && XGetWindowAttributes(display_, children[i], &a) &&
            a.map_state == IsViewable)
          found = children[i];
        XFree(name);
      }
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
