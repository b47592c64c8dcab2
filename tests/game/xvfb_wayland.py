"""The game on a Wayland compositor: weston, nested in a private Xvfb (its
X11 backend; its headless backend has no pointer), with its Xwayland.

    xvfb_wayland.py <maze executable> <game directory> <test_platform_window>

Through Xwayland (DISPLAY naming weston's X server, as a Wayland desktop
runs the game), the pointer moved only on the outer display, whose pointer
weston follows:
- once start-up has ended the pointer stands within a pel of the start point
  of the client area where weston put the window (not where the game asked),
  and the run is under way;
- the window dragged by its title bar (weston moves the frame it made and
  tells the game nothing), then New pressed where the window now is: the
  pointer goes to the start point of the window's new place;
- a termination signal ends the game with status 0.

With SDL_VIDEODRIVER=wayland and weston's socket:
- the platform's window test for Wayland must pass (not be skipped): a
  window shown, with nothing presented, is mapped by the compositor and gets
  the focus (a compositor maps no window without a picture);
- the game, which cannot place the pointer there, must say so, naming the
  way that works (Xwayland: SDL_VIDEODRIVER unset), and end with status 1
  within START_SECONDS.

LeakSanitizer is off on SDL's Wayland driver: Mesa's EGL, which it loads for
its window surfaces, leaks in libraries it unloads again, where no
suppression can name them.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb, weston or
Xwayland does not start).
"""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import (SKIP, Failed, client_area, drag, game_copy, near, pointer, read_cfg,  # noqa: E402
                       run_on_xvfb, xdotool)
from xvfb_starts import game_started  # noqa: E402

START_SECONDS = 60     # weston's start, and the game's from its start to its end
WAYLAND_TEST = "WindowTest.OnWaylandAShownWindowIsMappedAndGetsTheFocus"


class Skipped(Exception):
    pass


