"""The game played through ssh's X11 forwarding, as from another machine.

    xvfb_ssh.py <maze executable> <game directory>

The player's display is a private Xvfb that lets in only the clients that
give its cookie (-auth). An sshd of the test's own listens on a free port of
the loopback, with X11 forwarding: its host key, the user's key and
authorized_keys, its configuration and the authority file it writes for the
session (XAUTHORITY) all in the test's folder. The game directory (DATA/,
maze.cfg) and the executable are copied into a temporary directory, and the
game is started there through ssh, with SDL's X11 video driver and dummy
audio, its single-instance directory private (XDG_RUNTIME_DIR), twice:

- `ssh -Y` (trusted: the X server counts the game, a client that ssh brings,
  as remote, and refuses it shared memory), on the bare server;
- `ssh -X` (untrusted: the X server's SECURITY extension keeps most of its
  extensions from the game, and ignores its requests for the keyboard's
  focus), under a window manager (openbox), which gives the window the focus
  as a desktop does.

Each time the game's window shows on the player's display, the pointer on
the start point and the run under way; the pointer moved along the first
turns of the maze's solution has the ball follow it; New puts the pointer
back on the start point and a new run under way; a termination signal ends
the game within END_SECONDS with status 0, maze.cfg written back (the key
taken out before the start is back), and ssh ends within SSH_END_SECONDS of
the game (no process the game started, such as a session bus libdbus would
launch where the session has none, keeps the forwarded display); and ssh's
output holds neither "X11 connection rejected" (a connection without the
session's cookie) nor an X error.

Runs as root (CI) and as any other user: as root the sshd needs its
privilege separation directory (/run/sshd), made when missing, and the root
login allowed.

Exit status: 0 passed, 1 failed, 77 skipped (Xvfb does not start, or sshd,
ssh, ssh-keygen or xauth is missing or cannot run here: said on stdout).
"""
import os
import pwd
import shlex
import shutil
import signal
import socket
import subprocess
import sys
import time

from PIL import ImageGrab

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_desktop import on_start_point, run_goes_on, started  # noqa: E402
from xvfb_play import (Failed, Run, client_area, game_copy, near, pointer, read_cfg, run_on_xvfb,  # noqa: E402
                       start_openbox, start_xvfb, stop_xvfb, xdotool)
from xvfb_quit import DROPPED  # noqa: E402
from xvfb_starts import H, W, background, scene_shown  # noqa: E402

SKIP = 77
END_SECONDS = 30      # from the termination signal to the game's end (its exit, a leak check when sanitized,
                      # which a busy machine can hold up for seconds)
SSH_END_SECONDS = 10  # from the game's end to ssh's (a process left with the forwarded display keeps ssh
                      # for ever; a busy machine holds ssh up a while)
SHOW_SECONDS = 15     # from a move or a press to the game's answer on the display (a busy machine)
HOLD_SECONDS = 0.3    # a button held across passes of the game
SSHD_SECONDS = 20     # from sshd's start to its listening
TURNS = 3             # turns of the solution the pointer goes along
COOKIE = "MIT-MAGIC-COOKIE-1"


def tool(name, *places):
    """The path of a program (PATH, then the places given), or None."""
    return shutil.which(name) or next((p for p in places if os.access(p, os.X_OK)), None)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class CannotRun(Exception):
    """sshd does not run here: the test is skipped."""


