"""The game held while the pointer goes its way, under a real X server.

    xvfb_stall.py <maze executable> <game directory>

Copies the game directory (DATA/, maze.cfg) and the executable into a
temporary directory and starts the game there with SDL's X11 video driver and
dummy audio on a private Xvfb display. Each time below the game is stopped
(SIGSTOP) once it has drawn the ball where the pointer stands, xdotool moves
the pointer while it is held, one move to each place named, and the game is
continued (SIGCONT): its next pass takes every move at once, as a pass that
comes late on a loaded machine or over a slow link does.

- From the start point round the solution's first two turns to the third,
  held for STALL_SECONDS: the straight line from the start to there crosses
  a wall of the mask (checked), the way the pointer went does not. The ball
  must be drawn at the third turn, no banner shown.
- Straight back to the start point, held: across that wall, GAME OVER must
  show.
- Held again: the left button pressed and released over New, then the
  pointer moved away from the button. The new run must start: the pointer
  put on the start point, the ball drawn there, no banner (the move away,
  made before, is not walked).
- The whole solution from the start point, held at every third turn while
  the pointer goes round them: no banner on the way; at the goal the run is
  won.
- Quit: the game ends with status 0 and a best_result above 0.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import os
import signal
import sys
import time

from PIL import Image, ImageChops, ImageGrab

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import (BALL_PELS, GAME_SECONDS, HOLD_SECONDS, Failed, Scene, click_quit, client_area,  # noqa: E402
                       end_and_show, game_copy, launch, near, pointer, read_cfg, run_on_xvfb, started_window,
                       xdotool)

STALL_SECONDS = 1.0     # the game held while the pointer goes round the corners
SHORT_STALL = 0.2       # the same along the whole solution
SHOWN_SECONDS = 30      # from the game continued to its picture of that pass (a loaded machine)
BANNER_SHARE = 0.5      # of the banner's pels changed: the banner shows
STEADY_SECONDS = 0.5    # a banner that did not come within this of the ball drawn never comes for that pass


def turns(points):
    """The points where the solution changes direction, in order."""
    return [b for a, b, c in zip(points, points[1:], points[2:]) if (a[0] == b[0]) != (b[0] == c[0])]


def crosses_wall(mask, a, b):
    """Whether the straight line from a to b passes over a white pel of the mask."""
    n = max(abs(b[0] - a[0]), abs(b[1] - a[1]), 1)
    return any(mask.getpixel((a[0] + (b[0] - a[0]) * i // n, a[1] + (b[1] - a[1]) * i // n)) == (255, 255, 255)
               for i in range(n + 1))


class Game:
    """The running game on the display, seen through the screen."""

    def __init__(self, proc, display, scene, cfg, started):
        self.proc, self.display, self.scene, self.started = proc, display, scene, started
        x, y = int(cfg["game_over_x"]), int(cfg["game_over_y"])
        self.banner_rect = (x, y, x + 400, y + 120)
        self.no_banner = self.banner()

    def grab(self, rect):
        x0, y0 = self.scene.at(rect[0], rect[1])
        x1, y1 = self.scene.at(rect[2], rect[3])
        return ImageGrab.grab(bbox=(x0, y0, x1, y1), xdisplay=self.display).convert("RGB")

    def around(self, p):
        return self.grab((p[0] - 12, p[1] - 12, p[0] + 12, p[1] + 12))

    def banner(self):
        return self.grab(self.banner_rect)

    def banner_shown(self):
        """Whether most of the banner's place differs from the scene without it."""
        diff = ImageChops.difference(self.banner(), self.no_banner).convert("L")
        changed = sum(1 for v in diff.getdata() if v > 0)
        return changed > BANNER_SHARE * diff.size[0] * diff.size[1]

    def alive(self, what):
        if self.proc.poll() is not None:
            raise Failed(f"{what}: the game ended with status {self.proc.returncode}")
        if time.monotonic() - self.started > GAME_SECONDS:
            raise Failed(f"{what}: the game is still running after {GAME_SECONDS} s")

    def ball_drawn(self, p, before):
        changed = sum(1 for a, b in zip(self.around(p).getdata(), before.getdata()) if a != b)
        return changed >= BALL_PELS

    def move(self, p):
        xdotool(self.display, "mousemove", *self.scene.at(*p))

    def held(self, seconds, act):
        """act() while the game is stopped for at least `seconds`."""
        self.proc.send_signal(signal.SIGSTOP)
        try:
            until = time.monotonic() + seconds
            act()
            time.sleep(max(until - time.monotonic(), 0))
        finally:
            self.proc.send_signal(signal.SIGCONT)

    def walk_held(self, what, places, seconds):
        """Held while the pointer goes through the places; then the ball must
        be drawn at the last and no banner show."""
        last = places[-1]
        before = self.around(last)
        self.held(seconds, lambda: [self.move(p) for p in places])
        waited = time.monotonic()
        while not self.ball_drawn(last, before):
            if self.banner_shown():
                raise Failed(f"{what}: a banner shows, the ball not drawn at {last}")
            self.alive(what)
            if time.monotonic() - waited > SHOWN_SECONDS:
                raise Failed(f"{what}: the ball was not drawn at {last} within {SHOWN_SECONDS} s")
            time.sleep(0.02)
        steady = time.monotonic()
        while time.monotonic() - steady < STEADY_SECONDS:
            if self.banner_shown():
                raise Failed(f"{what}: a banner shows once the ball was drawn at {last}")
            time.sleep(0.05)

    def wait_banner(self, what):
        waited = time.monotonic()
        while not self.banner_shown():
            self.alive(what)
            if time.monotonic() - waited > SHOWN_SECONDS:
                raise Failed(f"{what}: no banner within {SHOWN_SECONDS} s")
            time.sleep(0.02)