def start_weston(run):
    """weston with its X11 backend and Xwayland on the test's display: the
    path of its Wayland socket and the name of its X display once they are
    there. Stopped with the servers."""
    runtime = os.path.join(run.tmp, "weston-runtime")
    os.mkdir(runtime, 0o700)
    log = os.path.join(run.tmp, "weston.log")
    env = dict(os.environ, DISPLAY=run.display, XDG_RUNTIME_DIR=runtime)
    env.pop("WAYLAND_DISPLAY", None)
    try:
        proc = subprocess.Popen(["weston", "--backend=x11-backend.so", "--xwayland", "--socket=talvo-test",
                                 "--width=1024", "--height=768", "--idle-time=0", f"--log={log}"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError as e:
        raise Skipped(f"weston could not start: {e}")
    run.servers.append(proc)
    socket = os.path.join(runtime, "talvo-test")
    started = time.monotonic()
    while True:
        said = open(log, errors="replace").read() if os.path.exists(log) else ""
        found = re.search(r"xserver listening on display (:\d+)", said)
        if os.path.exists(socket) and found:
            return socket, found.group(1)
        if proc.poll() is not None or time.monotonic() - started > START_SECONDS:
            lines = said.strip().splitlines()
            raise Skipped("weston or its Xwayland could not start: " + (lines[-1] if lines else "no socket"))
        time.sleep(0.05)


def weston_output(display):
    """Where the outer display shows weston's output window (its corner)."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, timeout=20).stdout
    for line in tree.splitlines():
        if '"Weston Compositor' in line:
            return client_area(display, line.split()[0])[:2]
    raise Failed(f"weston's window is not on the display:\n{tree}")


def through_xwayland(run, maze, game_dir, xwayland):
    """The game on weston's X server, its pointer moved on the outer display."""
    tmp = os.path.join(run.tmp, "xwayland")
    os.mkdir(tmp)
    game, env = game_copy(maze, game_dir, tmp)
    env.pop("WAYLAND_DISPLAY", None)
    cfg = read_cfg(os.path.join(game, "maze.cfg"))
    start_point = (int(cfg["start_x"]), int(cfg["start_y"]))
    # weston's output as the outer display shows it: places of weston's
    # desktop are offset by its corner.
    ox, oy = weston_output(run.display)
    before = pointer(xwayland)
    with game_started("through Xwayland", game, env, xwayland) as start:
        while pointer(xwayland) == before:
            if start.proc.poll() is not None:
                raise Failed(f"the game ended during start-up with status {start.proc.returncode}")
            if time.monotonic() - start.started > START_SECONDS:
                raise Failed(f"the game did not place the pointer within {START_SECONDS} s")
            time.sleep(0.05)
        window = xdotool(xwayland, "search", "--sync", "--name", "^" + cfg["WND_NAME"] + "$").split()[0]
        x0, y0, _, _ = client_area(xwayland, window)
        at = pointer(xwayland)
        if not near(at, (x0 + start_point[0], y0 + start_point[1])):
            raise Failed(f"started: the pointer is at {at}, not on the start point of the window at {(x0, y0)}")
        drag(run.display, (ox + x0 + 300, oy + y0 - 12), (15, 8))
        x1, y1, _, _ = client_area(xwayland, window)
        if (x1, y1) == (x0, y0):
            raise Failed("weston did not move the window dragged by its title bar")
        xdotool(run.display, "mousemove", ox + x1 + int(cfg["but_new_x"]) + 60, oy + y1 + int(cfg["but_new_y"]) + 20)
        time.sleep(0.3)
        xdotool(run.display, "mousedown", 1)
        time.sleep(0.15)
        xdotool(run.display, "mouseup", 1)
        waited = time.monotonic()
        while not near(pointer(xwayland), (x1 + start_point[0], y1 + start_point[1])):
            if time.monotonic() - waited > 5:
                raise Failed(f"New after a move from {(x0, y0)} to {(x1, y1)}: the pointer is at "
                             f"{pointer(xwayland)}, not on the start point")
            time.sleep(0.05)
        start.end()
        print(f"through Xwayland: the window put at {(x0, y0)}, the pointer on its start point; dragged to "
              f"{(x1, y1)}, New put the pointer on the start point there")


def on_wayland(base, socket):
    env = {k: v for k, v in base.items() if not k.startswith("SDL_")}
    env.pop("DISPLAY", None)
    env.update(SDL_VIDEODRIVER="wayland", SDL_AUDIODRIVER="dummy", WAYLAND_DISPLAY=socket,
               ASAN_OPTIONS="detect_leaks=0")
    return env


def main():
    maze, game_dir, window_test = sys.argv[1:4]

    def test(run):
        socket, xwayland = start_weston(run)
        through_xwayland(run, maze, game_dir, xwayland)

        shown = subprocess.run([window_test, f"--gtest_filter={WAYLAND_TEST}"],
                               env=on_wayland(dict(os.environ, XDG_RUNTIME_DIR=run.tmp), socket),
                               capture_output=True, text=True, timeout=START_SECONDS)
        if shown.returncode != 0 or f"[       OK ] {WAYLAND_TEST}" not in shown.stdout:
            raise Failed(f"the window test on Wayland:\n{shown.stdout}{shown.stderr}")

        game, env = game_copy(maze, game_dir, run.tmp)
        started = time.monotonic()
        played = subprocess.run([os.path.join(game, "maze")], cwd=game, env=on_wayland(env, socket),
                                capture_output=True, text=True, timeout=START_SECONDS)
        said = played.stdout + played.stderr
        if played.returncode != 1:
            raise Failed(f"the game on SDL's Wayland driver ended with status {played.returncode}, not 1:\n{said}")
        if "can't put the mouse pointer on the start point" not in said or "SDL_VIDEODRIVER unset" not in said:
            raise Failed(f"the game did not say why it ended and what to do:\n{said}")
        print(f"on weston: a window mapped without a present; the game refused in "
              f"{time.monotonic() - started:.1f} s with status 1")

    def skipping(run):
        try:
            test(run)
        except Skipped as e:
            print(e)
            sys.exit(SKIP)

    return run_on_xvfb("talvo-xvfb-wayland-", skipping)


if __name__ == "__main__":
    sys.exit(main())
