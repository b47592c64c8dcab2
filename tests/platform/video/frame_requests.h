// What the test sees of the requests for a window manager's frame
// (_NET_REQUEST_FRAME_EXTENTS) on an X display, and a window manager of the
// test's started as far as to answer them. Included after Xlib's headers.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

#include "platform/video/x11/x11_frame.h"

// The requests for a frame made for `window` since the last call: the
// connection, which selected SubstructureNotify on the root, hears what is
// sent to the root for its children's structure. The connection's other
// events are dropped.
inline int frameRequestsFor(Display* display, Window window) {
  const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  XSync(display, False);
  int made = 0;
  while (XPending(display)) {
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == ClientMessage && e.xclient.message_type == request && e.xclient.window == window) ++made;
  }
  return made;
}

// Whether the window manager has started as far as to answer a request for
// a frame (a window of the test's, never mapped) before the deadline: it
// takes the root's requests and names itself before it reads its first
// event, and what came before that is not answered (asked again, then).
inline bool answersFrameRequests(Display* display, std::chrono::steady_clock::time_point deadline) {
  const Window root = DefaultRootWindow(display);
  const Window probe = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = probe;
  e.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  e.xclient.format = 32;
  long said[4];
  bool answered = false;
  for (int round = 0; !answered && std::chrono::steady_clock::now() < deadline; ++round) {
    if (round % 10 == 0) XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    answered = plat::x11::frameSaid(display, probe, said);
  }
  XDestroyWindow(display, probe);
  XSync(display, False);
  return answered;
}
