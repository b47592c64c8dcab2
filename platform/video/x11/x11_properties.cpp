// The root's properties and its window manager (see x11_properties.h).
#include "platform/video/x11/x11_properties.h"

#include <algorithm>

// Last: Xlib's macros (None, Bool, Status) would rename what the others
// declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace plat::x11 {

int property32(Display* display, unsigned long window, const char* name, unsigned long type, long offset, long* out,
               int count) {
  // Passing True interns only an existing atom, so a name no client has made reads as 0 values and
  // creates nothing.
  const Atom atom = XInternAtom(display, name, True);
  if (atom == None || count <= 0) return 0;
  Atom got = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, atom, offset, count, False, type, &got, &format, &items, &after, &data) !=
          Success ||
      !data)
    return 0;
  int n = 0;
  if (got == type && format == 32) {
    const long* values = reinterpret_cast<const long*>(data);
    // Xlib hands format-32 items as C longs, even where long is 64 bits. The copy stops at
    // whichever is smaller, `count` or the items returned.
    for (; n < count && static_cast<unsigned long>(n) < items; ++n) out[n] = values[n];
  }
  XFree(data);
  return n;
}

ScreenArea workAreaOf(Display* display, unsigned long root, int width, int height) {
  const ScreenArea whole{0, 0, width, height};
  long desktop = 0, a[4] = {};
  // A missing or out-of-range desktop number falls back to desktop 0's area.
  if (property32(display, root, "_NET_CURRENT_DESKTOP", XA_CARDINAL, 0, &desktop, 1) != 1 || desktop < 0 ||
      desktop > 0xFFFF)
    desktop = 0;
  // _NET_WORKAREA holds four values per desktop, and the offset counts 32-bit values, so desktop 2
  // starts at offset 8.
  if (property32(display, root, "_NET_WORKAREA", XA_CARDINAL, 4 * desktop, a, 4) != 4) return whole;
  const long left = std::max(a[0], 0L), top = std::max(a[1], 0L);
  // Example on 800x600: a = {-10, 20, 1000, 700} clips to left 0, top 20, right 800, bottom 600,
  // which gives {0, 20, 800, 580}.
  const long right = std::min(a[0] + a[2], long(width)), bottom = std::min(a[1] + a[3], long(height));
  if (right <= left || bottom <= top) return whole;
  return {int(left), int(top), int(right - left), int(bottom - top)};
}

bool windowsPlaced(Display* display, unsigned long root) {
  XWindowAttributes a;
  // all_event_masks is the union of every client's selected events on the root.
  return XGetWindowAttributes(display, root, &a) && (a.all_event_masks & SubstructureRedirectMask);
}

}  // namespace plat::x11
