"""The game on an X display where the player has no session bus, and where one has.

    xvfb_session_bus.py <maze executable> <game directory>

Copies the game directory (DATA/, maze.cfg) and the executable into a
temporary directory and starts the game there with SDL's X11 video driver and
dummy audio on a private Xvfb display (bare, as a kiosk's or ssh's), its
XDG_RUNTIME_DIR private. Where no session bus can be found, libdbus (under
SDL's video) would start one of its own (dbus-launch and a dbus-daemon, where
dbus-x11 is installed), which outlive the game. The test makes itself a
child subreaper (prctl PR_SET_CHILD_SUBREAPER): every process the game
started, and every orphan it left, is the test's own once the game ended.

Without a bus (no DBUS_SESSION_BUS_ADDRESS, no socket at
$XDG_RUNTIME_DIR/bus):
- a start whose start-up ended (the pointer on the start point), ended by a
  termination signal: status 0;
- a start the game refuses (SCR_LX 640), a termination signal at its box
  (which SDL shows from a process it forks): status 1.
After each, no process the game made is left, live, within LEFT_SECONDS.

With a bus of the test's own (a dbus-daemon): named by
DBUS_SESSION_BUS_ADDRESS, found at $XDG_RUNTIME_DIR/bus, and named in the
file dbus-launch writes for the display (~/.dbus/session-bus/<machine
id>-<display number>, the home the test's own): the running game is
connected to it, and after its end nothing is left either. And a bus that
an earlier autolaunch announced on the display (`dbus-launch
--autolaunch=<machine id>`, as libdbus runs it), the game started without
DBUS_SESSION_BUS_ADDRESS: the game is connected to that bus; once that bus
has ended, its announcement left on the display (dbus-launch still holds
it), the game starts none: status 0, nothing left. (These cases skipped,
and said, where dbus-daemon, dbus-send or dbus-launch is not installed, or
the machine has no id.)

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start,
or when the system gives no subreaper).
"""
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_desktop import started  # noqa: E402
from xvfb_play import Failed, game_copy, read_cfg, run_on_xvfb, set_cfg, status_within, xdotool  # noqa: E402
from xvfb_quit import BOX_CAPTION, Connection, box_on_the_screen  # noqa: E402
from xvfb_starts import game_started  # noqa: E402

SKIP = 77
PR_SET_CHILD_SUBREAPER = 36
AWAY = (1010, 750)    # the pointer before a start: away from where the window will be
BOX_SECONDS = 60      # from the start to its box
END_SECONDS = 30      # from the termination signal to the game's end (a leak check when sanitized)
LEFT_SECONDS = 10     # from the game's end until what it started has gone (a busy machine)
BUS_SECONDS = 30      # from the end of start-up to the game's connection seen on the bus


def descendants(root):
    """The live processes below a process: {pid: command line}. Zombies the
    test's own (processes that ended, reparented to it) are reaped."""
    parent_of = {}
    for name in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{name}/stat") as f:
                state, parent = f.read().rpartition(")")[2].split()[:2]
        except OSError:
            continue
        if state in ("Z", "X"):
            if int(parent) == os.getpid():
                try:
                    os.waitpid(int(name), os.WNOHANG)
                except ChildProcessError:
                    pass
            continue
        parent_of[int(name)] = int(parent)
    found = {}
    for pid in parent_of:
        up = parent_of[pid]
        while up in parent_of and up != root:
            up = parent_of[up]
        if up == root:
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    found[pid] = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            except OSError:
                pass
    return found


def nothing_left(kept, what):
    """Within LEFT_SECONDS no process below the test's but the kept ones (its
    servers and their own) runs."""
    waited = time.monotonic()
    while True:
        left = {pid: line for pid, line in descendants(os.getpid()).items() if pid not in kept}
        if not left:
            return
        if time.monotonic() - waited > LEFT_SECONDS:
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            raise Failed(f"{what}: {LEFT_SECONDS} s after the game's end its processes are left: "
                         + "; ".join(f"{pid} {line}" for pid, line in sorted(left.items())))
        time.sleep(0.05)


def ended(start, status_wanted):
    start.proc.send_signal(signal.SIGTERM)
    status = status_within(start.proc, END_SECONDS,
                           f"the game did not end within {END_SECONDS} s of a termination signal")
    if status != status_wanted:
        raise Failed(f"status {status} after a termination signal, not {status_wanted}")


