"""The run kept through what a desktop does to the game's window.

    xvfb_window_changes.py <maze executable> <game directory> <part>

Copies the game directory (DATA/, maze.cfg) and the executable into a
temporary directory and starts the game there, windowed, with SDL's X11 video
driver and dummy audio. The pointer is left alone throughout (but where a
part says otherwise); once the game's start-up has ended (the pointer on the
start point), the desktop changes the window, part by part:
- made_smaller: on a bare 1024 x 600 Xvfb, where the window shows as it is,
  another client makes it smaller (560 x 420), then as it was: the scene is
  scaled into the smaller window;
- past_screen: on a bare 640 x 480 Xvfb, where the window is fitted to the
  screen, another client makes it larger than the screen: it comes back
  onto the screen, fitted;
- moved: under openbox on 1024 x 768, another client (wmctrl) moves the
  window 30 pels right, then back while the pointer wiggles (2, 1 pels and
  back, 15 ms apart); then the player drags it with Alt held, the pointer
  going with it;
- openbox: under openbox on 640 x 480, the window in openbox's own
  full-screen state (which moves it to the screen's corner) and out of it,
  then openbox restarted (--restart) under the game;
- icewm: under icewm on 1024 x 768, the window moved by another client,
  then icewm replaced by a new icewm (--replace) under the game;
- i3: under i3 with its default focus (the window under the pointer takes
  it) on 1366 x 768, the window tiled; a second program opened beside it, a
  third while the pointer wiggles, both closed again: each time the window
  is tiled anew and the scene scaled into it where it is smaller. Then, the
  pointer taken to the right half of the game's tile, a program opened
  there: the pointer stays where it is and that program keeps the focus;
- stored_place: a place maze.cfg keeps (WINDOW_STORE_POSITION 1) from a
  larger screen (724, 568) under openbox, icewm and xfwm4 on 1024 x 768:
  the window, frame and all, lies on the screen;
- place_kept: a place maze.cfg keeps (50, 20) under openbox, icewm, xfwm4
  and twm on 1024 x 768, the game started and ended twice: shown at the
  same place both times, and the place kept as it was (a window manager
  takes a window's first place as its frame's: it must not creep);
- two_monitors: on Xephyr with two monitors (Xinerama: 1024 x 768 beside
  640 x 480), no window manager, the window placed from maze.cfg on the
  small monitor: fitted to it; then moved onto the large one: shown as it
  is.
After each change, within SHOW_SECONDS the window is as said and shows the
scene, the pointer stands on the start point at the window's scale (within
a pel: it never drifts), and a snapshot (F9) shows the run going on, no
banner. Then a click on Quit where the window shows it ends the game with
status 0.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_fitted import QUIT_SECONDS, START_SECONDS, as_it_is_on_screen, on_screen, run_goes_on, sized, \
    wholly_on  # noqa: E402
from xvfb_play import (Failed, Scene, click_quit, client_area, end_and_show, game_copy,  # noqa: E402
                       launch, pointer, read_cfg, run_on_xvfb, set_cfg, start_openbox, start_window_manager,
                       started_window, WM_SECONDS, xdotool)
from xvfb_screen_change import start_xephyr  # noqa: E402
from xvfb_tiled import I3  # noqa: E402

SHOW_SECONDS = 30    # from a change to the window as said: only a hang
BESIDE_SECONDS = 1   # the pointer and the focus watched after a program opened beside the game
WIGGLE_SECONDS = 0.015
FOCUS_HELD_SECONDS = 1  # the focus given back, and held so long: the window manager has managed the game


def wmctrl(display, *args):
    done = subprocess.run(["wmctrl", *map(str, args)], env=dict(os.environ, DISPLAY=display), capture_output=True,
                          text=True, timeout=20)
    if done.returncode != 0:
        raise Failed(f"wmctrl {' '.join(map(str, args))}: {done.returncode} {done.stderr.strip()}")


def wiggle(display):
    """The pointer moved by (2, 1) and back, as a hand at rest does."""
    xdotool(display, "mousemove_relative", "--", 2, 1)
    time.sleep(WIGGLE_SECONDS)
    xdotool(display, "mousemove_relative", "--", -2, -1)


def during_a_wiggle(display, command, env=None):
    """The command run while the pointer wiggles."""
    change = subprocess.Popen(command, env=env or dict(os.environ, DISPLAY=display), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    wiggle(display)
    change.wait(timeout=20)


def frame_of(display, window):
    """The frame a window manager says it put around the window (left, right,
    top, bottom), (0, 0, 0, 0) where it says none."""
    said = subprocess.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True).stdout
    return tuple(int(v) for v in said.split("=")[1].split(",")) if "=" in said else (0, 0, 0, 0)


def managed_anew(display, restart):
    """Calls restart(), which restarts or replaces the window manager, and
    returns once the new one has said on the root window that it manages
    the display (it sets the root's _NET_SUPPORTING_WM_CHECK anew, at times
    to the same window: the spy sees the setting, not a change)."""
    spy = subprocess.Popen(["xprop", "-root", "-spy", "_NET_SUPPORTING_WM_CHECK"],
                           env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE, text=True)
    try:
        said = []
        def listen():
            for line in spy.stdout:
                said.append(line)
        threading.Thread(target=listen, daemon=True).start()
        waited = time.monotonic()
        while not said:  # the spy is watching once it has said the property as it is
            if time.monotonic() - waited > WM_SECONDS:
                raise Failed(f"xprop -spy said nothing of the root within {WM_SECONDS} s")
            time.sleep(0.05)
        restart()
        waited = time.monotonic()
        while len(said) < 2:
            if time.monotonic() - waited > WM_SECONDS:
                raise Failed(f"no window manager managed the display anew within {WM_SECONDS} s")
            time.sleep(0.05)
    finally:
        spy.kill()
        spy.wait()


def focus_back(display, window):
    """The focus given back to the window (a window manager that started
    anew may leave it nowhere, and takes a while to manage the windows it
    found, unmapped meanwhile): given until the window has held it
    FOCUS_HELD_SECONDS."""
    env = dict(os.environ, DISPLAY=display)
    waited = time.monotonic()
    held = None
    while True:
        focused = subprocess.run(["xdotool", "getwindowfocus"], env=env, capture_output=True, text=True,
                                 timeout=20).stdout.strip()
        if focused != str(window):
            # Refused (BadMatch) while the window manager has it unmapped: given again.
            subprocess.run(["xdotool", "windowfocus", str(window)], env=env, capture_output=True, timeout=20)
            held = None
        elif held is None:
            held = time.monotonic()
        elif time.monotonic() - held >= FOCUS_HELD_SECONDS:
            return
        if time.monotonic() - waited > SHOW_SECONDS:
            raise Failed(f"the window did not keep the focus within {SHOW_SECONDS} s")
        time.sleep(0.1)


def area_moved(was, dx, dy):
    return lambda area: area[:2] == (was[0] + dx, was[1] + dy)


def move_client(display, window, to, wiggling=False):
    """The window's client area moved to `to` (x, y) by another client
    (wmctrl places the frame: its size is counted), while the pointer
    wiggles where asked."""
    left, _, top, _ = frame_of(display, window)
    command = ["wmctrl", "-i", "-r", str(window), "-e", f"0,{to[0] - left},{to[1] - top},-1,-1"]
    if wiggling:
        during_a_wiggle(display, command)
    else:
        wmctrl(display, *command[1:])


class Game:
    """The game started on a display, and the checks of its run."""

    def __init__(self, run, display, maze, game_dir, cfg_values=None):
        self.display = display
        tmp = os.path.join(run.tmp, f"start{sum(1 for n in os.listdir(run.tmp) if n.startswith('start'))}")
        os.mkdir(tmp)
        self.game, env = game_copy(maze, game_dir, tmp)
        env.update(DISPLAY=display)
        if cfg_values:
            set_cfg(os.path.join(self.game, "maze.cfg"), **cfg_values)
        self.cfg = read_cfg(os.path.join(self.game, "maze.cfg"))
        xdotool(display, "mousemove", 5, 5)
        before = pointer(display)
        self.proc, self.out = launch(self.game, env, tmp)
        try:
            self.window = started_window(display, self.proc, before, self.cfg, START_SECONDS)
            self.scene = run_goes_on(display, self.window, self.game, self.cfg, "started", lambda area: True)
        except Exception:
            self.end()
            raise

    def check(self, what, placed=lambda area: True):
        self.scene = run_goes_on(self.display, self.window, self.game, self.cfg, what, placed)
        if self.proc.poll() is not None:
            raise Failed(f"the game ended with status {self.proc.returncode} after it was {what}")
        print(f"{what}: the window at {client_area(self.display, self.window)}, the run going on")

    def quit(self):
        xdotool(self.display, "mousemove",
                *self.scene.at(int(self.cfg["but_exit_x"]) + 60, int(self.cfg["but_exit_y"]) + 20))
        click_quit(self.display, self.proc, QUIT_SECONDS)

    def end(self):
        end_and_show(self.proc, self.out)


def played(run, display, maze, game_dir, changes, cfg_values=None):
    game = Game(run, display, maze, game_dir, cfg_values)
    try:
        changes(game)
        game.quit()
    finally:
        game.end()


def made_smaller(run, maze, game_dir):
    def changes(game):
        xdotool(game.display, "windowsize", game.window, 560, 420)
        game.check("made 560 x 420 by another client", sized(560, 420))
        xdotool(game.display, "windowsize", game.window, Scene.W, Scene.H)
        game.check("made 800 x 600 again", sized(Scene.W, Scene.H))
    played(run, run.display, maze, game_dir, changes)


def past_screen(run, maze, game_dir):
    def changes(game):
        xdotool(game.display, "windowsize", game.window, 700, 525)
        game.check("made 700 x 525 on the 640 x 480 screen", on_screen(640, 480))
    played(run, run.display, maze, game_dir, changes)


def moved(run, maze, game_dir):
    start_openbox(run)

    def changes(game):
        d = game.display
        was = client_area(d, game.window)
        move_client(d, game.window, (was[0] + 30, was[1]))
        game.check("moved 30 pels right by another client", area_moved(was, 30, 0))
        move_client(d, game.window, was[:2], wiggling=True)
        game.check("moved back while the pointer wiggled", area_moved(was, 0, 0))
        # Dragged with Alt held, the pointer going with the window.
        xdotool(d, "keydown", "alt")
        xdotool(d, "mousedown", 1)
        for _ in range(10):
            xdotool(d, "mousemove_relative", "--", 4, 3)
            time.sleep(0.03)
        xdotool(d, "mouseup", 1)
        xdotool(d, "keyup", "alt")
        game.check("dragged 40, 30 pels with Alt held", area_moved(was, 40, 30))
    played(run, run.display, maze, game_dir, changes)


def openbox(run, maze, game_dir):
    start_openbox(run)

    def changes(game):
        d = game.display
        was = client_area(d, game.window)
        wmctrl(d, "-i", "-r", game.window, "-b", "add,fullscreen")
        game.check("in openbox's full-screen state", lambda area: area[:2] == (0, 0))
        wmctrl(d, "-i", "-r", game.window, "-b", "remove,fullscreen")
        game.check("out of openbox's full-screen state", lambda area: area[2:] == was[2:])
        restart = ["openbox", "--restart"]
        managed_anew(d, lambda: subprocess.run(restart, env=dict(os.environ, DISPLAY=d), timeout=20))
        focus_back(d, game.window)
        game.check("openbox restarted", lambda area: area[2:] == was[2:])
    played(run, run.display, maze, game_dir, changes)


def start_icewm(run, *args):
    return start_window_manager(run, ["icewm", *args])


def icewm(run, maze, game_dir):
    start_icewm(run)

    def changes(game):
        d = game.display
        was = client_area(d, game.window)
        move_client(d, game.window, (was[0] + 30, was[1] + 20))
        game.check("moved by another client under icewm", area_moved(was, 30, 20))
        managed_anew(d, lambda: start_icewm(run, "--replace"))
        focus_back(d, game.window)
        game.check("icewm replaced", lambda area: area[2:] == was[2:])
    played(run, run.display, maze, game_dir, changes)


def i3(run, maze, game_dir):
    wm = I3(run, default_focus=True)
    beside = []

    def open_beside(name, while_wiggling=False):
        env = dict(os.environ, DISPLAY=run.display)
        proc = subprocess.Popen(["xmessage", "-name", name, "beside the game"], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        beside.append(proc)
        if while_wiggling:
            wiggle(run.display)
        return xdotool(run.display, "search", "--sync", "--classname", f"^{name}$").split()[0]

    def close(proc):
        proc.terminate()
        proc.wait(timeout=20)

    def changes(game):
        d = game.display
        wm.command(game.window, "floating disable")
        game.check("tiled", lambda area: area[2] > Scene.W)
        # A program opened takes the focus: the game's is given back for its
        # snapshot (the player's next move would give it back).
        def check(what, placed):
            wm.command(game.window, "focus")
            game.check(what, placed)

        open_beside("second")
        check("a second program opened beside", lambda area: area[2] < Scene.W)
        open_beside("third", while_wiggling=True)
        check("a third program opened beside while the pointer wiggled", lambda area: area[2] < Scene.W * 3 // 4)
        close(beside.pop())
        check("the third program closed", lambda area: area[2] < Scene.W)
        close(beside.pop())
        check("the second program closed", lambda area: area[2] > Scene.W)
        # The pointer over the right half of the game's tile (the run is
        # lost), a program opened there: i3 gives it the focus, and the
        # pointer stays.
        x, y, w, h = client_area(d, game.window)
        at = (x + w * 3 // 4, y + h // 2)
        xdotool(d, "mousemove", *at)
        time.sleep(0.3)
        other = open_beside("fourth")
        watched = time.monotonic()
        while time.monotonic() - watched < BESIDE_SECONDS:
            if pointer(d) != at:
                raise Failed(f"the pointer left {at} for {pointer(d)} as a program opened beside the game")
            time.sleep(0.05)
        focused = xdotool(d, "getwindowfocus").split()[0]
        if focused != other and xdotool(d, "getactivewindow").split()[0] != other:
            raise Failed(f"the program opened under the pointer lost the focus to window {focused}")
        print(f"a program opened under the pointer at {at}: the pointer stayed, the program has the focus")
        close(beside.pop())
        waited = time.monotonic()
        while (area := client_area(d, game.window))[2] <= Scene.W:
            if time.monotonic() - waited > SHOW_SECONDS:
                raise Failed(f"the game's tile did not grow again as the program beside it closed: {area}")
            time.sleep(0.05)
        game.scene = Scene.of_window(area)
    try:
        played(run, run.display, maze, game_dir, changes)
    finally:
        for proc in beside:
            proc.kill()


def placing_managers(run, names):
    """The window managers of `names` that place a window themselves, each
    as (name, a function that starts it on the run's display and returns
    its process)."""
    from xvfb_full_screen_twm import start_twm
    starts = {"openbox": lambda: start_openbox(run), "icewm": lambda: start_icewm(run),
              "xfwm4": lambda: start_window_manager(run, ["xfwm4", "--compositor=off", "--sm-client-disable"]),
              "twm": lambda: start_twm(run) or run.servers[-1]}
    return [(name, starts[name]) for name in names]


def stop_manager(run, manager):
    """The window manager ended. What it said on the root outlives it: the
    next one is waited for until it says it manages the display, and says
    its own work area."""
    manager.terminate()
    manager.wait(timeout=20)
    for said in ("_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"):
        subprocess.run(["xprop", "-root", "-remove", said], env=dict(os.environ, DISPLAY=run.display), timeout=20)


def stored_place(run, maze, game_dir):
    for name, start in placing_managers(run, ("openbox", "icewm", "xfwm4")):
        manager = start()
        placed = {}

        def changes(game):
            area = client_area(game.display, game.window)
            left, right, top, bottom = frame_of(game.display, game.window)
            if not wholly_on(1024, 768, (area[0] - left, area[1] - top, area[2] + left + right,
                                         area[3] + top + bottom)):
                raise Failed(f"under {name} the window's client area shows at {area}, its frame "
                             f"{(left, right, top, bottom)} past the 1024 x 768 screen")
            placed["area"] = area

        played(run, run.display, maze, game_dir, changes,
               dict(WINDOW_STORE_POSITION=1, WINDOW_X=724, WINDOW_Y=568))
        print(f"under {name}: placed from (724, 568) at {placed['area']}, wholly on the screen")
        stop_manager(run, manager)


def place_kept(run, maze, game_dir):
    kept = dict(WINDOW_STORE_POSITION=1, WINDOW_X=50, WINDOW_Y=20)
    for name, start in placing_managers(run, ("openbox", "icewm", "xfwm4", "twm")):
        manager = start()
        shown = []
        for _ in range(2):
            game = Game(run, run.display, maze, game_dir, kept)
            try:
                shown.append(client_area(game.display, game.window))
                game.quit()
            finally:
                game.end()
            saved = read_cfg(os.path.join(game.game, "maze.cfg"))
            if (saved["WINDOW_X"], saved["WINDOW_Y"]) != ("50", "20"):
                raise Failed(f"under {name} the window shown at {shown[-1]} from (50, 20) kept "
                             f"({saved['WINDOW_X']}, {saved['WINDOW_Y']})")
        if shown[0] != shown[1]:
            raise Failed(f"under {name} the window from the same kept place showed at {shown[0]}, then {shown[1]}")
        print(f"under {name}: the place (50, 20) kept, the window shown at {shown[0]} each time")
        stop_manager(run, manager)


def two_monitors(run, maze, game_dir):
    display = start_xephyr(run, ("+xinerama", "-screen", "1024x768", "-screen", "640x480"))

    def on_small(area):
        return (1024 <= area[0] and 0 <= area[1] and area[0] + area[2] <= 1664 and area[1] + area[3] <= 480 and
                area[2] < Scene.W and area[3] < Scene.H)

    def changes(game):
        game.check("placed on the small monitor", on_small)
        xdotool(display, "windowmove", game.window, 60, 40)
        game.check("moved onto the large monitor", as_it_is_on_screen(1024, 768))
    played(run, display, maze, game_dir, changes, dict(WINDOW_STORE_POSITION=1, WINDOW_X=1100, WINDOW_Y=20))


# Each part, and the screen of the Xvfb it starts.
PARTS = {"made_smaller": (made_smaller, "1024x600x24"), "past_screen": (past_screen, "640x480x24"),
         "moved": (moved, "1024x768x24"), "openbox": (openbox, "640x480x24"), "icewm": (icewm, "1024x768x24"),
         "i3": (i3, "1366x768x24"), "stored_place": (stored_place, "1024x768x24"),
         "place_kept": (place_kept, "1024x768x24"),
         "two_monitors": (two_monitors, "2000x1000x24")}


def main():
    maze, game_dir, part = sys.argv[1:4]
    body, screen = PARTS[part]
    return run_on_xvfb(f"talvo-xvfb-changes-{part}-", lambda run: body(run, maze, game_dir), screen=screen)


if __name__ == "__main__":
    sys.exit(main())
