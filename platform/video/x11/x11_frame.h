// What a window manager says of the frame it puts round a window (EWMH),
// asked through any connection: the program's (window_x11.cpp) or a box's
// own (x11_box.cpp), with one judge of whether it is asked at all
// (x11_frame.cpp).
#pragma once

struct _XDisplay;

namespace plat::x11 {

// A window manager that says so (EWMH) runs on the display of `root`: the
// root names a check window (_NET_SUPPORTING_WM_CHECK) that is still there
// and names itself. The root's property outlives a window manager that
// ended (killed, replaced, crashed); one that takes the root's requests
// (SubstructureRedirect) but says nothing of itself, as twm, does not count.
// A check window gone meanwhile is a BadWindow error, which the
// connection's error handler passes over.
bool windowManagerNamed(_XDisplay* display, unsigned long root);

// The frame the window manager says it puts, or will put, round `window`
// (_NET_FRAME_EXTENTS), in pels: left, right, top, bottom. False where
// nothing says it (yet).
bool frameSaid(_XDisplay* display, unsigned long window, long extents[4]);

// How long a window manager is given to answer for a frame it was asked for.
inline constexpr int kFrameAnswerMs = 250;

// The frame a window manager will put round `window`, which it has not
// framed yet: where one names itself (windowManagerNamed) it is asked
// (_NET_REQUEST_FRAME_EXTENTS) and its answer awaited for kFrameAnswerMs at
// most. Where none does nobody is asked: a window manager that takes the
// root's requests without naming itself (twm) never answers, and the wait
// would be for nothing. False where nobody was asked or none answered in
// time (extents then as they were).
bool askFrame(_XDisplay* display, unsigned long window, long extents[4]);

}  // namespace plat::x11
