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
// in the log; the calling X call returns its failure, the program gives its
// windows' part in the running-copy check up at once (a start meanwhile
// runs), its windows are asked to close (the way a termination signal asks
// them: the program writes what it keeps at exit), nothing is asked of the
// display any more, and the program ends with status 1. Each whole-file
// write from then on says whether its file was written (file_io.h:
// sayWholeWriteEnds). Where its way out does not end it within kEndWithinMs
// (a call that waits for the display for ever; counted in the program
// thread's own time, less what it waited for a processor on a busy
// machine), it is ended then, but never inside a whole-file write
// (file_io.h: WholeWrite), which is waited for, said, up to kWriteWithinMs
// after the loss (a slow disk's sync). A box up on the lost display answers
// as closed without a button. Called before SDL's X11 driver starts.
void catchDisplayLoss();
inline constexpr unsigned kEndWithinMs = 1500;
inline constexpr unsigned kWriteWithinMs = 60000;

// Xlib ends the program inside the call that met the loss unless told not
// to, for each display: SDL's, once this X11 window is made on it (nothing
// for another driver). A libX11 before 1.7 cannot be told: the loss is said
// and the program ends with status 1 at once, without its way out.
void goOnAfterDisplayLoss(SDL_Window* window);

// The program's display went away.
//
// The gate before SDL's video calls: once the display is gone, every X
// request on its connection goes back into Xlib's loss handling, and an SDL
// call that waits for the server's answer (SDL_ShowWindow and SDL_HideWindow
// wait for the map and the unmap) would wait on a server that is no more.
// SDL has no entry of its own to guard them all (each of its calls goes to
// its X11 driver straight), so each call that reaches the display asks here
// first:
//   window_events.cpp    pumpEvents: SDL_PumpEvents reads the connection;
//                        the windows are asked to close instead, once
//   window_picture.cpp   showRects: SDL_UpdateWindowSurfaceRects puts the
//                        picture on the display
//   window_geometry.cpp  syncSdl: the window's border, size, place, state,
//                        and its showing and hiding
//   window.cpp           DestroyWindow: SDL_HideWindow and SDL_DestroyWindow
//                        (the window is left as it is)
//   window_focus.cpp     bringToFront: SDL_RaiseWindow
//   input.cpp            SetCursorPos: SDL_WarpMouseGlobal
//   ddraw.cpp            setFullScreen: SDL_SetWindowFullscreen
//   window_x11.cpp       handlesOf: SDL_GetWindowWMInfo and the Xlib queries
//                        of window places and the pointer made with them
bool displayGone();
// Whether the display went away and the windows have not been asked to
// close for it yet; true once.
bool takeDisplayLoss();

}  // namespace plat::x11