class Sshd:
    """An sshd of the test's own on the loopback, with its client's
    configuration beside it; stopped with the test's servers."""

    def __init__(self, run, sshd, keygen, xauth):
        self.dir = os.path.join(run.tmp, "ssh")
        os.mkdir(self.dir, 0o700)
        self.user = pwd.getpwuid(os.getuid()).pw_name
        self.xauthority = self.file("session.xauth")  # the session's, written by sshd through xauth
        open(self.xauthority, "w").close()
        for key in ("host", "user"):
            subprocess.run([keygen, "-q", "-t", "ed25519", "-N", "", "-f", self.file(key)], check=True,
                           capture_output=True)
        shutil.copy(self.file("user.pub"), self.file("authorized_keys"))
        for _ in range(3):  # another program may take the port meanwhile
            self.port = free_port()
            if self.started(run, sshd, xauth):
                break
        else:
            raise CannotRun(f"sshd did not listen within {SSHD_SECONDS} s:\n{self.log_text()}")
        with open(self.file("host.pub")) as f:
            host_key = " ".join(f.read().split()[:2])
        with open(self.file("known_hosts"), "w") as f:
            f.write(f"[127.0.0.1]:{self.port} {host_key}\n")
        with open(self.file("ssh_config"), "w") as f:
            f.write("\n".join([
                "Host *",
                "  HostName 127.0.0.1",
                f"  Port {self.port}",
                f"  User {self.user}",
                f"  IdentityFile {self.file('user')}",
                "  IdentitiesOnly yes",
                "  IdentityAgent none",
                f"  UserKnownHostsFile {self.file('known_hosts')}",
                "  GlobalKnownHostsFile /dev/null",
                "  StrictHostKeyChecking yes",
                "  BatchMode yes",
                "  ForwardX11 yes",
                "  ForwardX11Trusted no",  # -Y trusts
                f"  XAuthLocation {xauth}",
                "  ConnectTimeout 30",
                ""]))

    def file(self, name):
        return os.path.join(self.dir, name)

    def log_text(self):
        with open(self.file("sshd.log"), errors="replace") as f:
            return f.read()

    def started(self, run, sshd, xauth):
        """sshd started on self.port: whether it listens there."""
        config = [
            f"Port {self.port}",
            "ListenAddress 127.0.0.1",
            f"HostKey {self.file('host')}",
            "PidFile none",
            f"AuthorizedKeysFile {self.file('authorized_keys')}",
            "AuthenticationMethods publickey",
            "StrictModes no",
            "UsePAM no",
            "PermitUserRC no",
            "PrintMotd no",
            "PrintLastLog no",
            "X11Forwarding yes",
            "X11UseLocalhost yes",
            f"XAuthLocation {xauth}",
            f"SetEnv XAUTHORITY={self.xauthority}",
        ]
        if os.geteuid() == 0:
            config.append("PermitRootLogin yes")
        with open(self.file("sshd_config"), "w") as f:
            f.write("\n".join(config) + "\n")
        log = open(self.file("sshd.log"), "w")
        proc = subprocess.Popen([sshd, "-D", "-e", "-f", self.file("sshd_config")], stdin=subprocess.DEVNULL,
                                stdout=log, stderr=log)
        run.servers.append(proc)
        waited = time.monotonic()
        while time.monotonic() - waited < SSHD_SECONDS:
            if f"listening on 127.0.0.1 port {self.port}" in self.log_text():
                return True
            if proc.poll() is not None:
                return False
            time.sleep(0.05)
        return False


