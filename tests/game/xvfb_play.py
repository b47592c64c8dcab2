"""The game under a real X server, played with the real mouse and keyboard.

    xvfb_play.py <maze executable> <game directory> <check_scene.py> [--window-manager] [--full-screen]
                 [--second-screen WxH] [--silent-window-manager] [--small-screen WxH] [--bare-screen WxH]

Starts Xvfb on a free display (-displayfd), copies the game directory (DATA/,
maze.cfg) and the executable into a temporary directory and runs it there
with SDL's X11 video driver and dummy audio, its single-instance directory
private (XDG_RUNTIME_DIR). With --window-manager openbox manages the display;
with --full-screen the game runs in its full-screen mode (FULL_SCREEN = 1),
its 800 x 600 scene scaled to the 1024 x 768 screen: with or without a
window manager, its window must cover the screen and, once the ball shows on
the start point, the screen must show the whole scene (every pel of the
background through the scale, as xvfb_starts.py checks a window, the TIME
and BEST labels, and the buttons as the won scene's snapshot has them).
With --second-screen the server has a second screen of that size, and the
game is played on each screen in turn (":N.1", then ":N.0"). With
--silent-window-manager a client says on the root window that it manages the
display (as a window manager does) and answers nothing, full screen
included: the game's window keeps its 800 x 600, the scene is shown in it
1:1 and the pointer's places with it, and the game says so. With
--small-screen the screen is of that size, too small for the window and its
frame: the window (windowed) must lie on the screen with its frame, smaller
than the scene, and show the whole scene scaled into it (as full screen
scales it), the pointer's places through the same scale, and the game must
say so on stderr and in maze.log. With --bare-screen the screen is of that
size, large enough for the window's client area but not for the frame a
window manager would give it (800 x 600, 1024 x 600), and no window manager
runs: the window (windowed) must show its whole client area on the screen,
and the screen the whole scene (the background, the TIME and BEST labels,
New and Quit as the won scene's snapshot has them); the game is played
twice, placed by the game, then from a place maze.cfg keeps (WINDOW_X and
WINDOW_Y) that would put the window's bottom right corner past the screen's.

Once the game has put the pointer on the start point (the end of its
start-up), that must be the start point as the display shows it (within a
pel). xdotool focuses the window, moves the pointer along the maze's
solution from turn to turn, each move once the game drew the ball at the
last (a pointer outrunning the game would be a jump, which the game tests
along its way: across a corner it loses), holds F9 across passes, presses and
releases the left button over New (the pointer must go back to the start
point), then over Quit, apart, every place as the display shows it. The
window and the pointer must be on the screen the display's name chooses
throughout (":N.1": the second screen of the server). The game must end with status 0 within the time limit, leaving the snapshot of the
won scene and a best_result above 0.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import ctypes
import ctypes.util
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops, ImageGrab

SKIP = 77
STEP_SECONDS = 0.08   # a few passes of the game (FPS_LIMIT 10 ms, plus the drawing)
BALL_PELS = 100       # pels the ball changes around the point it is drawn at
HOLD_SECONDS = 0.3    # a key or button held across passes
GAME_SECONDS = 300    # the whole game, start to exit (a machine whose cores are all busy)


class Failed(Exception):
    pass


def start_xvfb(log, screen="1024x768x24", args=()):
    """Xvfb on a free display (or on the display that args name, with Xvfb's
    other options there): (process, ":N"), or exits with SKIP. The server
    never resets: a reset, when its last client leaves, refuses connections
    for a moment, and a test's xdotool calls between two games are each the
    last client."""
    read_end, write_end = os.pipe()
    try:
        proc = subprocess.Popen(
            ["Xvfb", *args, "-noreset", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=log, stderr=log)
    except OSError as e:
        print(f"Xvfb could not start: {e}")
        sys.exit(SKIP)
    finally:
        os.close(write_end)
    display = display_given(read_end)
    if not display:
        proc.kill()
        proc.wait()
        log.flush()
        with open(log.name, errors="replace") as f:
            reason = f.read().strip().splitlines()
        print("Xvfb could not start: " + (reason[-1] if reason else "no display number within 30 s"))
        sys.exit(SKIP)
    return proc, display


def display_given(read_end, seconds=30):
    """The display (":N") an X server started with -displayfd writes to the
    pipe's write end, read from read_end (closed then); None when it gives
    none within `seconds`."""
    number = b""
    deadline = time.monotonic() + seconds
    while not number.endswith(b"\n"):
        left = deadline - time.monotonic()
        ready = select.select([read_end], [], [], max(left, 0))[0] if left > 0 else []
        chunk = os.read(read_end, 16) if ready else b""
        if not chunk:
            os.close(read_end)
            return None
        number += chunk
    os.close(read_end)
    return ":" + number.decode().strip()


def stop_xvfb(proc):
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Run:
    """What a test's body gets: its scratch directory, the display of the Xvfb
    started for it, that server's log and the servers to stop at the end (a
    test may start more)."""

    def __init__(self, tmp, display, log, servers):
        self.tmp, self.display, self.log, self.servers = tmp, display, log, servers


def run_on_xvfb(prefix, body, screen="1024x768x24", args=()):
    """The test's exit status: body(Run) in a new scratch directory, with a new
    Xvfb (its screen WxHxDepth, Xvfb's other options args). 0 when it returns,
    1 when it fails or times out (said on stdout). The servers are stopped,
    the last started first, and the directory removed whatever happens."""
    tmp = tempfile.mkdtemp(prefix=prefix)
    servers = []
    try:
        log = open(os.path.join(tmp, "xvfb.log"), "w")
        xvfb, display = start_xvfb(log, screen, args)
        servers.append(xvfb)
        body(Run(tmp, display, log, servers))
        return 0
    except (Failed, subprocess.TimeoutExpired) as e:
        print(f"FAILED: {e}")
        return 1
    finally:
        for server in reversed(servers):
            stop_xvfb(server)
        shutil.rmtree(tmp, ignore_errors=True)


WM_SECONDS = 20  # from a window manager's start to its managing the display


def start_window_manager(run, command):
    """A window manager managing the test's display, with a home of its own,
    stopped with the servers unless stopped before (stop_xvfb, by its pid).
    Returns once it says on the root window that it manages it.

    Nothing of the desktop the test runs on reaches it: not its settings
    (the home's), nor its session bus, where one that keeps its settings
    there (xfwm4, through xfconf) would find the player's own; such a one
    gets a bus of its own for the test's display, which ends with it."""
    name = os.path.basename(command[0])
    home = os.path.join(run.tmp, name + "-home")
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, DISPLAY=run.display, HOME=home, XDG_CONFIG_HOME=home,
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_RUNTIME_DIR=runtime)
    for desktop in ("SESSION_MANAGER", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(desktop, None)
    log = open(os.path.join(run.tmp, name + ".log"), "w")
    proc = subprocess.Popen(command, env=env, stdout=log, stderr=log)
    run.servers.append(proc)
    started = time.monotonic()
    while True:
        if proc.poll() is not None:
            raise Failed(f"{name} ended with status {proc.returncode} at its start")
        found = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True,
                               text=True)
        if "window id" in found.stdout:
            return proc
        if time.monotonic() - started > WM_SECONDS:
            raise Failed(f"{name} did not manage the display within {WM_SECONDS} s")
        time.sleep(0.05)


def start_openbox(run):
    """openbox with its defaults managing the test's display (start_window_manager)."""
    return start_window_manager(run, ["openbox", "--sm-disable"])


def xdotool(display, *args, timeout=20):
    env = dict(os.environ, DISPLAY=display)
    result = subprocess.run(["xdotool", *map(str, args)], env=env, capture_output=True, text=True,
                            timeout=timeout)
    if result.returncode != 0:
        raise Failed(f"xdotool {' '.join(map(str, args))}: {result.returncode} {result.stderr.strip()}")
    return result.stdout


def drag(display, grab, step):
    """The left button pressed at `grab` and the pointer dragged ten steps of
    `step` (dx, dy), then released: a window dragged by its title bar."""
    xdotool(display, "mousemove", *grab)
    time.sleep(0.2)
    xdotool(display, "mousedown", 1)
    for n in range(1, 11):
        xdotool(display, "mousemove", grab[0] + step[0] * n, grab[1] + step[1] * n)
        time.sleep(0.03)
    xdotool(display, "mouseup", 1)
    time.sleep(0.5)


def client_area(display, window):
    """Where the X server shows the window's client area, and its size:
    (x, y, width, height). Under a window manager xdotool's geometry counts
    the frame's offset twice; xwininfo's absolute place is the server's."""
    info = subprocess.run(["xwininfo", "-id", str(window)], env=dict(os.environ, DISPLAY=display),
                          capture_output=True, text=True, timeout=20)
    if info.returncode != 0:
        raise Failed(f"xwininfo -id {window}: {info.returncode} {info.stderr.strip()}")
    keys = {"Absolute upper-left X": 0, "Absolute upper-left Y": 1, "Width": 2, "Height": 3}
    values = [None] * 4
    for line in info.stdout.splitlines():
        key, _, value = line.strip().partition(":")
        if key in keys:
            values[keys[key]] = int(value)
    if None in values:
        raise Failed(f"xwininfo -id {window} said no place:\n{info.stdout}")
    return tuple(values)


def screen_of(display):
    """The screen an X display name chooses (":3.1": 1; ":3": 0)."""
    return int(display.rpartition(":")[2].partition(".")[2] or 0)


POINTER_TRIES = 5


def pointer(display):
    """Where the pointer is on the display's screen; fails when it is on
    another screen of the server (its place there is none on this one).
    xdotool also asks which window is under the pointer, and fails where a
    window it asks about goes meanwhile (a window manager's frame, as a
    tiling one takes a window in or out of one): it is asked again."""
    for tries in range(POINTER_TRIES):
        try:
            where = dict(v.split("=", 1) for v in xdotool(display, "getmouselocation", "--shell").split())
            break
        except Failed as e:
            if "BadWindow" not in str(e) or tries == POINTER_TRIES - 1:
                raise
    if int(where["SCREEN"]) != screen_of(display):
        raise Failed(f"the pointer is on screen {where['SCREEN']}, not on the screen of {display}")
    return int(where["X"]), int(where["Y"])


def window_screen(display, window):
    """The screen of the server that shows the window."""
    geometry = dict(v.split("=", 1) for v in xdotool(display, "getwindowgeometry", "--shell", window).split())
    return int(geometry["SCREEN"])


class Scene:
    """The scene's places on the display: the client area's, or in full
    screen (and in a window shown smaller than the scene: scaled) the 800 x
    600 screen scaled into the window as the game's platform scales it
    (nearest pel, centred)."""

    W, H = 800, 600

    def __init__(self, area, scaled):
        x, y, w, h = area
        if scaled:
            scale = min(w / self.W, h / self.H)
            pw, ph = max(1, int(self.W * scale)), max(1, int(self.H * scale))
            self.x0, self.y0, self.pw, self.ph = x + (w - pw) // 2, y + (h - ph) // 2, pw, ph
        else:
            self.x0, self.y0, self.pw, self.ph = x, y, self.W, self.H

    @classmethod
    def of_window(cls, area):
        """The scene's places in a window shown at `area`: at its corner, as
        it is, where the window holds the scene; scaled into it (fitted)
        where it is smaller either way."""
        return cls(area, area[2] < cls.W or area[3] < cls.H)

    def at(self, px, py):
        """The display's pel that shows the scene's point (the first of them)."""
        return (self.x0 + (px * self.pw + self.W - 1) // self.W, self.y0 + (py * self.ph + self.H - 1) // self.H)

    def scale(self, n):
        return n * self.pw // self.W

    def shown(self, image):
        """An 800 x 600 picture of the scene as the display's pels of the
        scene show it: each of them the scene's pel it shows."""
        xs = [x * self.W // self.pw for x in range(self.pw)]
        ys = [y * self.H // self.ph for y in range(self.ph)]
        pels = image.convert("RGB").load()
        out = Image.new("RGB", (self.pw, self.ph))
        out.putdata([pels[x, y] for y in ys for x in xs])
        return out

    def box(self, rect):
        """The display's pels (relative to the picture) showing the scene's
        rectangle (x0, y0, x1, y1)."""
        x0, y0 = self.at(rect[0], rect[1])
        x1, y1 = self.at(rect[2], rect[3])
        return (x0 - self.x0, y0 - self.y0, x1 - self.x0, y1 - self.y0)


def near(a, b):
    return abs(a[0] - b[0]) <= 1 and abs(a[1] - b[1]) <= 1


def launch(game, env, cwd):
    """The game started in cwd, its standard output and error in cwd's maze.log: (process, that file)."""
    out = open(os.path.join(cwd, "maze.log"), "w+")
    return subprocess.Popen([os.path.join(game, "maze")], cwd=cwd, env=env, stdout=out, stderr=out), out


def started_window(display, proc, before, cfg, seconds):
    """The game's window once its start-up has ended. The game puts the
    pointer (at `before` until then) on the start point as the last step of
    its start-up; its window is looked for only then: SDL may replace the
    first X window it made (a window surface with a renderer behind it)."""
    started = time.monotonic()
    while pointer(display) == before:
        if proc.poll() is not None or time.monotonic() - started > seconds:
            raise Failed("the game never put the pointer on the start point")
        time.sleep(0.1)
    return xdotool(display, "search", "--sync", "--name", "^" + cfg["WND_NAME"] + "$", timeout=seconds).split()[0]


def click_here(display):
    """A click where the pointer is, the button held across passes."""
    time.sleep(HOLD_SECONDS)
    xdotool(display, "mousedown", 1)
    time.sleep(HOLD_SECONDS)
    xdotool(display, "mouseup", 1)


def status_within(proc, seconds, failure):
    """The exit status of the process (a subprocess.Popen) once it ends within
    `seconds`; Failed(failure) where it does not."""
    try:
        return proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        raise Failed(failure)


def click_quit(display, proc, seconds):
    """A click where the pointer is (on Quit as drawn): the game ends with
    status 0 within `seconds`."""
    click_here(display)
    status = status_within(proc, seconds,
                           f"the game did not end within {seconds:.0f} s of a click on Quit at {pointer(display)}")
    if status != 0:
        raise Failed(f"the game ended with status {status}")


def end_and_show(proc, out):
    """The game killed if it still runs; its output (`launch`) shown."""
    if proc.poll() is None:
        proc.kill()
        proc.wait()
    out.seek(0)
    text = out.read()
    if text.strip():
        print("--- the game's output\n" + text)


def read_cfg(path):
    values = {}
    with open(path) as f:
        for line in f:
            if " = " in line:
                key, value = line.rstrip("\n").split(" = ", 1)
                values[key] = value
    return values


def set_cfg(path, **values):
    """Sets keys of a maze.cfg, adding those it lacks."""
    with open(path) as f:
        lines = f.read().splitlines()
    for key, value in values.items():
        line = f"{key} = {value}"
        at = [i for i, v in enumerate(lines) if v.split(" = ", 1)[0] == key]
        if at:
            lines[at[0]] = line
        else:
            lines.append(line)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def linked_or_copied(source, target):
    """target made a second name of source where the file system allows it,
    else a copy: the executable of a sanitized build is a few hundred
    megabytes, and a test may start a dozen game directories while others
    run beside it. No test writes to it."""
    try:
        os.link(source, target)
    except OSError:
        shutil.copy(source, target)


def game_copy(maze, game_dir, tmp, with_cfg=True):
    """The game directory copied into tmp/game (DATA/, the executable and,
    with with_cfg, maze.cfg), and the environment the game runs in there:
    SDL's X11 video and dummy audio, its single-instance directory private.
    Returns (game directory, environment)."""
    game = os.path.join(tmp, "game")
    os.makedirs(game)
    shutil.copytree(os.path.join(game_dir, "DATA"), os.path.join(game, "DATA"))
    if with_cfg:
        shutil.copy(os.path.join(game_dir, "maze.cfg"), game)
    linked_or_copied(maze, os.path.join(game, "maze"))
    runtime = os.path.join(tmp, "runtime")
    os.mkdir(runtime, 0o700)
    env = {k: v for k, v in os.environ.items() if not k.startswith("SDL_")}
    env.update(SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", XDG_RUNTIME_DIR=runtime)
    return game, env


def screen_scene(display, scene):
    """The 800 x 600 scene as the screen shows it: for each of its pels, the
    first of the screen's pels that show it."""
    shot = ImageGrab.grab(xdisplay=display).convert("RGB").load()
    xs = [scene.at(x, 0)[0] for x in range(Scene.W)]
    ys = [scene.at(0, y)[1] for y in range(Scene.H)]
    out = Image.new("RGB", (Scene.W, Scene.H))
    out.putdata([shot[x, y] for y in ys for x in xs])
    return out


SHOW_SECONDS = 15            # from the ball drawn to the whole scene on the screen (a busy machine)
# TIME and BEST in the background's band, beside the digits (TIME's third,
# once a run on a busy machine has lasted 100 s, begins at x 88).
LABELS = ((0, 540, 80, 60), (245, 540, 60, 60))


def silent_window_manager(display):
    """A connection to the display that says on its root window that it
    manages it (_NET_SUPPORTING_WM_CHECK, on the root and on a check window
    of its own that names itself) and does nothing else. It lasts as long as
    the process, or until XCloseDisplay."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise Failed(f"no connection to {display} for the silent window manager")
    root = x11.XDefaultRootWindow(connection)
    check = x11.XCreateSimpleWindow(connection, root, -1, -1, 1, 1, 0, 0, 0)
    name = x11.XInternAtom(connection, b"_NET_SUPPORTING_WM_CHECK", 0)
    value = ctypes.c_ulong(check)
    window_type, replace = 33, 0  # XA_WINDOW, PropModeReplace
    for window in (root, check):
        x11.XChangeProperty(connection, window, name, window_type, 32, replace, ctypes.byref(value), 1)
    x11.XSync(connection, 0)
    return connection


SAID_KEPT = "the picture is scaled into the window as it is"
SAID_FITTED = "the picture and the pointer scaled into it"


def whole_scene_fitted(display, window, scene, game, start_point):
    """Fails unless the window, frame and all, lies on the display's screen,
    its client area smaller than the scene, and the screen shows the whole
    scene scaled into it with the ball on the start point: each pel of the
    picture the background's pel it shows (through R5G6B5) but in the band of
    texts and buttons and around the ball, where TIME and BEST show as on the
    background. Returns the picture shown, narrowed to the bits of R5G6B5
    pels."""
    from xvfb_starts import background  # it imports this module
    width, height = (int(v) for v in xdotool(display, "getdisplaygeometry", "--screen", screen_of(display)).split())
    x, y, w, h = area = client_area(display, window)
    if not (0 <= x and 0 <= y and x + w <= width and y + h <= height) or w >= Scene.W or h >= Scene.H:
        raise Failed(f"the window's client area shows at {area} on the {width} x {height} screen")
    frame = subprocess.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"], env=dict(os.environ, DISPLAY=display),
                           capture_output=True, text=True).stdout
    if "=" in frame:
        left, right, top, bottom = (int(v) for v in frame.split("=")[1].split(","))
        if x - left < 0 or y - top < 0 or x + w + right > width or y + h + bottom > height:
            raise Failed(f"the window's frame {(left, right, top, bottom)} around {area} leaves the screen")
    bkg = background(game)
    waited = time.monotonic()
    while True:
        shot, differing, drawn = scaled_scene_shown(display, scene, bkg, start_point)
        if differing is None and drawn >= BALL_PELS // 2:
            return shot
        if time.monotonic() - waited > SHOW_SECONDS:
            shot.save(os.path.join(game, "shown.png"))
            raise Failed(f"the window did not show the whole scene scaled within {SHOW_SECONDS} s "
                         f"(differing at {differing}, {drawn} pels of the ball)")
        time.sleep(0.1)


def scaled_scene_shown(display, scene, bkg, start_point):
    """The scene's picture on the display (its pels narrowed to R5G6B5's
    bits), compared with the narrowed background bkg scaled as the display
    scales it, above the band of texts and buttons and in the TIME and BEST
    labels, but around the ball at start_point: (picture, the box of the
    picture's pels that differ or None, how many pels around the ball
    differ)."""
    from xvfb_starts import BAND_TOP, narrow  # it imports this module
    sx, sy = start_point
    keep = [scene.box((0, 0, Scene.W, BAND_TOP)), *(scene.box((lx, ly, lx + lw, ly + lh)) for lx, ly, lw, lh in LABELS)]
    ball = scene.box((sx - 16, sy - 16, sx + 40, sy + 40))
    shot = narrow(ImageGrab.grab(bbox=(scene.x0, scene.y0, scene.x0 + scene.pw, scene.y0 + scene.ph),
                                 xdisplay=display))
    diff = ImageChops.difference(shot, scene.shown(bkg))
    masked = Image.new("RGB", diff.size)
    for box in keep:
        masked.paste(diff.crop(box), box[:2])
    drawn = sum(1 for p in masked.crop(ball).getdata() if p != (0, 0, 0))
    masked.paste((0, 0, 0), ball)
    return shot, masked.getbbox(), drawn


def whole_scene_on_screen(display, window, scene, game, start_point, covers=True):
    """Fails unless the window covers the display's screen (or with covers
    False, keeps its 800 x 600 and shows them all on the screen) and the
    screen shows the whole scene with the ball on the start point (see
    above); returns that scene, narrowed to the bits of R5G6B5 pels."""
    from xvfb_starts import background, narrow, scene_shown  # it imports this module
    width, height = (int(v) for v in xdotool(display, "getdisplaygeometry", "--screen", screen_of(display)).split())
    area = client_area(display, window)
    if covers and area != (0, 0, width, height):
        raise Failed(f"the full-screen window shows at {area}, not over the {width} x {height} screen")
    if not covers and area[2:] != (Scene.W, Scene.H):
        raise Failed(f"the window shows at {area}, not at 800 x 600")
    if not covers and not (0 <= area[0] and 0 <= area[1] and area[0] + area[2] <= width and
                           area[1] + area[3] <= height):
        raise Failed(f"the window's client area shows at {area}, not wholly on the {width} x {height} screen")
    bkg = background(game)
    waited = time.monotonic()
    while True:
        shown = screen_scene(display, scene)
        labels = all(narrow(shown.crop(r)).tobytes() == bkg.crop(r).tobytes()
                     for r in ((x, y, x + w, y + h) for x, y, w, h in LABELS))
        if labels and scene_shown(shown, bkg, *start_point):
            return narrow(shown)
        if time.monotonic() - waited > SHOW_SECONDS:
            raise Failed(f"the {width} x {height} screen did not show the whole scene within {SHOW_SECONDS} s")
        time.sleep(0.1)


def play(maze, game_dir, check_scene, tmp, display, full_screen=False, kept=False, fitted=False, whole=False,
         place=None):
    """The game won, New, Quit (see above); the game directory and the
    environment it ran in (game_copy). With kept, a full-screen window that
    nobody enlarges (--silent-window-manager); with fitted, a window on a
    screen that cannot hold it (--small-screen); with whole, a window whose
    client area the screen holds just (--bare-screen). A place (x, y) is
    the window's that maze.cfg keeps."""
    game, env = game_copy(maze, game_dir, tmp)
    env.update(DISPLAY=display)
    if full_screen:
        set_cfg(os.path.join(game, "maze.cfg"), FULL_SCREEN="1")
    if place:
        set_cfg(os.path.join(game, "maze.cfg"), WINDOW_STORE_POSITION="1", WINDOW_X=place[0], WINDOW_Y=place[1])
    with open(os.path.join(game_dir, "solution.txt")) as f:
        solution = [tuple(int(v) for v in line.split()) for line in f if line.strip()]
    cfg = read_cfg(os.path.join(game, "maze.cfg"))
    start_point = (int(cfg["start_x"]), int(cfg["start_y"]))

    if full_screen:
        # Off the window's first place: where SDL finds the pointer over its
        # window as it asks for full screen, it puts it back at the place in
        # the window it last knew (before the window was centred), a move of
        # its own ahead of the game's.
        xdotool(display, "mousemove", "--screen", screen_of(display), 5, 5)
    before = pointer(display)
    proc, out = launch(game, env, tmp)
    try:
        started = time.monotonic()
        window = started_window(display, proc, before, cfg, GAME_SECONDS)
        if window_screen(display, window) != screen_of(display):
            raise Failed(f"the window shows on screen {window_screen(display, window)}, not on the screen of "
                         f"{display}")
        xdotool(display, "windowfocus", "--sync", window)
        scene = Scene(client_area(display, window), (full_screen and not kept) or fitted)
        start = scene.at(*start_point)
        if not near(pointer(display), start):
            raise Failed(f"the pointer is at {pointer(display)}, not on the start point {start}")

        def move(px, py):
            # On the display's screen: xdotool moves the pointer on the first
            # screen of the server without --screen.
            xdotool(display, "mousemove", "--screen", screen_of(display), *scene.at(px, py))
            time.sleep(STEP_SECONDS)

        def around(px, py):
            x, y = scene.at(px, py)
            r = scene.scale(12)
            return list(ImageGrab.grab(bbox=(x - r, y - r, x + r, y + r), xdisplay=display).convert("RGB").getdata())

        def wait_for_ball(px, py, before):
            while sum(1 for a, b in zip(around(px, py), before) if a != b) < BALL_PELS:
                if proc.poll() is not None or time.monotonic() - started > GAME_SECONDS:
                    raise Failed(f"the game never drew the ball at {(px, py)}")
                time.sleep(0.03)

        def click(name):
            move(int(cfg[name + "_x"]) + 60, int(cfg[name + "_y"]) + 20)
            click_here(display)

        # The scene drawn, the ball on the start point; then each turn of the
        # way (straight along the corridors between) once the ball is drawn
        # at the last, the goal last.
        def turns(points):
            return [b for a, b, c in zip(points, points[1:], points[2:]) if (a[0] == b[0]) != (b[0] == c[0])]

        wait_for_ball(*solution[0], [(0, 0, 0)] * (2 * scene.scale(12)) ** 2)
        shown = whole_scene_on_screen(display, window, scene, game, start_point, full_screen and not kept) \
            if full_screen or whole else None
        shown_fitted = whole_scene_fitted(display, window, scene, game, start_point) if fitted else None
        for px, py in turns(solution):
            before = around(px, py)
            move(px, py)
            wait_for_ball(px, py, before)
        move(*solution[-1])
        time.sleep(HOLD_SECONDS)
        xdotool(display, "keydown", "F9")
        time.sleep(HOLD_SECONDS)
        xdotool(display, "keyup", "F9")
        time.sleep(HOLD_SECONDS)
        click("but_new")
        clicked = time.monotonic()
        while not near(pointer(display), start):
            if time.monotonic() - clicked > SHOW_SECONDS:
                raise Failed(f"New put the pointer at {pointer(display)}, not on the start point {start}")
            time.sleep(0.03)
        move(int(cfg["but_exit_x"]) + 60, int(cfg["but_exit_y"]) + 20)
        click_quit(display, proc, max(GAME_SECONDS - (time.monotonic() - started), 1))

        snapshot = os.path.join(game, cfg["WND_NAME"] + "_0.bmp")
        if not os.path.exists(snapshot):
            raise Failed(f"no snapshot {snapshot}: {sorted(os.listdir(game))}")
        goal, before = solution[-1], turns(solution)[-1]
        banner = f"{cfg['game_win_x']},{cfg['game_win_y']},400,120"
        if subprocess.run([sys.executable, check_scene, "bmp", snapshot, os.path.join(game, "DATA", "bkg.jpg"),
                           str(goal[0]), str(goal[1]), f"from={before[0]},{before[1]}", banner]).returncode != 0:
            raise Failed("the snapshot is not the won scene")
        if shown:
            from xvfb_starts import narrow  # it imports this module
            won = narrow(Image.open(snapshot))
            for name in ("but_new", "but_exit"):
                x, y = int(cfg[name + "_x"]), int(cfg[name + "_y"])
                button = (x, y, x + 120, y + 40)
                if shown.crop(button).tobytes() != won.crop(button).tobytes():
                    raise Failed(f"the screen did not show {name} at the start as the snapshot has it")
        if shown_fitted:
            from xvfb_starts import narrow  # it imports this module
            won = narrow(scene.shown(Image.open(snapshot)))
            for name in ("but_new", "but_exit"):
                x, y = int(cfg[name + "_x"]), int(cfg[name + "_y"])
                button = scene.box((x, y, x + 120, y + 40))
                if shown_fitted.crop(button).tobytes() != won.crop(button).tobytes():
                    raise Failed(f"the screen did not show {name} at the start as the snapshot has it")
        out.seek(0)
        said = out.read()
        if kept and SAID_KEPT not in said:
            raise Failed(f"the game did not say that full screen kept the window's size ({SAID_KEPT!r})")
        if fitted and SAID_FITTED not in said:
            raise Failed(f"the game did not say that it fitted its window to the screen ({SAID_FITTED!r})")
        if fitted and SAID_FITTED not in open(os.path.join(game, "maze.log"), errors="replace").read():
            raise Failed(f"maze.log does not say that the game fitted its window to the screen ({SAID_FITTED!r})")
        best = int(read_cfg(os.path.join(game, "maze.cfg")).get("best_result", "0"))
        if best <= 0:
            raise Failed(f"best_result is {best} after the maze was solved")
        print(f"solved on {display}: best_result {best} ms, snapshot {os.path.basename(snapshot)}")
        return game, env
    finally:
        end_and_show(proc, out)


def main():
    maze, game_dir, check_scene = sys.argv[1:4]
    options = sys.argv[4:]

    second = options[options.index("--second-screen") + 1] if "--second-screen" in options else None
    small = options[options.index("--small-screen") + 1] if "--small-screen" in options else None
    bare = options[options.index("--bare-screen") + 1] if "--bare-screen" in options else None

    def test(run):
        if "--window-manager" in options:
            start_openbox(run)
        if "--silent-window-manager" in options:
            silent_window_manager(run.display)
        if bare:
            # Placed by the game, then at a place whose window would reach
            # past the screen's right and bottom edges.
            width, height = (int(v) for v in bare.split("x"))
            games = [(run.display, None), (run.display, (width - Scene.W // 2, height - Scene.H // 2))]
        else:
            games = [(d, None) for d in ([run.display + ".1", run.display + ".0"] if second else [run.display])]
        for n, (display, place) in enumerate(games):
            tmp = os.path.join(run.tmp, str(n))
            os.mkdir(tmp)
            play(maze, game_dir, check_scene, tmp, display, full_screen="--full-screen" in options,
                 kept="--silent-window-manager" in options, fitted=small is not None, whole=bare is not None,
                 place=place)

    return run_on_xvfb("talvo-xvfb-", test, screen=(small or bare or "1024x768") + "x24",
                       args=("-screen", "1", second + "x24") if second else ())


if __name__ == "__main__":
    sys.exit(main())
