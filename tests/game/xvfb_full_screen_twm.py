"""The game in full screen under twm, a window manager that does not say it
runs and ignores the full-screen request.

    xvfb_full_screen_twm.py <maze executable> <game directory>

On a private Xvfb display of each size of SCREENS, managed by twm (started
with a home of its own, stopped by its pid), the game directory (DATA/,
maze.cfg with FULL_SCREEN = 1) and the executable are copied into a temporary
directory and the game is started there STARTS times with SDL's X11 video
driver and dummy audio. twm frames the window and gives it the size the game
asks for a moment after the game asked, below its title bar (which the game
then asks twm to move above the screen's edge; where the window ends up is
not checked). Each time:
- once the start-up has ended, the pointer stands on the start point as the
  window shows it at the scale its size gives (nearest pel, centred);
- within SHOW_SECONDS the screen shows the scene scaled into the window as
  it is: every pel of the background through R5G6B5 outside the band of
  texts and buttons, and the ball on the start point (the rows of the window
  below the screen's edge are not looked at);
- the window is then resized through twm to 7/8 of the screen each way (as
  a window manager may resize it at any time after the game's start), the
  pointer left alone: the game, which covers the screen itself where no
  window manager says it runs, asks for the screen's size again, and twm
  gives it below its title bar. Within SHOW_SECONDS the window is there and
  the screen shows the scene at its scale, the pointer and the ball still on
  the start point (the pointer kept through each size and place between);
- a click on Quit where the window shows it ends the game with status 0.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import os
import subprocess
import sys
import time

from PIL import Image, ImageGrab

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import (WM_SECONDS, Failed, Scene, click_quit, client_area, end_and_show, game_copy,  # noqa: E402
                       launch, near, pointer, read_cfg, run_on_xvfb, set_cfg, started_window, xdotool)
from xvfb_starts import background, scene_shown  # noqa: E402

SCREENS = ("1280x1024", "1024x768")
STARTS = 3
START_SECONDS = 60   # from the game's start to the end of its start-up
SHOW_SECONDS = 10    # from the end of start-up to the whole scene on the screen (a busy machine)
QUIT_SECONDS = 30    # from the click on Quit to the game's end


def start_twm(run):
    """twm managing the test's display, stopped with the servers. It says
    nothing on the root window: it manages the display once its icon
    manager's window is there."""
    home = os.path.join(run.tmp, "twm-home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ, DISPLAY=run.display, HOME=home)
    log = open(os.path.join(run.tmp, "twm.log"), "w")
    proc = subprocess.Popen(["twm"], env=env, stdout=log, stderr=log)
    run.servers.append(proc)
    started = time.monotonic()
    while True:
        if proc.poll() is not None:
            raise Failed(f"twm ended with status {proc.returncode} at its start")
        found = subprocess.run(["xdotool", "search", "--name", "^TWM Icon Manager$"], env=env, capture_output=True,
                               text=True)
        if found.returncode == 0 and found.stdout.split():
            return
        if time.monotonic() - started > WM_SECONDS:
            raise Failed(f"twm did not manage the display within {WM_SECONDS} s")
        time.sleep(0.05)


def shown_on_screen(display, scene, size):
    """The 800 x 600 scene as the screen shows it (see screen_scene of
    xvfb_play.py); rows the screen does not show are taken from its last."""
    width, height = size
    shot = ImageGrab.grab(xdisplay=display).convert("RGB").load()
    xs = [min(scene.at(x, 0)[0], width - 1) for x in range(Scene.W)]
    ys = [min(scene.at(0, y)[1], height - 1) for y in range(Scene.H)]
    out = Image.new("RGB", (Scene.W, Scene.H))
    out.putdata([shot[x, y] for y in ys for x in xs])
    return out


def scene_at_window_scale(display, window, size, bkg, start_point, tmp, moved_from=None):
    """Waits until the screen shows the scene at the scale of the window's
    size, the pointer on the start point at that scale, the window holding
    still (with moved_from: over the screen's size, elsewhere than that
    area); its area and scene."""
    waited = time.monotonic()
    while True:
        area = client_area(display, window)
        scene = Scene(area, True)
        start = scene.at(*start_point)
        pointed = near(pointer(display), start)
        shown = scene_shown(shown_on_screen(display, scene, size), bkg, *start_point)
        placed = moved_from is None or (area[2:] == size and area != moved_from)
        if placed and pointed and shown and client_area(display, window) == area:
            return area, scene
        if time.monotonic() - waited > SHOW_SECONDS:
            shown_on_screen(display, scene, size).save(os.path.join(tmp, "shown.png"))
            raise Failed(f"the window at {area} did not show the scene at its scale ({shown}) with the pointer "
                         f"on the start point {start} ({pointed}) within {SHOW_SECONDS} s")
        time.sleep(0.1)


def one_start(maze, game_dir, tmp, display, size):
    game, env = game_copy(maze, game_dir, tmp)
    env.update(DISPLAY=display)
    set_cfg(os.path.join(game, "maze.cfg"), FULL_SCREEN="1")
    cfg = read_cfg(os.path.join(game, "maze.cfg"))
    start_point = (int(cfg["start_x"]), int(cfg["start_y"]))
    bkg = background(game)
    xdotool(display, "mousemove", 5, 5)
    before = pointer(display)
    proc, out = launch(game, env, tmp)
    try:
        window = started_window(display, proc, before, cfg, START_SECONDS)
        # The scene at the window's scale, once twm has given it the size it
        # keeps (the pointer then stands on the start point at that scale).
        area, scene = scene_at_window_scale(display, window, size, bkg, start_point, tmp)
        if area[2] < Scene.W or area[3] < Scene.H:
            raise Failed(f"twm left the window at {area}, smaller than the scene")
        xdotool(display, "windowsize", window, size[0] * 7 // 8, size[1] * 7 // 8)
        area, scene = scene_at_window_scale(display, window, size, bkg, start_point, tmp, moved_from=area)
        quit_at = scene.at(int(cfg["but_exit_x"]) + 60, int(cfg["but_exit_y"]) + 20)
        xdotool(display, "mousemove", *quit_at)
        click_quit(display, proc, QUIT_SECONDS)
        print(f"{size[0]} x {size[1]}: the window resized and back at {area}, the scene at its scale, Quit at "
              f"{quit_at}: status 0")
    finally:
        end_and_show(proc, out)


def main():
    maze, game_dir = sys.argv[1:3]
    status = 0
    for screen in SCREENS:
        size = tuple(int(v) for v in screen.split("x"))

        def test(run):
            start_twm(run)
            for n in range(STARTS):
                tmp = os.path.join(run.tmp, str(n))
                os.mkdir(tmp)
                one_start(maze, game_dir, tmp, run.display, size)

        status = status or run_on_xvfb("talvo-xvfb-twm-", test, screen=screen + "x24")
    return status


if __name__ == "__main__":
    sys.exit(main())