class SshStart:
    """The game started through ssh with one of its X11 forwardings: ssh's
    process (its status the game's), the game's own process id once it said
    it, ssh's output."""

    def __init__(self, sshd, forwarding, game, env, display):
        self.display = display
        self.pid_file = os.path.join(game, "game.pid")
        keep = ("SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "XDG_RUNTIME_DIR", "ASAN_OPTIONS", "LSAN_OPTIONS",
                "UBSAN_OPTIONS")
        variables = " ".join(shlex.quote(f"{k}={env[k]}") for k in keep if k in env)
        # The shell's process becomes the game's.
        command = (f"echo $$ > {shlex.quote(self.pid_file)} && cd {shlex.quote(game)} && "
                   f"exec env {variables} ./maze")
        self.log = open(os.path.join(game, "ssh.log"), "w+")
        self.proc = subprocess.Popen(["ssh", "-F", sshd.file("ssh_config"), forwarding, "127.0.0.1", command],
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                                     env=dict(os.environ, DISPLAY=display))
        self.started = time.monotonic()

    def game_pid(self):
        try:
            with open(self.pid_file) as f:
                return int(f.read())
        except (OSError, ValueError):
            return None

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def end(self):
        """A termination signal to the game: ssh's status once it ended, and
        the seconds from the game's end to ssh's."""
        pid = self.game_pid()
        os.kill(pid, signal.SIGTERM)
        signalled = time.monotonic()
        while running(pid):
            if time.monotonic() - signalled > END_SECONDS:
                raise Failed(f"the game did not end within {END_SECONDS} s of a termination signal")
            time.sleep(0.01)
        game_ended = time.monotonic()
        try:
            status = self.proc.wait(timeout=END_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failed(f"ssh did not end within {END_SECONDS} s of the game's end")
        return status, time.monotonic() - game_ended

    def close(self):
        if self.proc.poll() is None:
            pid = self.game_pid()
            if pid:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def running(pid):
    """Whether the process runs (neither gone nor a zombie)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rpartition(")")[2].split()[0] not in ("Z", "X")
    except OSError:
        return False


def turns(points):
    """The turns of a way (the corners between its straight runs)."""
    return [b for a, b, c in zip(points, points[1:], points[2:]) if (a[0] == b[0]) != (b[0] == c[0])]


def ball_follows(display, window, bkg, px, py, what):
    """The pointer moved to a place of the scene: the ball drawn there within SHOW_SECONDS, the run going on."""
    x0, y0, _, _ = client_area(display, window)
    xdotool(display, "mousemove", x0 + px, y0 + py)
    waited = time.monotonic()
    while not scene_shown(ImageGrab.grab(bbox=(x0, y0, x0 + W, y0 + H), xdisplay=display), bkg, px, py):
        if time.monotonic() - waited > SHOW_SECONDS:
            raise Failed(f"{what}: the ball is not drawn at {(px, py)} within {SHOW_SECONDS} s of the pointer")
        time.sleep(0.05)


def play_through(sshd, forwarding, maze, game_dir, tmp, display, bkg, cfg, solution):
    what = f"ssh {forwarding}"
    game, env = game_copy(maze, game_dir, tmp)
    cfg_path = os.path.join(game, "maze.cfg")
    with open(cfg_path) as f:
        kept = [line for line in f if line.split(" = ", 1)[0] != DROPPED]
    with open(cfg_path, "w") as f:
        f.writelines(kept)
    xdotool(display, "mousemove", 1010, 750)  # away from where the window will be
    before = pointer(display)
    start = SshStart(sshd, forwarding, game, env, display)
    try:
        window = started(start, cfg, before)
        on_start_point(display, window, cfg, what)
        run_goes_on(display, window, bkg, cfg, what)
        for px, py in turns(solution)[:TURNS]:
            ball_follows(display, window, bkg, px, py, what)
        x0, y0, _, _ = client_area(display, window)
        xdotool(display, "mousemove", x0 + int(cfg["but_new_x"]) + 60, y0 + int(cfg["but_new_y"]) + 20)
        time.sleep(HOLD_SECONDS)
        xdotool(display, "mousedown", 1)
        time.sleep(HOLD_SECONDS)
        xdotool(display, "mouseup", 1)
        home = (x0 + int(cfg["start_x"]), y0 + int(cfg["start_y"]))
        waited = time.monotonic()
        while not near(pointer(display), home) and time.monotonic() - waited < SHOW_SECONDS:
            time.sleep(0.05)
        on_start_point(display, window, cfg, f"{what}, New")
        run_goes_on(display, window, bkg, cfg, f"{what}, New", counting=False)
        ended = time.monotonic()
        status, ssh_after = start.end()
        seconds = time.monotonic() - ended
        if status != 0:
            raise Failed(f"{what}: status {status} after a termination signal")
        if ssh_after > SSH_END_SECONDS:
            raise Failed(f"{what}: ssh ended {ssh_after:.2f} s after the game, not within {SSH_END_SECONDS} s")
        if DROPPED not in read_cfg(cfg_path):
            raise Failed(f"{what}: maze.cfg was not written back ({DROPPED} is still missing)")
        output = start.output()
        for wrong in ("X11 connection rejected", "X Error", "X error"):
            if wrong in output:
                raise Failed(f"{what}: ssh's output holds {wrong!r}")
        print(f"{what}: the window on {display}, the ball along {TURNS} turns, New; status 0 "
              f"{seconds:.2f} s after a termination signal, ssh's end {ssh_after:.2f} s after the game's, "
              f"maze.cfg written")
    except (Failed, subprocess.TimeoutExpired) as e:
        start.close()
        raise Failed(f"{e}\n--- ssh's output\n{start.output()}\n--- sshd's log\n{sshd.log_text()}")
    start.close()


def main():
    maze, game_dir = sys.argv[1:3]
    sshd = tool("sshd", "/usr/sbin/sshd")
    keygen, xauth = tool("ssh-keygen"), tool("xauth")
    missing = [name for name, path in (("sshd", sshd), ("ssh", tool("ssh")), ("ssh-keygen", keygen),
                                       ("xauth", xauth)) if not path]
    if missing:
        print(f"skipped: {', '.join(missing)} not installed (openssh-server, openssh-client, xauth)")
        return SKIP
    if os.geteuid() == 0 and not os.path.isdir("/run/sshd"):
        try:
            os.makedirs("/run/sshd", 0o755, exist_ok=True)  # where sshd run as root drops its privileges
        except OSError as e:
            print(f"skipped: sshd's privilege separation directory /run/sshd cannot be made: {e}")
            return SKIP

    def test(run):
        # The player's display, which wants its cookie: Xvfb takes every
        # record of its file, its clients the one for its number.
        auth = os.path.join(run.tmp, "player.xauth")
        cookie = os.urandom(16).hex()
        subprocess.run([xauth, "-f", auth, "add", ":0", COOKIE, cookie], check=True, capture_output=True)
        server, display = start_xvfb(run.log, args=("-auth", auth))
        run.servers.append(server)
        subprocess.run([xauth, "-f", auth, "add", display, COOKIE, cookie], check=True, capture_output=True)
        os.environ["XAUTHORITY"] = auth  # the test's own clients' too (xdotool, the grabs, ssh)
        os.environ.pop("SSH_AUTH_SOCK", None)

        ssh = Sshd(run, sshd, keygen, xauth)
        cfg = read_cfg(os.path.join(game_dir, "maze.cfg"))
        with open(os.path.join(game_dir, "solution.txt")) as f:
            solution = [tuple(int(v) for v in line.split()) for line in f if line.strip()]
        bkg = background(game_dir)
        for forwarding in ("-Y", "-X"):
            tmp = os.path.join(run.tmp, forwarding.strip("-"))
            os.mkdir(tmp)
            # start_window_manager asks the run's own display; this one is the player's.
            openbox = start_openbox(Run(tmp, display, run.log, run.servers)) if forwarding == "-X" else None
            play_through(ssh, forwarding, maze, game_dir, tmp, display, bkg, cfg, solution)
            if openbox:
                stop_xvfb(openbox)

    try:
        return run_on_xvfb("talvo-xvfb-ssh-", test)
    except CannotRun as e:
        print(f"skipped: {e}")
        return SKIP


if __name__ == "__main__":
    sys.exit(main())
