// The display going away under the program (x11_display_loss.cpp): its X
// server ends, kills the program's connection (xkill, a window manager's
// kill, a desktop's "force quit"), or a Wayland compositor ends under the
// X server it ran the program's windows on. Xlib's own handler would end the
// program inside whichever X call met the loss, before it could write what it
// keeps at exit.
#pragma once

#include <SDL.h>

namespace plat::x11 {

// From now on the loss of the program's display is said once, on stderr and
// in the log; the calling X call returns its failure, the program's windows
// are asked to close (the way a termination signal asks them: the program
// writes what it keeps at exit), nothing is asked of the display any more,
// and the program ends with status 1. Where its way out does not end it
// within kEndWithinMs (a call that waits for the display for ever), it is
// ended then. A box up on the lost display answers as closed without a
// button. Called before SDL's X11 driver starts.
void catchDisplayLoss();
inline constexpr unsigned kEndWithinMs = 1500;

// Xlib ends the program inside the call that met the loss unless told not
// to, for each display: SDL's, once this X11 window is made on it (nothing
// for another driver).
void goOnAfterDisplayLoss(SDL_Window* window);

// The program's display went away.
bool displayGone();
// Whether the display went away and the windows have not been asked to
// close for it yet; true once.
bool takeDisplayLoss();

}  // namespace plat::x11
