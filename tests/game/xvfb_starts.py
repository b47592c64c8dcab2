"""The game's first picture under a real X server, start after start.

    xvfb_starts.py <maze executable> <game directory>

Copies the game directory (DATA/, maze.cfg) and the executable into a
temporary directory and starts the game there several times with SDL's X11
video driver and dummy audio: on one private Xvfb display, and once on a
display that drops the game's first connection and comes up only then (the
game must try again), and once on a display that lets in only the clients
that give its cookie (the game has it through XAUTHORITY). Each time, once
the game's start-up has ended (it puts the pointer on the start point), its
window must show the scene within SCENE_SECONDS:
every pel of the background (through R5G6B5) outside the band of texts and
buttons and the ball's surroundings, and the ball on the start point. Then a
termination signal ends the game, which must exit with status 0.

While a copy runs, the same game directory is started again: on a second
Xvfb display it defers to the copy (status 0) and says on stderr on which
display the copy runs; with no display at all (as in an SSH shell) it ends
with status 1 and the message of a start without a display.

On a display whose X server takes the connection and never replies (a
frozen one), the game ends with status 1 and the message of a display that
does not answer, REPLY_SECONDS after its knock and within a little more of
its own time (own_time.py: what a busy machine does not stretch), or at once
when a termination signal asks it to end meanwhile.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import contextlib
import io
import os
import random
import select
import shutil
import socket
import subprocess
import sys
import time

from PIL import Image, ImageChops, ImageGrab

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import Failed, game_copy, read_cfg, run_on_xvfb, start_xvfb, xdotool  # noqa: E402
from own_time import OwnClock, ended_unreaped  # noqa: E402

STARTS = 2             # on the display that is up
SCENE_SECONDS = 10     # from the end of start-up to the whole scene in the window (a busy machine)
START_SECONDS = 60     # from the game's start to the end of its start-up
REPLY_SECONDS = 5      # what the game gives an X server that took its connection to reply
W, H = 800, 600
BAND_TOP = 540         # the texts and buttons lie below


def narrow(image):
    """The high bits of each channel that an R5G6B5 pel keeps."""
    r, g, b = image.convert("RGB").split()
    return Image.merge("RGB", (r.point(lambda v: v & 0xF8), g.point(lambda v: v & 0xFC),
                               b.point(lambda v: v & 0xF8)))


def background(game):
    """bkg.jpg as the engine decodes it (djpeg's fast integer DCT), narrowed."""
    ppm = subprocess.run(["djpeg", "-dct", "fast", "-ppm", os.path.join(game, "DATA", "bkg.jpg")], check=True,
                         capture_output=True).stdout
    return narrow(Image.open(io.BytesIO(ppm)))


def scene_shown(shot, bkg, x, y):
    """Whether an 800 x 600 picture is the scene with the ball at (x, y)."""
    diff = ImageChops.difference(narrow(shot), bkg)
    ball = sum(1 for p in diff.crop((x - 12, y - 12, x + 12, y + 12)).getdata() if p != (0, 0, 0))
    diff.paste((0, 0, 0), (0, BAND_TOP, W, H))
    diff.paste((0, 0, 0), (x - 16, y - 16, x + 40, y + 40))  # the ball, the cursor below right
    return diff.getbbox() is None and ball >= 100


class Start:
    """One start of the game on a display; ends it on leaving."""

    def __init__(self, game, env, display):
        self.display = display
        self.log = open(os.path.join(game, "run.log"), "w+")
        self.proc = subprocess.Popen([os.path.join(game, "maze")], cwd=game, env=dict(env, DISPLAY=display),
                                     stdout=self.log, stderr=self.log)
        self.started = time.monotonic()

    def ended_start_up(self, cfg):
        """Waits for the window and the pointer on its start point: the window's origin."""
        while True:
            if self.proc.poll() is not None:
                raise Failed(f"the game ended during start-up with status {self.proc.returncode}")
            if time.monotonic() - self.started > START_SECONDS:
                raise Failed(f"no window with the pointer on its start point within {START_SECONDS} s")
            found = subprocess.run(["xdotool", "search", "--name", "^" + cfg["WND_NAME"] + "$"],
                                   env=dict(os.environ, DISPLAY=self.display), capture_output=True, text=True)
            if found.returncode == 0 and found.stdout.split():
                window = found.stdout.split()[0]
                geometry = dict(v.split("=", 1) for v in
                                xdotool(self.display, "getwindowgeometry", "--shell", window).split())
                where = dict(v.split("=", 1) for v in xdotool(self.display, "getmouselocation", "--shell").split())
                x0, y0 = int(geometry["X"]), int(geometry["Y"])
                if (int(where["X"]), int(where["Y"])) == (x0 + int(cfg["start_x"]), y0 + int(cfg["start_y"])):
                    return x0, y0
            time.sleep(0.05)

    def scene_within(self, origin, bkg, cfg):
        """Seconds from the end of start-up until the window showed the scene."""
        x0, y0 = origin
        ended = time.monotonic()
        while True:
            shot = ImageGrab.grab(bbox=(x0, y0, x0 + W, y0 + H), xdisplay=self.display)
            if scene_shown(shot, bkg, int(cfg["start_x"]), int(cfg["start_y"])):
                return time.monotonic() - ended
            if time.monotonic() - ended > SCENE_SECONDS:
                shot.save(os.path.join(os.path.dirname(self.log.name), "last.png"))
                raise Failed(f"the window did not show the scene within {SCENE_SECONDS} s of the end of start-up")
            time.sleep(0.05)

    def end(self):
        self.proc.terminate()
        try:
            status = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise Failed("the game did not end within 30 s of a termination signal")
        if status != 0:
            raise Failed(f"the game ended with status {status} after a termination signal")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.seek(0)
        text = self.log.read()
        self.log.close()
        return text


@contextlib.contextmanager
def game_started(what, game, env, display):
    """A start of the game for the body of a with statement; killed if still
    running at its end. A failure of the body is said with `what` and the
    game's output."""
    start = Start(game, env, display)
    try:
        yield start
    except (Failed, subprocess.TimeoutExpired) as e:
        output = start.close()
        raise Failed(f"{what}: {e}" + (f"\n--- the game's output\n{output}" if output.strip() else ""))
    start.close()


def free_display_socket(abstract=True):
    """A free display number (high, so that -displayfd never picks it) whose
    X socket is ours for now, at its abstract name (where X clients knock
    first) or at its path (the caller removes it): (number, listening
    socket)."""
    while True:
        n = random.randint(2000, 30000)
        path = f"/tmp/.X11-unix/X{n}"
        if os.path.exists(path) or os.path.exists(f"/tmp/.X{n}-lock"):
            continue
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            listener.bind("\0" + path if abstract else path)
        except OSError:
            listener.close()
            continue
        listener.listen(16)
        return n, listener


def run_start(what, game, game_dir, env, display, bkg, cfg, before=None):
    shutil.copy(os.path.join(game_dir, "maze.cfg"), game)
    with game_started(what, game, env, display) as start:
        if before:
            before()
        origin = start.ended_start_up(cfg)
        up = time.monotonic() - start.started
        seconds = start.scene_within(origin, bkg, cfg)
        start.end()
        print(f"{what}: start-up {up:.2f} s, the scene {seconds:.2f} s after it ended")


def starts_beside_a_copy(run, game, game_dir, env, cfg):
    """A copy runs on the test's display; starts of the same game directory on
    a second display and with no display."""
    shutil.copy(os.path.join(game_dir, "maze.cfg"), game)
    with game_started("the running copy", game, env, run.display) as running:
        running.ended_start_up(cfg)
        server, second = start_xvfb(run.log)
        run.servers.append(server)
        no_display = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        deferred = deferred_text(cfg, running, run.display)
        start_beside(f"a start on the display {second}", game, dict(env, DISPLAY=second), 0, deferred)
        start_beside("a start without a display", game, no_display, 1, "DISPLAY and WAYLAND_DISPLAY are not set")
        if running.proc.poll() is not None:
            raise Failed(f"the running copy ended with status {running.proc.returncode}")
        running.end()


def deferred_text(cfg, running, display):
    """What a start says that defers to a running copy on that display."""
    return (f'A window "{cfg["WND_NAME"]}" runs already, in process {running.proc.pid} on the display '
            f'"{display}": asked it to come to the front there.')


def start_beside(what, game, env, status, said):
    """A start of the game directory while a copy runs there: it must end with
    that status, saying a line that holds `said` (one that fails without
    a word of the copy)."""
    started = time.monotonic()
    done = subprocess.run([os.path.join(game, "maze")], cwd=game, env=env, capture_output=True, text=True,
                          timeout=START_SECONDS)
    seconds = time.monotonic() - started
    if done.returncode != status or said not in done.stderr or (status and "runs already" in done.stderr):
        raise Failed(f"{what}: status {done.returncode}, where {status} and a line holding {said!r} were "
                     f"due; its stderr:\n{done.stderr}")
    line = next(v for v in done.stderr.splitlines() if said in v)
    print(f"{what}: status {done.returncode} in {seconds:.2f} s, saying: {line.strip()}")


def starts_on_a_silent_display(game, env):
    """Starts on a display whose X server (its socket the path) takes the
    connection and never replies: left alone, and asked to end by a
    termination signal once the game has knocked. The game ends no sooner
    than the first bound on the clock from its start, and within the second
    of its own time from its knock."""
    for what, asked, said, within in [
            ("left alone", False, f"no reply within {REPLY_SECONDS} seconds.", (REPLY_SECONDS, REPLY_SECONDS + 5)),
            ("asked to end", True, "the program was asked to end before it replied.", (0, 3))]:
        what = "a start on a silent display, " + what
        number, listener = free_display_socket(abstract=False)
        parts = (f'No answer from the display ":{number}" (DISPLAY)', ": " + said)
        err_path = os.path.join(game, "silent.err")
        with open(err_path, "w+") as err_file:
            proc = subprocess.Popen([os.path.join(game, "maze")], cwd=game, env=dict(env, DISPLAY=f":{number}"),
                                    stdout=subprocess.DEVNULL, stderr=err_file)
            started = time.monotonic()
            try:
                if not select.select([listener], [], [], START_SECONDS)[0]:
                    raise Failed(f"{what}: the game did not connect to its display within {START_SECONDS} s")
                own = OwnClock(proc.pid)
                if asked:
                    proc.terminate()
                if not ended_unreaped(proc, START_SECONDS):
                    raise Failed(f"{what}: still running {START_SECONDS} s after its knock")
                seconds, own_seconds = time.monotonic() - started, own.seconds()
                proc.wait()
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
                listener.close()
                os.unlink(f"/tmp/.X11-unix/X{number}")
            err_file.seek(0)
            err = err_file.read()
        lines = [line.strip() for line in err.splitlines() if all(part in line for part in parts)]
        if proc.returncode != 1 or len(lines) != 1 or seconds < within[0] or own_seconds > within[1]:
            raise Failed(f"{what}: status {proc.returncode} after {seconds:.2f} s ({own_seconds:.2f} s of its own), "
                         f"where 1 within {within} s and one line holding {parts!r} were due; its stderr:\n{err}")
        print(f"{what}: status 1 after {seconds:.2f} s ({own_seconds:.2f} s of its own), saying: {lines[0]}")


def start_with_an_authorisation(run, game, game_dir, env, bkg, cfg):
    """A start on a display that lets in only the clients that give its
    cookie: the game gives it from its first knock on, as Xlib does, and
    starts there as anywhere."""
    auth = os.path.join(run.tmp, "Xauthority")
    number, listener = free_display_socket()
    listener.close()
    subprocess.run(["xauth", "-f", auth, "add", f":{number}", ".", os.urandom(16).hex()], check=True,
                   capture_output=True)
    server, display = start_xvfb(run.log, args=(f":{number}", "-auth", auth))
    run.servers.append(server)
    refused = subprocess.run(["xdpyinfo", "-display", display], env=dict(os.environ, XAUTHORITY=os.devnull),
                             capture_output=True)
    if refused.returncode == 0:
        raise Failed(f"the display {display} let in a client without its cookie")
    before = os.environ.get("XAUTHORITY")
    os.environ["XAUTHORITY"] = auth  # the test's own clients' too (xdotool, the grabs)
    try:
        run_start("start on a display that wants its cookie", game, game_dir, dict(env, XAUTHORITY=auth), display,
                  bkg, cfg)
    finally:
        if before is None:
            del os.environ["XAUTHORITY"]
        else:
            os.environ["XAUTHORITY"] = before


def main():
    maze, game_dir = sys.argv[1:3]

    def test(run):
        game, env = game_copy(maze, game_dir, run.tmp, with_cfg=False)
        cfg = read_cfg(os.path.join(game_dir, "maze.cfg"))
        bkg = background(game)
        for i in range(STARTS):
            # The pointer away from the start point the last start left it
            # on: the end of start-up is seen by its placing there.
            xdotool(run.display, "mousemove", 1010, 750)
            run_start(f"start {i + 1}", game, game_dir, env, run.display, bkg, cfg)

        number, listener = free_display_socket()

        def drop_the_first_connection_then_come_up():
            if not select.select([listener], [], [], START_SECONDS)[0]:
                raise Failed(f"the game did not connect to its display within {START_SECONDS} s")
            listener.accept()[0].close()
            listener.close()
            run.servers.append(subprocess.Popen(
                ["Xvfb", f":{number}", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                stdout=run.log, stderr=run.log))

        run_start("start on a display that drops the first connection", game, game_dir, env, f":{number}", bkg, cfg,
                  drop_the_first_connection_then_come_up)
        start_with_an_authorisation(run, game, game_dir, env, bkg, cfg)
        starts_beside_a_copy(run, game, game_dir, env, cfg)
        starts_on_a_silent_display(game, env)

    return run_on_xvfb("talvo-xvfb-starts-", test)


if __name__ == "__main__":
    sys.exit(main())
