"""The window fitted to a screen too small for it keeps the run through every
change of its size and state.

    xvfb_fitted.py <maze executable> <game directory> resized|minimised|shrunk

Copies the game directory (DATA/, maze.cfg) and the executable into a
temporary directory and starts the game there, windowed, with SDL's X11
video driver and dummy audio. The pointer is left alone throughout but for
the click on Quit; once the game's start-up has ended (the pointer on the
start point), the window changes:
- resized: on a bare 640 x 480 Xvfb, where the window is fitted to the whole
  screen, another client resizes it (xdotool windowsize) to 560 x 420, then
  to 420 x 315;
- minimised: under openbox on a 640 x 480 Xvfb, the window is minimised and
  restored, three times;
- shrunk: in Xephyr (1024 x 768, no window manager), where the window shows
  as it is, the screen's size is changed with xrandr to 640 x 480, where the
  window must be fitted to the screen (its client area on it and smaller
  than the scene), then back to 1024 x 768, where it must show as it is
  again.
After each change, within SHOW_SECONDS: the window is as said, the pointer
stands on the start point at the window's scale, and the window shows the
scene at that scale with the ball on the start point and nothing drawn over
the maze (no banner: the run goes on). Then a click on Quit where the window
shows it ends the game with status 0.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import (Failed, click_quit, client_area, end_and_show, game_copy, launch, pointer,  # noqa: E402
                       read_cfg, run_on_xvfb, start_openbox, started_window, xdotool)
from xvfb_screen_change import resize_screen, scene_at_scale, start_xephyr  # noqa: E402
from xvfb_starts import background  # noqa: E402

START_SECONDS = 60   # from the game's start to the end of its start-up
QUIT_SECONDS = 30    # from the click on Quit to the game's end
AWAY_SECONDS = 0.5   # the window minimised: passes of the game meanwhile
MINIMISED = 3


def sized(width, height):
    """What scene_at_scale wants of a window shown at width x height."""
    return lambda area: area[2:] == (width, height)


def resized(display, window, check):
    for size in ((560, 420), (420, 315)):
        xdotool(display, "windowsize", window, *size)
        check(f"resized to {size[0]} x {size[1]}", sized(*size))


def minimised(display, window, check):
    shown = client_area(display, window)
    for n in range(MINIMISED):
        xdotool(display, "windowminimize", "--sync", window)
        time.sleep(AWAY_SECONDS)
        # Without --sync: xdotool then waits for a property openbox does not keep.
        xdotool(display, "windowactivate", window)
        check(f"minimised and restored, {n + 1} of {MINIMISED}", lambda area: area == shown)


def on_screen(width, height):
    """What scene_at_scale wants of a window fitted to a width x height screen."""
    return lambda area: (0 <= area[0] and 0 <= area[1] and area[0] + area[2] <= width and area[1] + area[3] <= height
                         and area[2] < 800 and area[3] < 600)


def shrunk(display, window, check):
    resize_screen(display, "640x480")
    check("the screen shrunk to 640 x 480", on_screen(640, 480))
    resize_screen(display, "1024x768")
    check("the screen grown back to 1024 x 768", sized(800, 600))


CHANGES = {"resized": resized, "minimised": minimised, "shrunk": shrunk}


def main():
    maze, game_dir, part = sys.argv[1:4]
    change = CHANGES[part]

    def test(run):
        display = run.display
        if part == "minimised":
            start_openbox(run)
        if part == "shrunk":
            display = start_xephyr(run)
        game, env = game_copy(maze, game_dir, run.tmp)
        env.update(DISPLAY=display)
        cfg = read_cfg(os.path.join(game, "maze.cfg"))
        start_point = (int(cfg["start_x"]), int(cfg["start_y"]))
        bkg = background(game)
        xdotool(display, "mousemove", 5, 5)
        before = pointer(display)
        proc, out = launch(game, env, run.tmp)
        try:
            window = started_window(display, proc, before, cfg, START_SECONDS)
            scene = scene_at_scale(display, window, bkg, start_point, "started", lambda area: True)

            def check(what, placed):
                nonlocal scene
                scene = scene_at_scale(display, window, bkg, start_point, what, placed)
                if proc.poll() is not None:
                    raise Failed(f"the game ended with status {proc.returncode} after it was {what}")
                print(f"{what}: the window at {client_area(display, window)}, the run going on")

            change(display, window, check)
            xdotool(display, "mousemove", *scene.at(int(cfg["but_exit_x"]) + 60, int(cfg["but_exit_y"]) + 20))
            click_quit(display, proc, QUIT_SECONDS)
        finally:
            end_and_show(proc, out)

    screen = "1600x1200x24" if part == "shrunk" else "640x480x24"
    return run_on_xvfb(f"talvo-xvfb-fitted-{part}-", test, screen=screen)


if __name__ == "__main__":
    sys.exit(main())
