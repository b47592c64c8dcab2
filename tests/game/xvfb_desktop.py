"""The game's window and pointer where the desktop puts them: under a window
manager, and on a bare X server that unmaps and maps the window.

    xvfb_desktop.py <maze executable> <game directory>

Copies the game directory (DATA/, maze.cfg) and the executable into a
temporary directory and starts the game there with SDL's X11 video driver
and dummy audio on a private Xvfb display, twice.

Under openbox (started on the display, stopped by its pid), which frames the
window and puts it where it likes, the pointer left alone throughout:
- once the game's start-up has ended (it moved the pointer), the pointer
  stands within a pel of the start point of the client area as the X server
  shows it, and the window shows the run under way: the scene with the ball
  on the start point, no banner;
- the window minimised and restored: the run goes on, the scene as before
  and the clock counting;
- the window dragged by its title bar to another place (the pointer leaves
  the client area: the run is lost), then New pressed where the window now
  shows it: the pointer goes to the start point of the window's new place,
  and the new run is under way.
Then, still under openbox, starts in full screen (FULL_SCREEN = 1, the
scene scaled to the screen), each ended by a termination signal once start-up
has ended: status 0 every time (openbox takes the frame it made away as the
window goes, while SDL still asks about it).
Then openbox stopped, a new start on the bare server: the window moved by
another client as soon as it shows, and kept there until start-up has ended
(as a window manager does that places a window late, weston once it has
shown the window's first picture): the pointer on the start point of the
window's new place, the run under way; then the window unmapped, left so
for a while and mapped again (as a desktop switch does) during the run: the
run goes on as before; then the window narrowed against the screen's right
edge and, in one step, moved back and widened (as a tiling window manager
does when the window beside it closes): within SHOW_SECONDS the right part
of the scene, which lay beyond the screen's edge at the narrow window's
place, is drawn (the move under the still pointer may lose the run). Each
start ends with a termination signal and exit status 0.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import os
import subprocess
import sys
import time

from PIL import ImageChops, ImageGrab

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import (Failed, client_area, drag, game_copy, near, pointer, read_cfg, run_on_xvfb,  # noqa: E402
                       set_cfg, start_openbox, stop_xvfb, xdotool)
from xvfb_starts import BAND_TOP, H, W, background, game_started, narrow, scene_shown  # noqa: E402

START_SECONDS = 60   # from the game's start to the end of its start-up
SHOW_SECONDS = 15    # from a change of the window to the scene shown again (a busy machine)
AWAY_SECONDS = 0.5   # the window minimised or unmapped: passes of the game meanwhile
CLOCK_SECONDS = 0.5  # between two looks at the clock (it shows tenths)
CLOCK_WAIT_SECONDS = 15  # the longest the clock may seem to stand (a busy machine)


def started(start, cfg, before):
    """Waits until the game moved the pointer from where it was (the end of its
    start-up): its window's id."""
    while pointer(start.display) == before:
        if start.proc.poll() is not None:
            raise Failed(f"the game ended during start-up with status {start.proc.returncode}")
        if time.monotonic() - start.started > START_SECONDS:
            raise Failed(f"the game did not place the pointer within {START_SECONDS} s")
        time.sleep(0.05)
    return xdotool(start.display, "search", "--sync", "--name", "^" + cfg["WND_NAME"] + "$").split()[0]


def shot(display, window):
    x, y, _, _ = client_area(display, window)
    return ImageGrab.grab(bbox=(x, y, x + W, y + H), xdisplay=display)


