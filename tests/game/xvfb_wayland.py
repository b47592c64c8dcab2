"""The game on a Wayland compositor: weston, nested in a private Xvfb (its
X11 backend; its headless backend has no pointer), with its Xwayland.

    xvfb_wayland.py <maze executable> <game directory> <test_platform_window>

Through Xwayland (DISPLAY naming weston's X server, as a Wayland desktop
runs the game), the pointer moved only on the outer display, whose pointer
weston follows. The pointer waits on weston's panel while the game starts,
so that only the game moves Xwayland's pointer then:
- once start-up has ended the pointer stands within a pel of the start point
  of the client area where weston put the window (not where the game asked;
  weston places it only once it has shown the window's first picture, late
  on a busy machine);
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
  within START_SECONDS: on the standard error with no zenity on its PATH
  (no box can be shown), and where zenity is installed also in the box SDL
  shows through it, which is answered as a player closes it (Escape).

LeakSanitizer is off on SDL's Wayland driver: Mesa's EGL, which it loads for
its window surfaces, leaks in libraries it unloads again, where no
suppression can name them.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb, weston or
Xwayland does not start).
"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import (SKIP, Failed, client_area, game_copy, near, pointer, read_cfg, run_on_xvfb,  # noqa: E402
                       xdotool)
from xvfb_starts import game_started  # noqa: E402

START_SECONDS = 60     # weston's start, and the game's from its start to its end
WAIT_SECONDS = 30      # from a move on the outer display to weston's answer on its X server
WAYLAND_TEST = "WindowTest.OnWaylandAShownWindowIsMappedAndGetsTheFocus"
# weston's output, narrower than the outer screen (1024 x 768, xvfb_play):
# the pointer can stand beside it.
OUTPUT_W, OUTPUT_H = 1000, 768
BOX_PROGRAM = "zenity"  # what SDL's Wayland driver shows its boxes with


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
                                 f"--width={OUTPUT_W}", f"--height={OUTPUT_H}", "--idle-time=0", f"--log={log}"],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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


class Weston:
    """weston's output as the outer display shows it, and the pointer moved
    there. weston's X11 backend takes the pointer's place only when the
    pointer enters its window, and otherwise follows its moves relative to
    the last place it saw (moves it missed, or clamped at an edge, would put
    it off for good): every move here enters the output afresh from beside
    it. weston keeps its pointer where it last was when the outer one leaves,
    and gives a window mapped under it the pointer: the pointer is parked on
    weston's panel, where no X window comes."""

    def __init__(self, display, xwayland):
        self.display, self.xwayland = display, xwayland
        tree = subprocess.run(["xwininfo", "-root", "-children"], env=dict(os.environ, DISPLAY=display),
                              capture_output=True, text=True, timeout=20).stdout
        corner = [client_area(display, line.split()[0])[:2] for line in tree.splitlines()
                  if '"Weston Compositor' in line]
        if not corner:
            raise Failed(f"weston's window is not on the display:\n{tree}")
        self.x0, self.y0 = corner[0]
        if self.x0 + OUTPUT_W + 12 >= 1024:
            raise Failed(f"no room beside weston's output at {corner[0]}")

    def enter(self, x, y):
        """The pointer onto (x, y) of weston's desktop from beside the output."""
        xdotool(self.display, "mousemove", self.x0 + OUTPUT_W + 12, self.y0 + y)
        xdotool(self.display, "mousemove", self.x0 + x, self.y0 + y)

    def park(self):
        self.enter(OUTPUT_W // 2, 8)

    def move(self, x, y):
        """The pointer onto (x, y) of weston's desktop, where an X window of
        Xwayland lies, once Xwayland's pointer is there."""
        self.enter(x, y)
        until(lambda: pointer(self.xwayland) == (x, y), f"Xwayland's pointer did not come to {(x, y)}")

    def key(self, name):
        """A key pressed on weston's keyboard (the outer display has no window
        manager: its keys go to the window under the pointer)."""
        self.park()
        xdotool(self.display, "key", name)

    def press(self, x, y):
        """The left button pressed and released at (x, y) of weston's desktop,
        held across passes of the game."""
        self.move(x, y)
        xdotool(self.display, "mousedown", 1)
        time.sleep(0.15)
        xdotool(self.display, "mouseup", 1)

    def under_pointer(self):
        """The X window under Xwayland's pointer (the root while weston holds
        the pointer, as it does for a move)."""
        return dict(v.split("=", 1) for v in xdotool(self.xwayland, "getmouselocation", "--shell").split())["WINDOW"]

    def drag(self, window, grab, step):
        """The window dragged by the point `grab` of its title bar, ten steps
        of `step`: its client area's place once weston has moved it and it
        has come to rest. The steps wait until weston has begun the move (its
        X window manager has had the press, late on a busy machine): weston
        then holds the pointer, which leaves the window on Xwayland."""
        at = client_area(self.xwayland, window)[:2]
        self.move(*grab)
        pressed = self.under_pointer()
        xdotool(self.display, "mousedown", 1)
        until(lambda: self.under_pointer() != pressed,
              "weston did not begin to move the window pressed by its title bar")
        for n in range(1, 11):
            xdotool(self.display, "mousemove", self.x0 + grab[0] + step[0] * n, self.y0 + grab[1] + step[1] * n)
            time.sleep(0.03)
        xdotool(self.display, "mouseup", 1)
        last = at
        waited = time.monotonic()
        while True:
            time.sleep(0.1)
            now = client_area(self.xwayland, window)[:2]
            if now != at and now == last:
                return now
            if time.monotonic() - waited > WAIT_SECONDS:
                raise Failed(f"weston did not move the window dragged by its title bar from {at} (now at {now})")
            last = now


def until(done, failure, seconds=WAIT_SECONDS):
    """Waits until done(); fails with `failure` (or what it returns) after
    `seconds`."""
    waited = time.monotonic()
    while not done():
        if time.monotonic() - waited > seconds:
            raise Failed(failure() if callable(failure) else failure)
        time.sleep(0.02)


def through_xwayland(maze, game_dir, tmp, output):
    """The game on weston's X server, its pointer moved on the outer display."""
    xwayland = output.xwayland
    game, env = game_copy(maze, game_dir, os.path.join(tmp, "xwayland"))
    env.pop("WAYLAND_DISPLAY", None)
    cfg = read_cfg(os.path.join(game, "maze.cfg"))
    start_point = (int(cfg["start_x"]), int(cfg["start_y"]))
    output.park()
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
        x1, y1 = output.drag(window, (x0 + 300, y0 - 12), (15, 8))
        output.press(x1 + int(cfg["but_new_x"]) + 60, y1 + int(cfg["but_new_y"]) + 20)
        until(lambda: near(pointer(xwayland), (x1 + start_point[0], y1 + start_point[1])),
              lambda: f"New after a move from {(x0, y0)} to {(x1, y1)}: the pointer is at {pointer(xwayland)}, "
              "not on the start point", seconds=5)
        start.end()
        print(f"through Xwayland: the window put at {(x0, y0)}, the pointer on its start point; dragged to "
              f"{(x1, y1)}, New put the pointer on the start point there")


def on_wayland(base, socket):
    env = {k: v for k, v in base.items() if not k.startswith("SDL_")}
    env.pop("DISPLAY", None)
    env.update(SDL_VIDEODRIVER="wayland", SDL_AUDIODRIVER="dummy", WAYLAND_DISPLAY=socket,
               ASAN_OPTIONS="detect_leaks=0")
    return env


def path_without(program):
    """PATH without the directories that hold `program`."""
    return os.pathsep.join(d for d in os.environ.get("PATH", "").split(os.pathsep)
                           if d and not os.access(os.path.join(d, program), os.X_OK))


def box_of(pid):
    """The text of the box a process shows through zenity (its child's
    --text), or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline") as f:
                argv = f.read().split("\0")
        except (OSError, IndexError, ValueError):
            continue
        if parent == pid and os.path.basename(argv[0]) == BOX_PROGRAM and "--text" in argv[:-1]:
            return argv[argv.index("--text") + 1]
    return None


def ended(proc, output, what):
    """Waits for the game to end, closing the box it shows through zenity
    with Escape on weston's keyboard (again each second until it is gone):
    the box's text, or None where it showed none."""
    box = None
    started = time.monotonic()
    try:
        while proc.poll() is None:
            if time.monotonic() - started > START_SECONDS:
                raise Failed(f"{what}: the game on SDL's Wayland driver did not end within {START_SECONDS} s")
            box = box or box_of(proc.pid)
            if box:
                output.key("Escape")
                time.sleep(1)
            time.sleep(0.05)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    return box


def refused_on_wayland(maze, game_dir, tmp, socket, output):
    """The game on SDL's Wayland driver ends with status 1 and says why and
    what to do: on the standard error where no box can be shown (no zenity on
    its PATH), and in the box zenity shows where it is installed."""
    cases = [("no box", path_without(BOX_PROGRAM), False)]
    if shutil.which(BOX_PROGRAM):
        cases.append((f"its box shown by {BOX_PROGRAM}", os.environ.get("PATH", ""), True))
    else:
        print(f"{BOX_PROGRAM} is not installed: the box shown through it is not tried")
    for n, (what, path, shows_box) in enumerate(cases):
        game, env = game_copy(maze, game_dir, os.path.join(tmp, f"wayland-{n}"))
        started = time.monotonic()
        with open(os.path.join(game, "run.log"), "w+") as out:
            proc = subprocess.Popen([os.path.join(game, "maze")], cwd=game, stdout=out, stderr=out,
                                    env=dict(on_wayland(env, socket), PATH=path))
            box = ended(proc, output, what)
            out.seek(0)
            said = out.read()
        if proc.returncode != 1:
            raise Failed(f"{what}: the game on SDL's Wayland driver ended with status {proc.returncode}, "
                         f"not 1:\n{said}")
        if shows_box and box is None:
            raise Failed(f"{what}: no box was shown through {BOX_PROGRAM}:\n{said}")
        told = " ".join((box or said).split())
        if "can't put the mouse pointer on the start point" not in told or "SDL_VIDEODRIVER unset" not in told:
            raise Failed(f"{what}: the game did not say why it ended and what to do:\n{box or said}")
        print(f"on weston, {what}: the game refused in {time.monotonic() - started:.1f} s with status 1")


def main():
    maze, game_dir, window_test = sys.argv[1:4]

    def test(run):
        socket, xwayland = start_weston(run)
        output = Weston(run.display, xwayland)
        output.park()
        through_xwayland(maze, game_dir, run.tmp, output)

        shown = subprocess.run([window_test, f"--gtest_filter={WAYLAND_TEST}"],
                               env=on_wayland(dict(os.environ, XDG_RUNTIME_DIR=run.tmp), socket),
                               capture_output=True, text=True, timeout=START_SECONDS)
        if shown.returncode != 0 or f"[       OK ] {WAYLAND_TEST}" not in shown.stdout:
            raise Failed(f"the window test on Wayland:\n{shown.stdout}{shown.stderr}")
        print("on weston: a window mapped without a present")
        refused_on_wayland(maze, game_dir, run.tmp, socket, output)

    def skipping(run):
        try:
            test(run)
        except Skipped as e:
            print(e)
            sys.exit(SKIP)

    return run_on_xvfb("talvo-xvfb-wayland-", skipping)


if __name__ == "__main__":
    sys.exit(main())
