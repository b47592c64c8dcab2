// X protocol errors (x11_protocol_errors.cpp): a request the X server
// refuses is said and gone without, never the end of the program, and a
// server that refuses shared memory gets the window's pictures without it.
#pragma once

#include <SDL.h>

struct _XDisplay;

namespace plat::x11 {

// From now on an X protocol error is said once for each kind (the error, the
// request and its minor code), on stderr and in the log, and the program goes
// on: the refused request had no effect, and a call that waited for its reply
// returns its failure. Xlib's own handler would end the program. Called before
// SDL's X11 driver starts: the driver's handler (which puts the desktop's
// display mode back at the first error) passes every error on to the handler
// in place when it started, and puts that one back when it stops.
void catchProtocolErrors();

// An X server refuses shared memory to a client it counts as remote (one
// whose connection comes through ssh's X11 forwarding) with BadRequest for
// MIT-SHM's attach, where SDL's X11 window surface gives up shared memory
// only on BadAccess: it hands any other error on, and goes on drawing into
// shared memory the server never reads. On the display of this X11 window
// (nothing for another driver) that refusal is told as the BadAccess SDL
// knows, and said once: the window's pictures then go to the server as
// plain images. Called before the window's surface is made.
void fallBackFromRefusedSharedMemory(SDL_Window* window);

// On a connection the program opened for a question of its own (about
// another client's window, which may go at any time, or which the server
// keeps from a client it does not trust): every core error the server
// answers with is that question's answer, "none", and is not said.
void quietOn(_XDisplay* display);

}  // namespace plat::x11
