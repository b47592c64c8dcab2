"""A click on the game's window while the game is still starting.

    xvfb_start_click.py <maze executable> <game directory>

Copies the game directory (DATA/, maze.cfg) and the executable into a
temporary directory and starts the game there with SDL's X11 video driver and
dummy audio on a private bare Xvfb display, its window at a stored place
(WINDOW_STORE_POSITION). The window shows before the game has loaded its
scene; as soon as it is mapped (still blank: the start-up under way) the
pointer is put over Quit and the left button pressed and released there once.
The game must take that click once its start-up ends, as it takes one on a
running game: it ends within QUIT_SECONDS with status 0, maze.cfg written
back.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import os
import subprocess
import sys
import time

from PIL import ImageGrab

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import Failed, client_area, game_copy, read_cfg, run_on_xvfb, set_cfg, xdotool  # noqa: E402
from xvfb_starts import game_started  # noqa: E402

MAP_SECONDS = 60      # from the start to the window mapped
QUIT_SECONDS = 30     # from the click to the game's end: the rest of the start-up, then the exit


def click_on_quit_while_starting(start, cfg):
    """Once the window is mapped, a click on Quit's place, before the window
    shows anything."""
    while True:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + cfg["WND_NAME"] + "$"],
                               env=dict(os.environ, DISPLAY=start.display), capture_output=True, text=True).stdout
        if found.split():
            break
        if start.proc.poll() is not None:
            raise Failed(f"the game ended with status {start.proc.returncode} before its window showed")
        if time.monotonic() - start.started > MAP_SECONDS:
            raise Failed(f"no window within {MAP_SECONDS} s of the start")
        time.sleep(0.01)
    x0, y0, w, h = client_area(start.display, found.split()[0])
    if ImageGrab.grab(bbox=(x0, y0, x0 + w, y0 + h), xdisplay=start.display).getbbox() is not None:
        raise Failed("the window showed its scene before the click: the click did not come during the start-up")
    # The move and the click at once: the start-up's end puts the pointer on
    # the start point, which must not come between them.
    xdotool(start.display, "mousemove", x0 + int(cfg["but_exit_x"]) + 60, y0 + int(cfg["but_exit_y"]) + 20,
            "click", 1)


def main():
    maze, game_dir = sys.argv[1:3]

    def test(run):
        game, env = game_copy(maze, game_dir, run.tmp)
        cfg_path = os.path.join(game, "maze.cfg")
        set_cfg(cfg_path, WINDOW_STORE_POSITION="1", WINDOW_X="100", WINDOW_Y="80")
        cfg = read_cfg(cfg_path)

        with game_started("a click on Quit during the start-up", game, env, run.display) as start:
            written = os.stat(cfg_path).st_mtime_ns
            click_on_quit_while_starting(start, cfg)
            clicked = time.monotonic()
            try:
                status = start.proc.wait(timeout=QUIT_SECONDS)
            except subprocess.TimeoutExpired:
                raise Failed(f"the game still runs {QUIT_SECONDS} s after the click on Quit")
            unwritten = os.stat(cfg_path).st_mtime_ns == written
            if status != 0 or unwritten:
                raise Failed(f"status {status} after the click on Quit" + (", maze.cfg not written back" if unwritten
                                                                          else ""))
            print(f"a click on Quit during the start-up: status 0 {time.monotonic() - clicked:.2f} s after it, "
                  f"maze.cfg written back")

    return run_on_xvfb("talvo-xvfb-start-click-", test)


if __name__ == "__main__":
    sys.exit(main())
