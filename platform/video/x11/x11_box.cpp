// The message box on an X display (see x11_box.h): a window of its own
// connection, drawn with Xlib's core fonts, in a process of its own as SDL's
// X11 box is, so that the program's connection and its events stay as they
// are while the box is up.
#include "platform/video/x11/x11_box.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/video/detail.h"
#include "platform/video/x11/x11_frame.h"
#include "platform/video/x11/x11_properties.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the others
// declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace plat::x11 {
namespace {

using plat::detail::BoxKey;
using plat::detail::MessageBoxLayout;

// What the box's process answers where it showed no box.
constexpr int kNotShown = -2;

// The box's measures in pels: the margin round its text and buttons, the
// gap between them, the space between two buttons, a button's least width
// and the room round its label.
constexpr int kMargin = 12, kGap = 14, kSpacing = 8, kLeastButton = 75, kLabelRoom = 12;

// The fonts of the player's language at 12 points, whichever family the
// server has; else the font every X server has by that name.
constexpr const char* kFonts[] = {"-*-*-medium-r-normal--*-120-*-*-*-*-*-*", "fixed"};

struct Colours {
  unsigned long background, text, face, pressed, border, focus;
};

// The box as it is drawn: its lines of text and its buttons' places.
struct Drawn {
  std::vector<std::string> lines;
  int width = 0, height = 0, lineHeight = 0, ascent = 0;
  XRectangle buttons[3]{};
};

int textWidth(XFontSet fonts, const std::string& text) {
  XRectangle ink, logical;
  Xutf8TextExtents(fonts, text.data(), int(text.size()), &ink, &logical);
  return logical.width;
}

// The box laid out within the area: no higher than it, its text cut to the
// lines that leave room for its buttons (cutBoxText), and no wider than it
// (a longer line is cut at the box's edge), but for its row of buttons.
Drawn measure(XFontSet fonts, const char* text, const MessageBoxLayout& layout, const BoxArea& within) {
  Drawn d;
  const XFontSetExtents* extents = XExtentsOfFontSet(fonts);
  d.lineHeight = std::max<int>(extents->max_logical_extent.height, 1);
  d.ascent = -extents->max_logical_extent.y;
  const int buttonHigh = d.lineHeight + 10;
  const int textHigh = within.h - (kMargin + kGap + buttonHigh + kMargin);
  const std::string shown = plat::detail::cutBoxText(text, size_t(std::max(textHigh / d.lineHeight, 1)));
  for (const char* at = shown.c_str();;) {
    const char* end = std::strchr(at, '\n');
    std::string line(at, end ? size_t(end - at) : std::strlen(at));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    d.lines.push_back(line);
    if (!end) break;
    at = end + 1;
  }
  int textWide = 0;
  for (const std::string& line : d.lines) textWide = std::max(textWide, textWidth(fonts, line));
  int row = 0;
  int wide[3] = {};
  for (int i = 0; i < layout.count; ++i) {
    wide[i] = std::max(kLeastButton, textWidth(fonts, layout.buttons[i].text) + 2 * kLabelRoom);
    row += wide[i] + (i ? kSpacing : 0);
  }
  d.width = std::min(std::max(textWide, row), std::max(within.w - 2 * kMargin, row)) + 2 * kMargin;
  d.height = kMargin + int(d.lines.size()) * d.lineHeight + kGap + buttonHigh + kMargin;
  // The buttons in a row, centred at the bottom, in the layout's order.
  int x = (d.width - row) / 2;
  for (int i = 0; i < layout.count; ++i) {
    d.buttons[i] = {short(x), short(d.height - kMargin - buttonHigh), (unsigned short)(wide[i]),
                    (unsigned short)(buttonHigh)};
    x += wide[i] + kSpacing;
  }
  return d;
}

// The frame a window manager will put round the box's window, in pels (each
// side kMostFrame at most): none where no window manager runs (no client
// takes the requests to place the root's windows); what one that names
// itself says when asked (askFrame); else kGuessedFrame, as for one that
// names none (twm), which is not asked: it would never answer.
struct Frame {
  int left, right, top, bottom;
};
constexpr Frame kGuessedFrame{4, 4, 32, 4};  // a title bar and thin borders
constexpr long kMostFrame = 256;

Frame frameOf(Display* display, ::Window window) {
  if (!windowsPlaced(display, DefaultRootWindow(display))) return {};
  long f[4];
  if (!askFrame(display, window, f)) return kGuessedFrame;
  for (long& side : f) side = std::clamp(side, 0L, kMostFrame);
  return {int(f[0]), int(f[1]), int(f[2]), int(f[3])};
}

unsigned long colour(Display* display, unsigned rgb) {
  XColor c{};
  c.red = uint16_t((rgb >> 16 & 0xFF) * 0x101);
  c.green = uint16_t((rgb >> 8 & 0xFF) * 0x101);
  c.blue = uint16_t((rgb & 0xFF) * 0x101);
  c.flags = DoRed | DoGreen | DoBlue;
  const int screen = DefaultScreen(display);
  return XAllocColor(display, DefaultColormap(display, screen), &c) ? c.pixel : BlackPixel(display, screen);
}

void draw(Display* display, ::Window window, GC gc, XFontSet fonts, const Colours& colours, const Drawn& d,
          const MessageBoxLayout& layout, int focus, int pressed) {
  XSetLineAttributes(display, gc, 1, LineSolid, CapButt, JoinMiter);
  XSetForeground(display, gc, colours.background);
  XFillRectangle(display, window, gc, 0, 0, unsigned(d.width), unsigned(d.height));
  XSetForeground(display, gc, colours.text);
  for (size_t i = 0; i < d.lines.size(); ++i)
    Xutf8DrawString(display, window, fonts, gc, kMargin, kMargin + int(i) * d.lineHeight + d.ascent,
                    d.lines[i].data(), int(d.lines[i].size()));
  for (int i = 0; i < layout.count; ++i) {
    const XRectangle& b = d.buttons[i];
    XSetForeground(display, gc, i == pressed ? colours.pressed : colours.face);
    XFillRectangle(display, window, gc, b.x, b.y, b.width, b.height);
    // The focused button: a border of two pels in the focus colour, and a
    // dotted rectangle inside it.
    XSetForeground(display, gc, i == focus ? colours.focus : colours.border);
    XDrawRectangle(display, window, gc, b.x, b.y, b.width - 1u, b.height - 1u);
    if (i == focus) {
      XDrawRectangle(display, window, gc, b.x + 1, b.y + 1, b.width - 3u, b.height - 3u);
      XSetForeground(display, gc, colours.text);
      XSetLineAttributes(display, gc, 1, LineOnOffDash, CapButt, JoinMiter);
      XDrawRectangle(display, window, gc, b.x + 4, b.y + 4, b.width - 9u, b.height - 9u);
      XSetLineAttributes(display, gc, 1, LineSolid, CapButt, JoinMiter);
    }
    const std::string label = layout.buttons[i].text;
    XSetForeground(display, gc, colours.text);
    Xutf8DrawString(display, window, fonts, gc, b.x + (b.width - textWidth(fonts, label)) / 2,
                    b.y + (b.height - d.lineHeight) / 2 + d.ascent, label.data(), int(label.size()));
  }
  XFlush(display);
}

// The button at (x, y) of the box, or -1.
int buttonAt(const Drawn& d, const MessageBoxLayout& layout, int x, int y) {
  for (int i = 0; i < layout.count; ++i) {
    const XRectangle& b = d.buttons[i];
    if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return i;
  }
  return -1;
}

// The box's connection is the box process's own: its loss ends the box as
// a request to end does (without the program's exit work, which is the
// program's), and an error of a request it made (a focus the window manager
// took first) does not end it.
int lostInBox(Display*) {
  plat::detail::boxLostItsDisplay();
  _exit(1);
}
int passedOver(Display*, XErrorEvent*) { return 0; }

// Shows the box and waits for its answer: a button id, -1 closed without a
// button, kNotShown.
int runBox(const char* text, const char* caption, const MessageBoxLayout& layout, const BoxArea& area) {
  // The player's language's fonts and UTF-8 text, where Xlib has the
  // language.
  if (!std::setlocale(LC_ALL, "") || !XSupportsLocale()) std::setlocale(LC_ALL, "C");
  XSetIOErrorHandler(lostInBox);
  XSetErrorHandler(passedOver);
  Display* display = XOpenDisplay(nullptr);
  if (!display) return kNotShown;
  XFontSet fonts = nullptr;
  for (const char* names : kFonts) {
    char** missing = nullptr;
    int missingCount = 0;
    char* fallback = nullptr;
    if (!fonts) fonts = XCreateFontSet(display, names, &missing, &missingCount, &fallback);
    if (missing) XFreeStringList(missing);
  }
  if (!fonts) {
    XCloseDisplay(display);
    return kNotShown;
  }
  const int screen = DefaultScreen(display);
  const Colours colours{colour(display, 0xF0F0F0), colour(display, 0x000000), colour(display, 0xE1E1E1),
                        colour(display, 0xCCE4F7), colour(display, 0xADADAD), colour(display, 0x0078D7)};
  XSetWindowAttributes attributes{};
  attributes.background_pixel = colours.background;
  attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                          StructureNotifyMask;
  const ::Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, 1, 1, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  XWMHints* hints = XAllocWMHints();
  if (hints) {
    hints->flags = InputHint | StateHint;
    hints->input = True;
    hints->initial_state = NormalState;
  }
  Xutf8SetWMProperties(display, window, caption, caption, nullptr, 0, nullptr, hints, nullptr);
  XFree(hints);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(caption), int(std::strlen(caption)));
  Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom closing = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &closing, 1);
  // The box and the frame a window manager puts round it lie in the area
  // (the frame's outer corner is the place asked for).
  BoxArea on = area;
  if (on.w <= 0 || on.h <= 0) {
    const ScreenArea a = workAreaOf(display, RootWindow(display, screen), DisplayWidth(display, screen),
                                    DisplayHeight(display, screen));
    on = {a.x, a.y, a.w, a.h};
  }
  const Frame f = frameOf(display, window);
  const Drawn d =
      measure(fonts, text, layout, {on.x + f.left, on.y + f.top, on.w - f.left - f.right, on.h - f.top - f.bottom});
  const int outerW = d.width + f.left + f.right, outerH = d.height + f.top + f.bottom;
  const int x = std::max(on.x, on.x + (on.w - outerW) / 2), y = std::max(on.y, on.y + (on.h - outerH) / 3);
  XMoveResizeWindow(display, window, x, y, unsigned(d.width), unsigned(d.height));
  // Its place and its size are its own: a window manager keeps them.
  if (XSizeHints* size = XAllocSizeHints()) {
    size->flags = USPosition | PPosition | PMinSize | PMaxSize;
    size->x = x;
    size->y = y;
    size->min_width = size->max_width = d.width;
    size->min_height = size->max_height = d.height;
    XSetWMNormalHints(display, window, size);
    XFree(size);
  }
  const GC gc = XCreateGC(display, window, 0, nullptr);
  XMapRaised(display, window);

  int focus = plat::detail::boxFirstFocus(layout), pressed = -1, answer = 0;
  KeySym down = NoSymbol;  // Return, Space or Escape pressed while the box was up: its release answers
  while (answer == 0) {
    XEvent e;
    XNextEvent(display, &e);
    switch (e.type) {
      case MapNotify:
        // Up: it takes the keyboard, as a Windows box does (where a window
        // manager gives the focus on its own, it has given it already).
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        break;
      case Expose:
        if (e.xexpose.count == 0) draw(display, window, gc, fonts, colours, d, layout, focus, pressed);
        break;
      case KeyPress: {
        const KeySym key = XLookupKeysym(&e.xkey, 0);
        if (key == XK_Tab || key == XK_ISO_Left_Tab) {
          const bool back = key == XK_ISO_Left_Tab || (e.xkey.state & ShiftMask);
          plat::detail::boxKey(layout, back ? BoxKey::ShiftTab : BoxKey::Tab, &focus);
          draw(display, window, gc, fonts, colours, d, layout, focus, pressed);
        } else if (key == XK_Return || key == XK_KP_Enter || key == XK_space || key == XK_Escape) {
          down = key;
        }
        break;
      }
      case KeyRelease: {
        const KeySym key = XLookupKeysym(&e.xkey, 0);
        if (key != down) break;
        down = NoSymbol;
        if (key == XK_Return || key == XK_KP_Enter)
          answer = plat::detail::boxKey(layout, BoxKey::Return, &focus);
        else if (key == XK_space)
          answer = plat::detail::boxKey(layout, BoxKey::Space, &focus);
        else if (key == XK_Escape)
          answer = plat::detail::boxKey(layout, BoxKey::Escape, &focus);
        break;
      }
      case ButtonPress:
        if (e.xbutton.button == Button1 && (pressed = buttonAt(d, layout, e.xbutton.x, e.xbutton.y)) >= 0) {
          focus = pressed;
          draw(display, window, gc, fonts, colours, d, layout, focus, pressed);
        }
        break;
      case ButtonRelease:
        if (e.xbutton.button == Button1 && pressed >= 0) {
          const int was = pressed;
          pressed = -1;
          if (buttonAt(d, layout, e.xbutton.x, e.xbutton.y) == was)
            answer = layout.buttons[was].buttonid;
          else
            draw(display, window, gc, fonts, colours, d, layout, focus, pressed);
        }
        break;
      case ClientMessage:
        if (e.xclient.message_type == protocols && Atom(e.xclient.data.l[0]) == closing) answer = -1;
        break;
      default: break;
    }
  }
  XFreeGC(display, gc);
  XDestroyWindow(display, window);
  XFreeFontSet(display, fonts);
  XCloseDisplay(display);  // the box is gone before the answer is
  return answer;
}

}  // namespace

bool showBox(const char* text, const char* caption, const MessageBoxLayout& layout, const BoxArea& area, int* hit) {
  int ends[2];  // the answer's pipe
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
  }
  if (pid == 0) {
    ::close(ends[0]);
    const int answer = runBox(text, caption, layout, area);
    [[maybe_unused]] const ssize_t written = ::write(ends[1], &answer, sizeof answer);
    _exit(0);
  }
  ::close(ends[1]);
  int answer = kNotShown;
  size_t got = 0;
  while (got < sizeof answer) {
    const ssize_t n = ::read(ends[0], reinterpret_cast<char*>(&answer) + got, sizeof answer - got);
    if (n > 0)
      got += size_t(n);
    else if (n == 0 || errno != EINTR)
      break;
  }
  ::close(ends[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != sizeof answer || answer == kNotShown) return false;
  *hit = answer;
  return true;
}

}  // namespace plat::x11