def box_shown(start, x):
    while not x.windows_named(BOX_CAPTION):
        if start.proc.poll() is not None:
            raise Failed(f"the game ended with status {start.proc.returncode} before its box showed")
        if time.monotonic() - start.started > BOX_SECONDS:
            raise Failed(f"no box within {BOX_SECONDS} s of the start")
        time.sleep(0.05)
    box_on_the_screen(x, x.windows_named(BOX_CAPTION)[0], start.started)


class Bus:
    """A session bus at `address`; with `run`, one of the test's own started
    to listen there (stopped with the servers)."""

    def __init__(self, address, run=None):
        self.address = address
        if not run:
            return
        self.proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={address}",
                                      "--print-address=1"], stdout=subprocess.PIPE, stderr=run.log, text=True)
        run.servers.append(self.proc)
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            raise Failed(f"dbus-daemon did not start at {address}")

    def call(self, method, *args):
        result = subprocess.run(["dbus-send", f"--bus={self.address}", "--print-reply", "--dest=org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", f"org.freedesktop.DBus.{method}", *args],
                                capture_output=True, text=True, timeout=20)
        return result.stdout if result.returncode == 0 else ""

    def connected(self, pid):
        """Whether a process is connected to the bus."""
        names = [w.strip('"') for w in self.call("ListNames").split() if w.startswith('":')]
        for name in names:
            said = self.call("GetConnectionUnixProcessID", f"string:{name}").split()
            if said[-2:] == ["uint32", str(pid)]:
                return True
        return False


def machine_id():
    """The machine's id where libdbus reads it; None where there is none."""
    for path in ("/var/lib/dbus/machine-id", "/etc/machine-id"):
        try:
            with open(path) as f:
                found = f.read().strip()
        except OSError:
            continue
        if len(found) == 32:
            return found
    return None


class Autolaunched:
    """A session bus announced on the display by dbus-launch --autolaunch, as
    libdbus starts one: its address and its processes (the dbus-daemon and
    the dbus-launch that holds the announcement), the test's own through its
    subreaper, ended at the end."""

    def __init__(self, machine, env):
        before = set(descendants(os.getpid()))
        said = subprocess.run(["dbus-launch", f"--autolaunch={machine}", "--sh-syntax"], env=env,
                              capture_output=True, text=True, timeout=60)
        values = dict(re.findall(r"^(DBUS_SESSION_BUS_\w+)='?([^';\n]*)'?;", said.stdout, re.M))
        self.address = values.get("DBUS_SESSION_BUS_ADDRESS", "")
        self.daemon = int(values.get("DBUS_SESSION_BUS_PID", "0"))
        self.pids = set(descendants(os.getpid())) - before
        if said.returncode != 0 or not self.address or self.daemon not in self.pids:
            self.end()
            raise Failed(f"dbus-launch --autolaunch did not start a bus: status {said.returncode}, "
                         f"{said.stdout.strip()} {said.stderr.strip()}")

    def end_daemon(self):
        """The bus ends; dbus-launch keeps its announcement on the display."""
        os.kill(self.daemon, signal.SIGTERM)
        waited = time.monotonic()
        while self.daemon in descendants(os.getpid()):
            if time.monotonic() - waited > END_SECONDS:
                raise Failed(f"the autolaunched dbus-daemon did not end within {END_SECONDS} s")
            time.sleep(0.05)
        self.pids.discard(self.daemon)

    def end(self):
        for pid in self.pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.pids = set()
        descendants(os.getpid())  # reaps them


def connected_within(bus, start, what):
    waited = time.monotonic()
    while not bus.connected(start.proc.pid):
        if start.proc.poll() is not None:
            raise Failed(f"{what}: the game ended with status {start.proc.returncode}")
        if time.monotonic() - waited > BUS_SECONDS:
            raise Failed(f"the game is not connected to the player's bus {BUS_SECONDS} s after its start-up")
        time.sleep(0.1)


