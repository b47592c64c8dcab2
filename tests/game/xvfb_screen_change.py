"""The screen's size changed under the game in full screen.

    xvfb_screen_change.py <maze executable> <game directory> [--accelerated]

Starts Xephyr (1024 x 768, resizeable) inside a private Xvfb and copies the
game directory (DATA/, maze.cfg with FULL_SCREEN = 1) and the executable
into a temporary directory, where the game starts on Xephyr's display with
SDL's X11 video driver and dummy audio; no window manager runs. Once its
start-up has ended (the pointer on the start point), the ball is walked
along the maze's solution to the first turn that the largest of SIZES shows
beyond the smallest one's edges (so that the screen's shrinking moves the
pointer onto itself), and the screen's size is then changed with xrandr to
each of SIZES in turn, the pointer left alone. Each time, within
SHOW_SECONDS: the window covers the new screen, the pointer stands on that
turn at the new scale, and the screen shows the scene scaled to it with the
ball there and nothing else drawn over the maze (no banner: the run goes
on). Then a click on Quit where the screen shows it ends the game with
status 0.

--accelerated  the game's window surface through SDL's accelerated
               framebuffer (SDL_FRAMEBUFFER_ACCELERATION=1): SDL makes the
               window's X window anew for it, and selects its own events on
               the root anew as it does.
--many         the screen's size changed 21 times, to the modes of MANY in
               turn (some of other shapes, some taller than wide), each once
               the window covers the screen; the checks as above only after
               the last: the pointer never drifts.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import (BALL_PELS, STEP_SECONDS, Failed, Scene, click_quit, client_area,  # noqa: E402
                       display_given, end_and_show, game_copy, launch, near, pointer, read_cfg, run_on_xvfb,
                       scaled_scene_shown, set_cfg, started_window, xdotool)
from xvfb_starts import background  # noqa: E402

SIZES = ("800x600", "1280x1024", "640x480", "1024x768")
MANY = ("1152x864", "832x624", "720x400", "480x640", "1400x1050", "640x400", "1280x960", "800x600", "1600x1200",
        "640x480", "1280x1024", "720x400", "1152x864", "480x640", "832x624", "1400x1050", "640x400", "1280x960",
        "640x480", "1600x1200", "1024x768")
CHANGE_SECONDS = 0.3  # after the window covers a new screen: the game follows
START_SECONDS = 60   # from the game's start to the end of its start-up
SHOW_SECONDS = 60    # from a change of the screen to the scene shown at its scale: only a hang
QUIT_SECONDS = 30    # from the click on Quit to the game's end


def start_xephyr(run, screens=("-screen", "1024x768", "-resizeable")):
    """Xephyr on the test's Xvfb, on a free display of its own (stopped with
    the servers), its screen as Xephyr's options `screens` say: its display
    name."""
    read_end, write_end = os.pipe()
    log = open(os.path.join(run.tmp, "xephyr.log"), "w")
    proc = subprocess.Popen(["Xephyr", "-displayfd", str(write_end), *screens, "-noreset", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=log, stderr=log, env=dict(os.environ, DISPLAY=run.display))
    os.close(write_end)
    run.servers.append(proc)
    display = display_given(read_end)
    if not display:
        raise Failed("Xephyr gave no display number within 30 s")
    return display


def resize_screen(display, size):
    """The screen's size changed to WxH with xrandr."""
    done = subprocess.run(["xrandr", "-display", display, "-s", size], capture_output=True, text=True, timeout=20)
    if done.returncode != 0:
        raise Failed(f"xrandr -s {size}: {done.returncode} {done.stderr.strip()}")


