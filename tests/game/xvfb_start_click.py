"""A click on Quit while the game is still starting.

    xvfb_start_click.py <maze executable> <game directory>

Copies the game directory (DATA/, maze.cfg) and the executable into a
temporary directory and starts the game there with SDL's X11 video driver and
dummy audio on a private Xvfb display: first on the bare server, then under
openbox (started on the display). The window shows before the game has
loaded its scene. As soon as it is mapped the game is stopped (SIGSTOP), so
that what follows surely comes during its start-up: the pointer is still
where the test left it (the start-up ends by putting it on the start point;
a start caught too late is made again, up to STARTS times). The left button
is pressed and released over Quit, then the pointer moved away, and the
game continued (SIGCONT). The click is judged where it was made: the game
ends within QUIT_SECONDS with status 0, maze.cfg written back.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import (Failed, client_area, game_copy, pointer, read_cfg, run_on_xvfb, start_openbox,  # noqa: E402
                       status_within, xdotool)
from xvfb_starts import game_started  # noqa: E402

AWAY = (1010, 750)     # the pointer before a start and after the click: away from the window
MAP_SECONDS = 60       # from the start to the window mapped
SETTLE_SECONDS = 0.2   # the stopped game's last requests carried out by the server
QUIT_SECONDS = 30      # from the game continued to its end
STARTS = 10            # starts tried, each until one is stopped during its start-up


def mapped_window(start, cfg):
    """Waits for the game's window to be mapped: its id."""
    while True:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + cfg["WND_NAME"] + "$"],
                               env=dict(os.environ, DISPLAY=start.display), capture_output=True, text=True).stdout
        if found.split():
            return found.split()[0]
        if start.proc.poll() is not None:
            raise Failed(f"the game ended with status {start.proc.returncode} before its window showed")
        if time.monotonic() - start.started > MAP_SECONDS:
            raise Failed(f"no window within {MAP_SECONDS} s of the start")
        time.sleep(0.005)


def click_quit_during_start_up(start, cfg):
    """With the game stopped as soon as its window is mapped, a click on
    Quit's place and the pointer moved away; the game continued. False when
    the start-up had ended before the stop (nothing clicked)."""
    window = mapped_window(start, cfg)
    start.proc.send_signal(signal.SIGSTOP)
    try:
        time.sleep(SETTLE_SECONDS)
        if pointer(start.display) != AWAY:
            return False
        x0, y0, _, _ = client_area(start.display, window)
        xdotool(start.display, "mousemove", x0 + int(cfg["but_exit_x"]) + 60, y0 + int(cfg["but_exit_y"]) + 20,
                "click", 1, "mousemove", *AWAY)
    finally:
        start.proc.send_signal(signal.SIGCONT)
    return True


def quit_while_starting(what, game, env, display, cfg):
    cfg_path = os.path.join(game, "maze.cfg")
    for n in range(1, STARTS + 1):
        xdotool(display, "mousemove", *AWAY)
        with game_started(what, game, env, display) as start:
            written = os.stat(cfg_path).st_mtime_ns
            if not click_quit_during_start_up(start, cfg):
                continue
            status = status_within(start.proc, QUIT_SECONDS,
                                   f"the game still runs {QUIT_SECONDS} s after it went on from the click on Quit")
            unwritten = os.stat(cfg_path).st_mtime_ns == written
            if status != 0 or unwritten:
                raise Failed(f"status {status} after the click on Quit" + (", maze.cfg not written back" if unwritten
                                                                          else ""))
            print(f"{what}: a click on Quit during the start-up (start {n}) ended the game, status 0, maze.cfg "
                  "written back")
            return
    raise Failed(f"{what}: each of {STARTS} starts had ended its start-up before the game could be stopped")


def main():
    maze, game_dir = sys.argv[1:3]

    def test(run):
        game, env = game_copy(maze, game_dir, run.tmp)
        cfg = read_cfg(os.path.join(game, "maze.cfg"))
        quit_while_starting("on the bare server", game, env, run.display, cfg)
        start_openbox(run)
        quit_while_starting("under openbox", game, env, run.display, cfg)

    return run_on_xvfb("talvo-xvfb-start-click-", test)


if __name__ == "__main__":
    sys.exit(main())
