"""The game's window shown larger than its scene: tiled by i3.

    xvfb_tiled.py <maze executable> <game directory>

Copies the game directory (DATA/, maze.cfg) and the executable into a
temporary directory and starts the game there with SDL's X11 video driver and
dummy audio on a private 1280 x 1024 Xvfb display managed by i3, a tiling
window manager (started with a configuration of its own: no bar, its IPC
socket in the test's directory; stopped by its pid). i3 floats the game's
window (its size is fixed). The pointer is left alone throughout but for the
clicks on New.
- The window is moved while floating, up and to the left: the desktop holds
  the game's earlier pictures where the tiled window will show more than its
  scene.
- The window is tiled: its client area grows to the screen less i3's
  borders. Within SHOW_SECONDS, and in every shot over the HOLD_SECONDS
  after, each pel of the client area right of and below the 800 x 600 scene
  is black. New pressed where the window shows it: the pointer lands on the
  start point and the run is under way in the scene at the top left (the
  ball on the start point, no banner).
- The window floats again: 800 x 600, and after New the same.
A termination signal then ends the game, which must exit with status 0.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import os
import subprocess
import sys
import time

from PIL import ImageGrab

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_desktop import on_start_point, run_goes_on, started  # noqa: E402
from xvfb_play import (Failed, client_area, game_copy, near, pointer, read_cfg, run_on_xvfb,  # noqa: E402
                       start_window_manager, xdotool)
from xvfb_starts import H, W, background, game_started  # noqa: E402

SCREEN = "1280x1024x24"
SHOW_SECONDS = 15    # from a change of the window to its picture right (a busy machine)
HOLD_SECONDS = 0.5   # shots of the tiled window after its picture was right
MOVED_TO = (40, 30)  # where the floating window is moved (its frame)
HOLD_BUTTON_SECONDS = 0.3


class I3:
    """i3 on the test's display, told what to do through its IPC socket."""

    def __init__(self, run, default_focus=False):
        """With default_focus, i3's own focus rules: the window under the
        pointer takes the focus, and i3 warps the pointer as it likes."""
        self.display = run.display
        self.socket = os.path.join(run.tmp, "i3.sock")
        config = os.path.join(run.tmp, "i3.config")
        with open(config, "w") as f:
            f.write("# i3 config file (v4)\n"
                    f"ipc-socket {self.socket}\n"
                    "font pango:monospace 8\n")
            if not default_focus:
                f.write("focus_follows_mouse no\n"
                        "mouse_warping none\n")
        start_window_manager(run, ["i3", "-c", config])

    def command(self, window, what):
        done = subprocess.run(["i3-msg", "-s", self.socket, f"[id={window}] {what}"],
                              env=dict(os.environ, DISPLAY=self.display), capture_output=True, text=True,
                              timeout=20)
        if done.returncode != 0 or '"success":true' not in done.stdout:
            raise Failed(f"i3-msg {what}: {done.returncode} {done.stdout.strip()} {done.stderr.strip()}")


def area_within(display, window, fits, what):
    """Waits until the window's client area (x, y, width, height) fits."""
    waited = time.monotonic()
    while not fits(area := client_area(display, window)):
        if time.monotonic() - waited > SHOW_SECONDS:
            raise Failed(f"{what}: the client area is {area}")
        time.sleep(0.05)
    return area


def stale_pels(display, area):
    """How many pels of the client area right of and below the scene are not
    black."""
    x, y, w, h = area
    # Any channel that is not 0 makes the pel's grey level above 0.
    shot = ImageGrab.grab(bbox=(x, y, x + w, y + h), xdisplay=display).convert("RGB")
    lit = shot.point(lambda v: 255 if v else 0).convert("L")
    count = 0
    for part in (lit.crop((W, 0, w, h)), lit.crop((0, H, W, h))):
        count += part.width * part.height - part.histogram()[0]
    return count


def black_beyond_the_scene(display, area, what):
    waited = time.monotonic()
    while stale := stale_pels(display, area):
        if time.monotonic() - waited > SHOW_SECONDS:
            raise Failed(f"{what}: {stale} pels right of or below the scene are not black")
        time.sleep(0.05)
    held = time.monotonic()
    while time.monotonic() - held < HOLD_SECONDS:
        if stale := stale_pels(display, area):
            raise Failed(f"{what}: {stale} pels right of or below the scene are not black again")
        time.sleep(0.05)


def press_new(display, window, cfg, what):
    """New pressed where the window shows it: within SHOW_SECONDS the pointer
    is on the start point."""
    x, y, _, _ = client_area(display, window)
    xdotool(display, "mousemove", x + int(cfg["but_new_x"]) + 60, y + int(cfg["but_new_y"]) + 20)
    time.sleep(HOLD_BUTTON_SECONDS)
    xdotool(display, "mousedown", 1)
    time.sleep(HOLD_BUTTON_SECONDS)
    xdotool(display, "mouseup", 1)
    start = (x + int(cfg["start_x"]), y + int(cfg["start_y"]))
    waited = time.monotonic()
    while not near(pointer(display), start) and time.monotonic() - waited < SHOW_SECONDS:
        time.sleep(0.05)
    on_start_point(display, window, cfg, what)


def tiled_and_floated(game, env, display, i3, bkg, cfg):
    xdotool(display, "mousemove", 1270, 1010)  # away from where the window will be
    before = pointer(display)
    with game_started("under i3", game, env, display) as start:
        window = started(start, cfg, before)
        floating = client_area(display, window)
        if floating[2:] != (W, H):
            raise Failed(f"i3 did not float the window: its client area is {floating}")
        i3.command(window, f"move position {MOVED_TO[0]} {MOVED_TO[1]}")
        moved = area_within(display, window, lambda a: a[:2] != floating[:2], "moved while floating")
        time.sleep(0.3)  # the game follows a place that held still

        i3.command(window, "floating disable")
        tiled = area_within(display, window, lambda a: a[2] > W and a[3] > H, "tiled")
        black_beyond_the_scene(display, tiled, "tiled")
        press_new(display, window, cfg, "New while tiled")
        run_goes_on(display, window, bkg, cfg, "New while tiled", counting=False)
        black_beyond_the_scene(display, tiled, "tiled, a run under way")

        i3.command(window, "floating enable")
        floated = area_within(display, window, lambda a: a[2:] == (W, H), "floating again")
        press_new(display, window, cfg, "New floating again")
        run_goes_on(display, window, bkg, cfg, "New floating again", counting=False)
        start.end()
        print(f"under i3: floating at {floating[:2]}, moved to {moved[:2]}, tiled {tiled}, floating again at "
              f"{floated[:2]}")


def main():
    maze, game_dir = sys.argv[1:3]

    def test(run):
        game, env = game_copy(maze, game_dir, run.tmp)
        cfg = read_cfg(os.path.join(game, "maze.cfg"))
        tiled_and_floated(game, env, run.display, I3(run), background(game), cfg)

    return run_on_xvfb("talvo-xvfb-tiled-", test, SCREEN)


if __name__ == "__main__":
    sys.exit(main())
