"""The first click on the game's window while another window has the focus.

    xvfb_first_click.py <maze executable> <game directory> [window manager command ...]

Copies the game directory (DATA/, maze.cfg) and the executable into a
temporary directory and starts the game there with SDL's X11 video driver and
dummy audio on a private Xvfb display managed by a click-to-focus window
manager (openbox unless the command names another; stopped by its pid).
Another client's window (xmessage) beside the game's takes the focus, as
Alt+Tab gives it. Then, CLICKS times in a row: the other window is given the
focus again, the pointer is put over New, and the left button is pressed and
released there once. The window manager activates the game's window with
that click, and the click must reach the game too: New puts the pointer back
on the start point within CLICK_SECONDS. Last, the same with one click on
Quit: the game must end within QUIT_SECONDS with status 0, having written
maze.cfg back.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_desktop import started  # noqa: E402
from xvfb_play import (Failed, client_area, game_copy, near, pointer, read_cfg, run_on_xvfb,  # noqa: E402
                       start_window_manager, status_within, xdotool)
from xvfb_starts import game_started  # noqa: E402

CLICKS = 3
CLICK_SECONDS = 10    # from the click to the pointer on the start point (a busy machine)
QUIT_SECONDS = 30     # from the click on Quit to the game's end
FOCUS_SECONDS = 10    # from asking the window manager to its giving the focus
PASS_SECONDS = 0.3    # a few passes of the game: it has seen what changed
HOLD_SECONDS = 0.1    # the button held


def active_window(display):
    found = subprocess.run(["xdotool", "getactivewindow"], env=dict(os.environ, DISPLAY=display),
                           capture_output=True, text=True, timeout=20)
    return found.stdout.strip() if found.returncode == 0 else ""


def focus_other(display, other):
    """The other window activated the way a window switcher does it, and
    given the focus by the window manager."""
    asked = time.monotonic()
    xdotool(display, "windowactivate", other)
    while active_window(display) != other or xdotool(display, "getwindowfocus").split()[0] != other:
        if time.monotonic() - asked > FOCUS_SECONDS:
            raise Failed(f"the window manager did not give the other window the focus within {FOCUS_SECONDS} s")
        time.sleep(0.05)
    time.sleep(PASS_SECONDS)


def click_once(display, other, at):
    """The other window given the focus, then one click at `at`: the time
    of the click."""
    focus_other(display, other)
    xdotool(display, "mousemove", *at)
    time.sleep(PASS_SECONDS)
    xdotool(display, "mousedown", 1)
    time.sleep(HOLD_SECONDS)
    xdotool(display, "mouseup", 1)
    return time.monotonic()


def first_clicks(game, env, display, cfg, tmp):
    xdotool(display, "mousemove", 1010, 750)  # away from where the window will be
    before = pointer(display)
    with game_started("the first clicks", game, env, display) as start:
        window = started(start, cfg, before)
        x0, y0, w, h = client_area(display, window)
        # Beside the game's window where there is room, else over its top left
        # corner, away from New.
        log = open(os.path.join(tmp, "other.log"), "w")
        other_x = x0 + w + 10 if x0 + w + 160 < 1024 else 0
        other = subprocess.Popen(["xmessage", "-geometry", f"150x80+{other_x}+0", "the other window"],
                                 env=dict(os.environ, DISPLAY=display), stdout=log, stderr=log)
        log.close()
        try:
            other_window = xdotool(display, "search", "--sync", "--class", "^Xmessage$").split()[0]
            start_point = (x0 + int(cfg["start_x"]), y0 + int(cfg["start_y"]))
            new = (x0 + int(cfg["but_new_x"]) + 60, y0 + int(cfg["but_new_y"]) + 20)
            for n in range(1, CLICKS + 1):
                clicked = click_once(display, other_window, new)
                while not near(pointer(display), start_point):
                    if time.monotonic() - clicked > CLICK_SECONDS:
                        raise Failed(f"click {n}: the first click on New after the other window had the focus "
                                     f"did nothing (the pointer stays at {pointer(display)}, not on the start "
                                     f"point {start_point})")
                    time.sleep(0.05)
                if active_window(display) != window:
                    raise Failed(f"click {n}: the click did not activate the game's window")
                print(f"click {n}: New acted, the pointer on the start point "
                      f"{time.monotonic() - clicked:.2f} s after the click")
            cfg_path = os.path.join(game, "maze.cfg")
            written = os.stat(cfg_path).st_mtime_ns
            clicked = click_once(display, other_window, (x0 + int(cfg["but_exit_x"]) + 60,
                                                         y0 + int(cfg["but_exit_y"]) + 20))
            status = status_within(start.proc, QUIT_SECONDS,
                                   f"the first click on Quit after the other window had the focus: the game still "
                                   f"runs {QUIT_SECONDS} s later")
            unwritten = os.stat(cfg_path).st_mtime_ns == written
            if status != 0 or unwritten:
                raise Failed(f"the click on Quit: status {status}"
                             + (", maze.cfg not written back" if unwritten else ""))
            print(f"the click on Quit: status 0 {time.monotonic() - clicked:.2f} s after it, maze.cfg written back")
        finally:
            other.kill()
            other.wait()


def main():
    maze, game_dir = sys.argv[1:3]
    manager = sys.argv[3:] or ["openbox", "--sm-disable"]

    def test(run):
        game, env = game_copy(maze, game_dir, run.tmp)
        start_window_manager(run, manager)
        first_clicks(game, env, run.display, read_cfg(os.path.join(game, "maze.cfg")), run.tmp)

    return run_on_xvfb("talvo-xvfb-first-click-", test)


if __name__ == "__main__":
    sys.exit(main())