def run_goes_on(display, window, bkg, cfg, what, counting=True):
    """Within SHOW_SECONDS the window shows the run under way with the ball on
    the start point (no banner); with counting, its clock counts (a run begun
    with New counts only once the ball leaves the start point)."""
    x, y = int(cfg["start_x"]), int(cfg["start_y"])
    waited = time.monotonic()
    while not scene_shown(shot(display, window), bkg, x, y):
        if time.monotonic() - waited > SHOW_SECONDS:
            raise Failed(f"{what}: the window does not show the run under way, the ball on the start point")
        time.sleep(0.05)
    if not counting:
        return
    sx, sy = int(cfg["score_x"]), int(cfg["score_y"])
    clock = (sx - 70, sy, sx + 70, H)
    first = shot(display, window).crop(clock)
    looked = time.monotonic()
    while True:
        time.sleep(CLOCK_SECONDS)
        if ImageChops.difference(first, shot(display, window).crop(clock)).getbbox() is not None:
            return
        # A loaded machine, or a forwarded display, may show a frame late.
        if time.monotonic() - looked > CLOCK_WAIT_SECONDS:
            raise Failed(f"{what}: the clock stands still for {CLOCK_WAIT_SECONDS} s")


def on_start_point(display, window, cfg, what):
    """Within SHOW_SECONDS the pointer is on the start point."""
    x, y, _, _ = client_area(display, window)
    start = (x + int(cfg["start_x"]), y + int(cfg["start_y"]))
    waited = time.monotonic()
    while not near(pointer(display), start):
        if time.monotonic() - waited > SHOW_SECONDS:
            raise Failed(f"{what}: the pointer is at {pointer(display)}, not on the start point {start}")
        time.sleep(0.05)


def under_way(start, bkg, cfg, before):
    """Once start-up has ended: the pointer on the start point and the run
    under way. The window's id."""
    window = started(start, cfg, before)
    on_start_point(start.display, window, cfg, "started")
    run_goes_on(start.display, window, bkg, cfg, "started")
    return window


def under_a_window_manager(game, env, display, bkg, cfg):
    xdotool(display, "mousemove", 1010, 750)  # away from where the window will be
    before = pointer(display)
    with game_started("under openbox", game, env, display) as start:
        window = under_way(start, bkg, cfg, before)

        xdotool(display, "windowminimize", "--sync", window)
        time.sleep(AWAY_SECONDS)
        # Without --sync: xdotool then waits for a property openbox does not keep.
        xdotool(display, "windowactivate", window)
        run_goes_on(display, window, bkg, cfg, "minimised and restored")
        on_start_point(display, window, cfg, "minimised and restored")

        x0, y0, _, _ = client_area(display, window)
        drag(display, (x0 + W // 2, y0 - 8), (-9, 4))
        x1, y1, _, _ = client_area(display, window)
        if (x1, y1) == (x0, y0):
            raise Failed("openbox did not move the window dragged by its title bar")
        xdotool(display, "mousemove", x1 + int(cfg["but_new_x"]) + 60, y1 + int(cfg["but_new_y"]) + 20)
        time.sleep(0.2)
        xdotool(display, "click", 1)
        time.sleep(0.3)
        on_start_point(display, window, cfg, f"New after a move from {(x0, y0)} to {(x1, y1)}")
        run_goes_on(display, window, bkg, cfg, "New after a move", counting=False)
        start.end()
        print(f"under openbox: the window at {(x0, y0)}, then dragged to {(x1, y1)}")


FULL_SCREEN_STARTS = 3


def full_screen_ended(game, env, display, cfg):
    set_cfg(os.path.join(game, "maze.cfg"), FULL_SCREEN="1")
    try:
        for n in range(FULL_SCREEN_STARTS):
            xdotool(display, "mousemove", 1010, 750)
            before = pointer(display)
            with game_started(f"under openbox in full screen, start {n + 1}", game, env, display) as start:
                started(start, cfg, before)
                start.end()
    finally:
        set_cfg(os.path.join(game, "maze.cfg"), FULL_SCREEN="0")
    print(f"under openbox in full screen: {FULL_SCREEN_STARTS} starts ended by a termination signal with status 0")


PLACED_AT = (200, 150)  # where another client keeps the window during start-up (all on the screen)


def kept_in_place(start, cfg, before):
    """Until the game has moved the pointer (the end of its start-up), each of
    its windows shown elsewhere than PLACED_AT is moved there."""
    while pointer(start.display) == before:
        if start.proc.poll() is not None:
            raise Failed(f"the game ended during start-up with status {start.proc.returncode}")
        if time.monotonic() - start.started > START_SECONDS:
            raise Failed(f"the game did not place the pointer within {START_SECONDS} s")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + cfg["WND_NAME"] + "$"],
                               env=dict(os.environ, DISPLAY=start.display), capture_output=True, text=True)
        for window in found.stdout.split():
            try:
                if client_area(start.display, window)[:2] != PLACED_AT:
                    xdotool(start.display, "windowmove", window, *PLACED_AT)
            except Failed:
                pass  # a window SDL replaced meanwhile
        time.sleep(0.02)