def scene_at_scale(display, window, bkg, ball, size):
    """Waits until the window covers the screen of that size, the pointer
    stands on the scene's point `ball` at its scale and the screen shows the
    scene with the ball there; the scene's places."""
    waited = time.monotonic()
    while True:
        area = client_area(display, window)
        scene = Scene(area, True)
        start = scene.at(*ball)
        covers = area == (0, 0, *size)
        pointed = near(pointer(display), start)
        shown, differing, drawn = False, None, 0
        if covers:
            _, differing, drawn = scaled_scene_shown(display, scene, bkg, ball)
            shown = differing is None and drawn >= BALL_PELS // 2
        if covers and pointed and shown:
            return scene
        if time.monotonic() - waited > SHOW_SECONDS:
            raise Failed(f"{size[0]} x {size[1]}: the window at {area}, the pointer at {pointer(display)} (the ball's "
                         f"point {ball} at {start}), the scene shown at its scale: {shown} (differing at {differing}, "
                         f"{drawn} pels of the ball), after {SHOW_SECONDS} s")
        time.sleep(0.1)


def sizes(names=SIZES):
    return [tuple(int(v) for v in size.split("x")) for size in names]


def far_turn(solution):
    """The solution's turns up to the first that the largest screen of SIZES
    shows beyond the smallest one's edges."""
    largest, smallest = max(sizes()), min(sizes())  # of SIZES: MANY's go beyond
    scene = Scene((0, 0, *largest), True)
    turns = [b for a, b, c in zip(solution, solution[1:], solution[2:]) if (a[0] == b[0]) != (b[0] == c[0])]
    for n, (px, py) in enumerate(turns):
        x, y = scene.at(px, py)
        if x >= smallest[0] or y >= smallest[1]:
            return turns[:n + 1]
    raise Failed(f"no turn of the solution lies beyond {smallest} at the scale of {largest}")


def main():
    maze, game_dir = sys.argv[1:3]
    accelerated = "--accelerated" in sys.argv[3:]
    many = "--many" in sys.argv[3:]

    def test(run):
        display = start_xephyr(run)
        game, env = game_copy(maze, game_dir, run.tmp)
        env.update(DISPLAY=display)
        if accelerated:
            env.update(SDL_FRAMEBUFFER_ACCELERATION="1")
        set_cfg(os.path.join(game, "maze.cfg"), FULL_SCREEN="1")
        cfg = read_cfg(os.path.join(game, "maze.cfg"))
        start_point = (int(cfg["start_x"]), int(cfg["start_y"]))
        with open(os.path.join(game_dir, "solution.txt")) as f:
            way = far_turn([tuple(int(v) for v in line.split()) for line in f if line.strip()])
        bkg = background(game)
        xdotool(display, "mousemove", 5, 5)
        before = pointer(display)
        proc, out = launch(game, env, run.tmp)
        try:
            window = started_window(display, proc, before, cfg, START_SECONDS)
            scene = scene_at_scale(display, window, bkg, start_point, (1024, 768))
            for turn in way:
                xdotool(display, "mousemove", *scene.at(*turn))
                time.sleep(STEP_SECONDS)
            scene = scene_at_scale(display, window, bkg, way[-1], (1024, 768))
            if many:
                for size in sizes(MANY):
                    resize_screen(display, f"{size[0]}x{size[1]}")
                    waited = time.monotonic()
                    while client_area(display, window) != (0, 0, *size):
                        if time.monotonic() - waited > SHOW_SECONDS:
                            raise Failed(f"the window did not cover the {size} screen within {SHOW_SECONDS} s")
                        time.sleep(0.05)
                    time.sleep(CHANGE_SECONDS)
                scene = scene_at_scale(display, window, bkg, way[-1], sizes(MANY)[-1])
                print(f"{len(MANY)} changes of the screen's size: the scene at its scale, the ball at {way[-1]}")
            for size in [] if many else sizes():
                resize_screen(display, f"{size[0]}x{size[1]}")
                scene = scene_at_scale(display, window, bkg, way[-1], size)
                if proc.poll() is not None:
                    raise Failed(f"the game ended with status {proc.returncode} after the change to {size}")
                print(f"{size[0]}x{size[1]}: the scene at its scale, the ball at {way[-1]}")
            quit_at = scene.at(int(cfg["but_exit_x"]) + 60, int(cfg["but_exit_y"]) + 20)
            xdotool(display, "mousemove", *quit_at)
            click_quit(display, proc, QUIT_SECONDS)
        finally:
            end_and_show(proc, out)

    return run_on_xvfb("talvo-xvfb-screen-", test, screen="1600x1200x24")


if __name__ == "__main__":
    sys.exit(main())
