"""The window fitted to a screen too small for it keeps the run through every
change of its size and state.

    xvfb_fitted.py <maze executable> <game directory> resized|minimised|shrunk|tiled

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
  as it is, away from the screen's corner, the screen's size is changed with
  xrandr to 800 x 600, where the window, as it is, must be moved wholly onto
  the screen, then to 640 x 480, where it must be fitted to the screen (its
  client area on it and smaller than the scene), then back to 1024 x 768,
  where it must show as it is again;
- tiled: under i3 on a 1024 x 600 Xvfb, where the window floats fitted,
  another client resizes it to 560 x 420, then i3 tiles it (moves and
  resizes it at once, larger than fitted) and floats it again, twice.
After each change, within SHOW_SECONDS the window is as said, shows the scene
(not black: the game drew it) and the pointer stands on the start point at
the window's scale; then a snapshot (F9) must
show the run going on: the ball on the start point and nothing else drawn
over the maze (no banner). Then a click on Quit where the window shows it
ends the game with status 0.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import os
import subprocess
import sys
import time

from PIL import ImageGrab

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import (HOLD_SECONDS, Failed, Scene, click_quit, client_area, end_and_show, game_copy,  # noqa: E402
                       launch, near, pointer, read_cfg, run_on_xvfb, start_openbox, started_window, xdotool)
from xvfb_screen_change import resize_screen, start_xephyr  # noqa: E402
from xvfb_tiled import I3  # noqa: E402

START_SECONDS = 60   # from the game's start to the end of its start-up
SHOW_SECONDS = 60    # from a change of the window to the pointer where it belongs: only a hang
QUIT_SECONDS = 30    # from the click on Quit to the game's end
AWAY_SECONDS = 0.5   # the window minimised: passes of the game meanwhile
MINIMISED = 3
TILED = 2
CHECK_SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_scene.py")
SNAPSHOT_BYTES = 54 + 800 * 600 * 3  # a 24-bit BMP of the scene, whole


def sized(width, height):
    """A window shown at width x height."""
    return lambda area: area[2:] == (width, height)


def wholly_on(width, height, area):
    """Whether the client area lies wholly on a screen of width x height."""
    return 0 <= area[0] and 0 <= area[1] and area[0] + area[2] <= width and area[1] + area[3] <= height


def on_screen(width, height):
    """A window fitted to a screen of width x height."""
    return lambda area: wholly_on(width, height, area) and area[2] < Scene.W and area[3] < Scene.H


def as_it_is_on_screen(width, height):
    """A window shown as it is, wholly on a screen of width x height."""
    return lambda area: wholly_on(width, height, area) and area[2:] == (Scene.W, Scene.H)


# Sizes another client gives the fitted window, one after another.
RESIZES = [(300 + 340 * n // 24, 240 + 240 * ((n * 7) % 25) // 24) for n in range(25)]
RESIZE_SECONDS = 0.4


def resized(start, check):
    for size in ((560, 420), (420, 315)):
        xdotool(start.display, "windowsize", start.window, *size)
        check(f"resized to {size[0]} x {size[1]}", sized(*size))
    # Many resizes, the pointer left alone: it keeps its place in the scene.
    for size in RESIZES:
        xdotool(start.display, "windowsize", start.window, *size)
        time.sleep(RESIZE_SECONDS)
    check(f"resized {len(RESIZES)} times, to {RESIZES[-1][0]} x {RESIZES[-1][1]} at last", sized(*RESIZES[-1]))


def minimised(start, check):
    shown = client_area(start.display, start.window)
    for n in range(MINIMISED):
        xdotool(start.display, "windowminimize", "--sync", start.window)
        time.sleep(AWAY_SECONDS)
        # Without --sync: xdotool then waits for a property openbox does not keep.
        xdotool(start.display, "windowactivate", start.window)
        check(f"minimised and restored, {n + 1} of {MINIMISED}", lambda area: area == shown)


def shrunk(start, check):
    shown = client_area(start.display, start.window)
    if wholly_on(800, 600, shown):
        raise Failed(f"the window started at {shown}, where an 800 x 600 screen holds it: no test of a move")
    resize_screen(start.display, "800x600")
    check("the screen shrunk to 800 x 600", as_it_is_on_screen(800, 600))
    resize_screen(start.display, "640x480")
    check("the screen shrunk to 640 x 480", on_screen(640, 480))
    resize_screen(start.display, "1024x768")
    check("the screen grown back to 1024 x 768", sized(Scene.W, Scene.H))


def tiled(start, check):
    xdotool(start.display, "windowsize", start.window, 560, 420)
    check("resized to 560 x 420 while floating", sized(560, 420))
    for n in range(TILED):
        start.i3.command(start.window, "floating disable")
        check(f"tiled, {n + 1} of {TILED}", lambda area: area[2] > Scene.W)
        start.i3.command(start.window, "floating enable")
        check(f"floating again, {n + 1} of {TILED}", lambda area: area[2] < Scene.W)


# Each part: its change, and the screen of the Xvfb it starts.
PARTS = {"resized": (resized, "640x480x24"), "minimised": (minimised, "640x480x24"),
         "shrunk": (shrunk, "1600x1200x24"), "tiled": (tiled, "1024x600x24")}


class Start:
    """The game's start on a display, and what the changes need of it."""

    def __init__(self, display, window, i3):
        self.display, self.window, self.i3 = display, window, i3


