// The message box on an X display (x11_box.cpp), drawn by the platform
// itself: SDL's X11 box answers only Return, Escape and the mouse, where a
// Windows message box also moves its focus between its buttons with Tab and
// Shift+Tab and answers Return and Space with the button that has it.
#pragma once

#include "platform/video/box_layout.h"

namespace plat::x11 {

// Where a box comes up: centred across the area, a third of the way down,
// wholly inside it (a box never grows higher or wider than the area: its
// text is cut to fit). An area of no width is the X screen's work area.
struct BoxArea {
  int x, y, w, h;
};

// Shows the box, its caption and its text (lines ended by '\n', a '\r'
// before it dropped), on the display DISPLAY names, in a process the calling
// thread forks (quit_signals.cpp: it ends with the program, and a request to
// end ends it), and waits for its answer. The box takes the keyboard's
// focus once it is up; the focus starts on the layout's default button
// (boxFirstFocus) and the keys do what boxKey says; a click on a button
// answers with it. True with *hit the button id answered with, -1 for a box
// closed without a button (the window manager's close); false where it could
// not be shown (no display, no font) or its process ended without an answer
// (a request to end, the display's loss).
bool showBox(const char* text, const char* caption, const plat::detail::MessageBoxLayout& layout,
             const BoxArea& area, int* hit);

}  // namespace plat::x11
