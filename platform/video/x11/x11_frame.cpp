// A window manager's frame as it says it (see x11_frame.h).
#include "platform/video/x11/x11_frame.h"

#include <time.h>

#include "platform/video/x11/x11_properties.h"

// Last: Xlib's macros (None, Bool, Status) would rename what the others
// declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace plat::x11 {
namespace {

// The answer to a request for a frame is looked for this often.
constexpr long kFramePollMs = 5;

long nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return long(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

bool windowManagerNamed(Display* display, unsigned long root) {
  long check = 0, self = 0;
  return property32(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 0, &check, 1) == 1 && check != 0 &&
         property32(display, ::Window(check), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 0, &self, 1) == 1 &&
         self == check;
}

bool frameSaid(Display* display, unsigned long window, long extents[4]) {
  long said[4];
  if (property32(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 0, said, 4) != 4) return false;
  for (int i = 0; i < 4; ++i) extents[i] = said[i];
  return true;
}

bool askFrame(Display* display, unsigned long window, long extents[4]) {
  const ::Window root = DefaultRootWindow(display);
  if (!windowManagerNamed(display, root)) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  e.xclient.format = 32;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  const long start = nowMs();
  for (;;) {
    XSync(display, False);
    if (frameSaid(display, window, extents)) return true;
    if (nowMs() - start >= kFrameAnswerMs) return false;
    const timespec pause{0, kFramePollMs * 1000000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace plat::x11