def play_held(maze, game_dir, tmp, display):
    game, env = game_copy(maze, game_dir, tmp)
    env.update(DISPLAY=display)
    with open(os.path.join(game_dir, "solution.txt")) as f:
        solution = [tuple(int(v) for v in line.split()) for line in f if line.strip()]
    cfg = read_cfg(os.path.join(game, "maze.cfg"))
    start_point = (int(cfg["start_x"]), int(cfg["start_y"]))
    mask = Image.open(os.path.join(game, "DATA", "mask.bmp")).convert("RGB")
    corners = turns(solution)
    first = corners[:3]
    if not crosses_wall(mask, start_point, first[-1]):
        raise Failed(f"the line from the start {start_point} to the third turn {first[-1]} crosses no wall")

    before = pointer(display)
    proc, out = launch(game, env, tmp)
    try:
        started = time.monotonic()
        window = started_window(display, proc, before, cfg, GAME_SECONDS)
        xdotool(display, "windowfocus", "--sync", window)
        scene = Scene(client_area(display, window), False)
        if not near(pointer(display), scene.at(*start_point)):
            raise Failed(f"the pointer is at {pointer(display)}, not on the start point")
        # The scene drawn, the ball on the start point.
        black = Image.new("RGB", (24, 24))
        probe = Game(proc, display, scene, cfg, started)
        while not probe.ball_drawn(start_point, black):
            probe.alive("the start")
            time.sleep(0.05)
        time.sleep(HOLD_SECONDS)
        g = Game(proc, display, scene, cfg, started)

        g.walk_held("round two corners, held", first, STALL_SECONDS)
        print(f"held {STALL_SECONDS} s while the pointer went {start_point} -> {' -> '.join(map(str, first))}: "
              "the ball there, no banner")

        g.held(STALL_SECONDS, lambda: g.move(start_point))
        g.wait_banner("straight back across the wall, held")
        print(f"held while the pointer jumped {first[-1]} -> {start_point}: GAME OVER")

        new = (int(cfg["but_new_x"]) + 60, int(cfg["but_new_y"]) + 20)
        away = (new[0], new[1] - 200)

        def click_new_and_leave():
            g.move(new)
            xdotool(display, "mousedown", 1)
            xdotool(display, "mouseup", 1)
            g.move(away)

        before_start = g.around(start_point)
        g.held(STALL_SECONDS, click_new_and_leave)
        waited = time.monotonic()
        while not (near(pointer(display), scene.at(*start_point)) and not g.banner_shown()):
            g.alive("New clicked, held")
            if time.monotonic() - waited > SHOWN_SECONDS:
                raise Failed(f"New released over the button, the pointer gone by the pass: no new run within "
                             f"{SHOWN_SECONDS} s (pointer at {pointer(display)})")
            time.sleep(0.02)
        while not g.ball_drawn(start_point, before_start):
            g.alive("New clicked, held")
            if time.monotonic() - waited > SHOWN_SECONDS:
                raise Failed("the new run's ball was not drawn on the start point")
            time.sleep(0.02)
        time.sleep(STEADY_SECONDS)
        if g.banner_shown():
            raise Failed("the new run was lost at once: the move made before New was walked")
        print("held while New was clicked and the pointer left it: a new run, the ball on the start point")

        for n in range(0, len(corners), 3):
            chunk = corners[n:n + 3]
            g.walk_held(f"turns {n + 1} to {n + len(chunk)}, held", chunk, SHORT_STALL)
        goal = solution[-1]
        g.held(SHORT_STALL, lambda: g.move(goal))
        g.wait_banner("the goal reached, held")
        time.sleep(HOLD_SECONDS)
        g.move((int(cfg["but_exit_x"]) + 60, int(cfg["but_exit_y"]) + 20))
        click_quit(display, proc, max(GAME_SECONDS - (time.monotonic() - started), 1))
        best = int(read_cfg(os.path.join(game, "maze.cfg")).get("best_result", "0"))
        if best <= 0:
            raise Failed(f"best_result is {best}: the run held at every third turn was not won")
        print(f"the solution walked held at every third turn ({len(corners)} turns): won, best_result {best} ms, "
              "status 0")
    finally:
        end_and_show(proc, out)  # a kill ends a held game too


def main():
    maze, game_dir = sys.argv[1:3]

    def test(run):
        play_held(maze, game_dir, run.tmp, run.display)

    return run_on_xvfb("talvo-xvfb-stall-", test)


if __name__ == "__main__":
    sys.exit(main())