def main():
    maze, game_dir = sys.argv[1:3]
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print(f"skipped: no child subreaper here: {os.strerror(ctypes.get_errno())}")
        return SKIP

    def test(run):
        game, env = game_copy(maze, game_dir, run.tmp)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        runtime = env["XDG_RUNTIME_DIR"]
        # A home of the test's own: dbus-launch's files of the user's are not
        # looked at, nor written.
        env["HOME"] = os.path.join(run.tmp, "home")
        os.mkdir(env["HOME"])
        cfg_path = os.path.join(game, "maze.cfg")
        cfg = read_cfg(cfg_path)

        def servers():
            return {pid for server in run.servers for pid in [server.pid, *descendants(server.pid)]}

        xdotool(run.display, "mousemove", *AWAY)
        with game_started("no bus, a termination signal", game, env, run.display) as start:
            started(start, cfg, AWAY)
            ended(start, 0)
        nothing_left(servers(), "no bus, a termination signal")
        print("no bus, a termination signal: status 0, nothing left")

        set_cfg(cfg_path, SCR_LX="640")
        x = Connection(run.display)
        with game_started("no bus, a refused start's box", game, env, run.display) as start:
            box_shown(start, x)
            ended(start, 1)
        x.close()
        nothing_left(servers(), "no bus, a refused start's box")
        print("no bus, a termination signal at a refused start's box: status 1, nothing left")
        set_cfg(cfg_path, SCR_LX=cfg["SCR_LX"])

        missing = [tool for tool in ("dbus-daemon", "dbus-send", "dbus-launch") if not shutil.which(tool)]
        machine = machine_id()
        if missing or not machine:
            print(f"the cases with a bus skipped: {', '.join(missing)} not installed (dbus-daemon, dbus-bin, "
                  "dbus-x11)" if missing else "the cases with a bus skipped: the machine has no id")
            return
        launch_file = os.path.join(env["HOME"], ".dbus", "session-bus", f"{machine}-{run.display.lstrip(':')}")
        for what, address, where in (("a bus named by DBUS_SESSION_BUS_ADDRESS",
                                      f"unix:path={os.path.join(run.tmp, 'named-bus')}", "env"),
                                     ("a bus at $XDG_RUNTIME_DIR/bus", f"unix:path={os.path.join(runtime, 'bus')}",
                                      None),
                                     ("a bus named in dbus-launch's file for the display",
                                      f"unix:path={os.path.join(run.tmp, 'filed-bus')}", "file")):
            bus = Bus(address, run)
            if where == "file":
                os.makedirs(os.path.dirname(launch_file))
                with open(launch_file, "w") as f:
                    f.write(f"DBUS_SESSION_BUS_ADDRESS='{bus.address}'\nDBUS_SESSION_BUS_PID={bus.proc.pid}\n")
            xdotool(run.display, "mousemove", *AWAY)
            with game_started(what, game, dict(env, DBUS_SESSION_BUS_ADDRESS=bus.address) if where == "env" else env,
                              run.display) as start:
                started(start, cfg, AWAY)
                connected_within(bus, start, what)
                ended(start, 0)
            nothing_left(servers(), what)
            # Where the next cases look, this bus is not found again.
            if where == "file":
                os.remove(launch_file)
            elif where is None:
                os.remove(os.path.join(runtime, "bus"))
            print(f"{what}: the game connected to it, status 0, nothing left")

        # A bus announced on the display, and the same announcement once its
        # bus has ended.
        what = "a bus an autolaunch announced on the display"
        launched = Autolaunched(machine, dict(env, DISPLAY=run.display))
        try:
            announced = Bus(launched.address)
            xdotool(run.display, "mousemove", *AWAY)
            with game_started(what, game, env, run.display) as start:
                started(start, cfg, AWAY)
                connected_within(announced, start, what)
                ended(start, 0)
            nothing_left(servers() | launched.pids, what)
            print(f"{what}: the game connected to it, status 0, nothing left")

            what = "a bus announced on the display that has ended"
            launched.end_daemon()
            xdotool(run.display, "mousemove", *AWAY)
            with game_started(what, game, env, run.display) as start:
                started(start, cfg, AWAY)
                ended(start, 0)
            nothing_left(servers() | launched.pids, what)
            print(f"{what}: status 0, no bus started, nothing left")
        finally:
            launched.end()

    return run_on_xvfb("talvo-xvfb-session-bus-", test)


if __name__ == "__main__":
    sys.exit(main())