def drawn(display, area):
    """Whether the client area shows the scene, not the black of a window
    the game has not drawn yet (most of the scene's picture is not black)."""
    if area[2] <= 0 or area[3] <= 0:
        return False
    scene = Scene.of_window(area)
    x, y, w, h = scene.x0, scene.y0, scene.pw, scene.ph
    shot = ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=display).convert("L")
    return sum(1 for p in shot.getdata() if p > 0) > w * h // 2


def run_goes_on(display, window, game, cfg, what, placed):
    """Within SHOW_SECONDS the window's client area is as `placed` wants it
    and the pointer stands on the start point at the window's scale; a
    snapshot then shows the ball there and no banner. The scene's places."""
    start_point = (int(cfg["start_x"]), int(cfg["start_y"]))
    waited = time.monotonic()
    while True:
        area = client_area(display, window)
        scene = Scene.of_window(area)
        if placed(area) and near(pointer(display), scene.at(*start_point)) and drawn(display, area):
            break
        if time.monotonic() - waited > SHOW_SECONDS:
            raise Failed(f"{what}: the window at {area}, the pointer at {pointer(display)} (the start point at "
                         f"{scene.at(*start_point)}), the scene drawn: {drawn(display, area)}, after {SHOW_SECONDS} s")
        time.sleep(0.1)
    taken = [name for name in os.listdir(game) if name.endswith(".bmp")]
    snapshot = os.path.join(game, f"{cfg['WND_NAME']}_{len(taken)}.bmp")
    xdotool(display, "keydown", "F9")
    time.sleep(HOLD_SECONDS)
    xdotool(display, "keyup", "F9")
    waited = time.monotonic()
    while not os.path.exists(snapshot) or os.path.getsize(snapshot) < SNAPSHOT_BYTES:
        if time.monotonic() - waited > SHOW_SECONDS:
            raise Failed(f"{what}: no snapshot {os.path.basename(snapshot)} within {SHOW_SECONDS} s of F9")
        time.sleep(0.1)
    checked = subprocess.run([sys.executable, CHECK_SCENE, "bmp", snapshot, os.path.join(game, "DATA", "bkg.jpg"),
                              *map(str, start_point)], capture_output=True, text=True)
    if checked.returncode != 0:
        raise Failed(f"{what}: the snapshot is not the run going on, the ball on the start point:\n{checked.stderr}")
    return scene


def main():
    maze, game_dir, part = sys.argv[1:4]
    change, screen = PARTS[part]

    def test(run):
        display, i3 = run.display, None
        if part == "minimised":
            start_openbox(run)
        if part == "shrunk":
            display = start_xephyr(run)
        if part == "tiled":
            i3 = I3(run)
        game, env = game_copy(maze, game_dir, run.tmp)
        env.update(DISPLAY=display)
        cfg = read_cfg(os.path.join(game, "maze.cfg"))
        xdotool(display, "mousemove", 5, 5)
        before = pointer(display)
        proc, out = launch(game, env, run.tmp)
        try:
            window = started_window(display, proc, before, cfg, START_SECONDS)
            # Without a window manager nothing gives the window the focus.
            xdotool(display, "windowfocus", "--sync", window)
            scene = run_goes_on(display, window, game, cfg, "started", lambda area: True)

            def check(what, placed):
                nonlocal scene
                scene = run_goes_on(display, window, game, cfg, what, placed)
                if proc.poll() is not None:
                    raise Failed(f"the game ended with status {proc.returncode} after it was {what}")
                print(f"{what}: the window at {client_area(display, window)}, the run going on")

            change(Start(display, window, i3), check)
            xdotool(display, "mousemove", *scene.at(int(cfg["but_exit_x"]) + 60, int(cfg["but_exit_y"]) + 20))
            click_quit(display, proc, QUIT_SECONDS)
        finally:
            end_and_show(proc, out)

    return run_on_xvfb(f"talvo-xvfb-fitted-{part}-", test, screen=screen)


if __name__ == "__main__":
    sys.exit(main())
