// What an X display's root says of the screen in its properties (EWMH), and
// whether a window manager places the root's windows, asked through any
// connection: the program's (SDL's) or a box's own (x11_properties.cpp).
#pragma once

struct _XDisplay;

namespace plat::x11 {

// Up to `count` 32-bit values of a window's property of the type `type`
// (an Atom), from the offset'th value on: how many were read (0 where the
// property is missing or of another type or format).
int property32(_XDisplay* display, unsigned long window, const char* name, unsigned long type, long offset, long* out,
               int count);

struct ScreenArea {
  int x, y, w, h;
};

// The work area a window manager leaves on the screen of `root`, whose size
// is width x height: the area it says (_NET_WORKAREA, the current desktop's)
// within the screen; the whole screen where none says, or where what it says
// lies off the screen.
ScreenArea workAreaOf(_XDisplay* display, unsigned long root, int width, int height);

// Some client takes the requests to place the root's windows
// (SubstructureRedirect): a window manager runs, whether it says so or not.
bool windowsPlaced(_XDisplay* display, unsigned long root);

}  // namespace plat::x11