NARROW = (300, 700)   # the window's width and place against the right edge of the 1024 pels wide screen
RIGHT = 600           # the scene from here to its right edge lay beyond the screen's edge there


def moved_and_widened(display, window, bkg):
    """The window narrowed at NARROW, then moved back and widened to the
    scene's size in one step: the scene's right part drawn within
    SHOW_SECONDS."""
    _, top, _, _ = client_area(display, window)
    xdotool(display, "windowsize", "--sync", window, NARROW[0], H)
    xdotool(display, "windowmove", "--sync", window, NARROW[1], top)
    time.sleep(AWAY_SECONDS)
    xdotool(display, "windowmove", window, PLACED_AT[0], top, "windowsize", window, W, H)
    right = (RIGHT, 0, W, BAND_TOP)
    waited = time.monotonic()
    while ImageChops.difference(narrow(shot(display, window).crop(right)), bkg.crop(right)).getbbox() is not None:
        if time.monotonic() - waited > SHOW_SECONDS:
            raise Failed(f"moved and widened at once: the scene's right part (from x {RIGHT}) is not drawn "
                         f"{SHOW_SECONDS} s later; the window at {client_area(display, window)}")
        time.sleep(0.05)


def on_a_bare_server(game, env, display, bkg, cfg):
    xdotool(display, "mousemove", 1010, 750)
    before = pointer(display)
    with game_started("on a bare server", game, env, display) as start:
        kept_in_place(start, cfg, before)
        window = under_way(start, bkg, cfg, before)
        if client_area(display, window)[:2] != PLACED_AT:
            raise Failed(f"the window left {PLACED_AT} for {client_area(display, window)[:2]} after start-up")
        xdotool(display, "windowunmap", "--sync", window)
        time.sleep(AWAY_SECONDS)
        xdotool(display, "windowmap", "--sync", window)
        # Without a window manager nothing gives the window the focus back.
        xdotool(display, "windowfocus", "--sync", window)
        run_goes_on(display, window, bkg, cfg, "unmapped and mapped")
        on_start_point(display, window, cfg, "unmapped and mapped")
        moved_and_widened(display, window, bkg)
        start.end()
        print(f"on the bare server: the window moved to {PLACED_AT} during start-up, the pointer on its start "
              "point; the run went on over an unmap and a map; moved and widened at once, the scene drawn to "
              "its right edge")


def main():
    maze, game_dir = sys.argv[1:3]

    def test(run):
        game, env = game_copy(maze, game_dir, run.tmp)
        cfg = read_cfg(os.path.join(game, "maze.cfg"))
        bkg = background(game)
        openbox = start_openbox(run)
        under_a_window_manager(game, env, run.display, bkg, cfg)
        full_screen_ended(game, env, run.display, cfg)
        stop_xvfb(openbox)
        # openbox's leaving is seen by the server a moment after its end.
        waited = time.monotonic()
        while subprocess.run(["xdotool", "getmouselocation"], env=dict(os.environ, DISPLAY=run.display),
                             capture_output=True).returncode != 0:
            if time.monotonic() - waited > START_SECONDS:
                raise Failed("the display did not answer after openbox ended")
            time.sleep(0.05)
        on_a_bare_server(game, env, run.display, bkg, cfg)

    return run_on_xvfb("talvo-xvfb-desktop-", test)


if __name__ == "__main__":
    sys.exit(main())
