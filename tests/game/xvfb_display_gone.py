"""The game's display going away under it, as a desktop's end does.

    xvfb_display_gone.py <maze executable> <game directory>

Copies the game directory and the executable into a temporary directory
and starts the game there, case after case, each on an X server of its own
(SDL's X11 video, dummy audio), from the game's own maze.cfg less one key
(which the game writes back at exit) and with a best time of its own. Once
start-up has ended (the game put the pointer on the start point):

- the X server ends (a termination signal to Xvfb);
- the game's connection is killed through the server, as xkill and a
  window manager's kill do it (XKillClient on the game's window);
- the game and its X server get a termination signal at once, ten times;
- the X server ends under the box of a start the game refuses (SCR_LX
  640): the box ends as closed, its text on the standard error, and
  maze.cfg is kept as it was (a refused start writes nothing);
- the game runs through weston's Xwayland, and weston ends (skipped, and
  said, where weston or its Xwayland does not start).

Each time the game ends within END_SECONDS of its own time (own_time.py:
what a busy machine does not stretch) from the display's end, with
maze.cfg written back (the dropped key there again, the best time kept;
but for the refused start)
and, with status 1, says on its standard error and in maze.log that the
display went away. A game that met the termination signal first and was
gone before its display may end with status 0 (its own way out, where the
sanitized build's leak check at exit may take a busy machine longer: only
HANG_SECONDS bounds it).

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import SKIP, Failed, game_copy, pointer, read_cfg, start_xvfb, stop_xvfb  # noqa: E402
from xvfb_quit import (BOX_CAPTION, DROPPED, IS_VIEWABLE, Connection, as_from_a_terminal,  # noqa: E402
                       start_up_ended)
from xvfb_wayland import Skipped, Weston, start_weston  # noqa: E402
from own_time import OwnClock, ended_unreaped  # noqa: E402

START_SECONDS = 60  # from the game's start to the end of its start-up
END_SECONDS = 2     # from the display's end to the game's, of its own time
HANG_SECONDS = 50   # on the clock: a game that waits for the display (or the
                    # minute a slow disk's write is given) for ever
BEST = "123456"     # the best time the game starts with
GONE = "went away"  # what the game's line on the display's loss says
ROUNDS = 10         # of the game and its X server ended together


class Servers:
    """A case's servers, stopped the last started first; also what
    start_weston asks of a run (xvfb_play.Run): the scratch directory and the
    display it nests in."""

    def __init__(self, tmp):
        self.tmp, self.servers, self.display = tmp, [], None

    def stop(self):
        for server in reversed(self.servers):
            if server.poll() is None:
                stop_xvfb(server)
        self.servers = []


def write_cfg(game, game_dir, keys=None):
    keys = dict(keys or {}, best_result=BEST)
    lines = [line for line in open(os.path.join(game_dir, "maze.cfg"))
             if line.split(" = ")[0] not in (DROPPED, *keys)]
    lines += [f"{key} = {value}\n" for key, value in keys.items()]
    with open(os.path.join(game, "maze.cfg"), "w") as f:
        f.writelines(lines)


def started(game, env, display, x, cfg, ready=None, box=False):
    """The game started on the display, its start-up ended (ready(), or its window found and the pointer
    on the start point; with box, its box mapped): (process, its window or None, its output)."""
    out = open(os.path.join(game, "run.log"), "w+")
    proc = subprocess.Popen([os.path.join(game, "maze")], cwd=game, env=dict(env, DISPLAY=display), stdout=out,
                            stderr=out, preexec_fn=as_from_a_terminal)
    begun = time.monotonic()
    while True:
        if proc.poll() is not None:
            raise Failed(f"the game ended during start-up with status {proc.returncode}")
        if time.monotonic() - begun > START_SECONDS:
            proc.kill()
            proc.wait()
            raise Failed(f"no started window within {START_SECONDS} s")
        if ready:
            if ready():
                return proc, None, out
        elif box:
            found = x.windows_named(BOX_CAPTION)
            placed = x.attributes(found[0]) if found else None
            if placed and placed.map_state == IS_VIEWABLE:
                return proc, found[0], out
        else:
            found = x.windows_named(cfg["WND_NAME"])
            if found and start_up_ended(display, found[0], cfg):
                return proc, found[0], out
        time.sleep(0.05)


def ended_well(what, game, proc, out, gone, status_zero_allowed=False, box_text=None):
    """The game ends within END_SECONDS of its own time on the clock `gone` (OwnClock) made at its display's
    end, maze.cfg written back (kept as it was where box_text says that the start was refused), the loss said."""
    try:
        if not ended_unreaped(proc, HANG_SECONDS):
            proc.kill()
            proc.wait()
            raise Failed(f"the game did not end within {HANG_SECONDS} s of its display's end")
        seconds = gone.seconds()
        status = proc.wait()
        if seconds > END_SECONDS and status != 0:
            raise Failed(f"the game took {seconds:.2f} s of its own to end after its display's end, not "
                         f"{END_SECONDS} s (status {status})")
        cfg = read_cfg(os.path.join(game, "maze.cfg"))
        if box_text and DROPPED in cfg:
            raise Failed(f"the refused start wrote maze.cfg back (status {status})")
        if not box_text and DROPPED not in cfg:
            raise Failed(f"maze.cfg was not written back (status {status})")
        if cfg.get("best_result") != BEST:
            raise Failed(f"maze.cfg has best_result {cfg.get('best_result')}, not {BEST}")
        out.seek(0)
        said = out.read()
        if box_text and box_text not in said:
            raise Failed("the box's text is not on the standard error")
        log = os.path.join(game, "maze.log")
        logged = open(log, errors="replace").read() if os.path.exists(log) else ""
        if status == 1:
            if GONE not in said:
                raise Failed("the game did not say on its standard error that its display went away")
            if GONE not in logged:
                raise Failed("maze.log does not say that the display went away")
        elif not (status == 0 and status_zero_allowed):
            raise Failed(f"the game ended with status {status}")
        return status, seconds
    except Failed as e:
        out.seek(0)
        output = out.read()
        raise Failed(f"{what}: {e}" + (f"\n--- the game's output\n{output}" if output.strip() else ""))
    finally:
        out.close()


def on_own_server(maze, game_dir, tmp, what, end, status_zero_allowed=False, keys=None, server_goes_on=False):
    """One case on an Xvfb of its own: end(xvfb process, game process, connection, window) ends the display
    (server_goes_on: the game's connection alone), and gives the game's OwnClock from then. With keys (the game
    refusing to start) the display ends under the box the game shows."""
    servers = Servers(tmp)
    log = open(os.path.join(tmp, "xvfb.log"), "a")
    try:
        xvfb, display = start_xvfb(log)
        servers.servers.append(xvfb)
        game, env = game_copy(maze, game_dir, tempfile.mkdtemp(dir=tmp), with_cfg=False)
        write_cfg(game, game_dir, keys)
        cfg = read_cfg(os.path.join(game_dir, "maze.cfg"))
        x = Connection(display)
        proc, window, out = started(game, env, display, x, cfg, box=bool(keys))
        gone = end(xvfb, proc, x, window)
        result = ended_well(what, game, proc, out, gone, status_zero_allowed,
                            box_text="[" + BOX_CAPTION + "]" if keys else None)
        # Closing the test's own connection is an X call: on a server that
        # is ending, Xlib would end the test there, its files left behind.
        if server_goes_on:
            x.close()
        return result
    finally:
        servers.stop()
        log.close()


def kill_client(x, window):
    x.x11.XKillClient.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.x11.XKillClient(x.d, window)
    x.x11.XFlush(x.d)


def through_weston(maze, game_dir, tmp):
    """The game on weston's Xwayland, weston ended: (status, seconds), or None where weston cannot start."""
    servers = Servers(tmp)
    log = open(os.path.join(tmp, "xvfb.log"), "a")
    try:
        xvfb, display = start_xvfb(log)
        servers.servers.append(xvfb)
        servers.display = display
        try:
            _, xwayland = start_weston(servers)
        except Skipped as e:
            print(f"weston ended under the game: skipped ({e})")
            return None
        weston = servers.servers[-1]
        game, env = game_copy(maze, game_dir, tempfile.mkdtemp(dir=tmp), with_cfg=False)
        env.pop("WAYLAND_DISPLAY", None)
        write_cfg(game, game_dir)
        cfg = read_cfg(os.path.join(game_dir, "maze.cfg"))
        x = Connection(xwayland)
        # The pointer waits on weston's panel: the game's start-up ends when
        # it has put Xwayland's pointer on the start point.
        Weston(display, xwayland).park()
        before = pointer(xwayland)
        proc, _, out = started(game, env, xwayland, x, cfg, ready=lambda: pointer(xwayland) != before)
        weston.terminate()
        return ended_well("weston ended under the game", game, proc, out, OwnClock(proc.pid))
    finally:
        servers.stop()
        log.close()


def main():
    maze, game_dir = sys.argv[1:3]
    if not shutil.which("Xvfb"):
        print("Xvfb is not installed")
        return SKIP
    tmp = tempfile.mkdtemp(prefix="talvo-xvfb-gone-")
    try:
        def server_ended(xvfb, proc, x, window):
            xvfb.terminate()
            return OwnClock(proc.pid)

        def killed(xvfb, proc, x, window):
            kill_client(x, window)
            return OwnClock(proc.pid)

        def together(xvfb, proc, x, window):
            proc.send_signal(signal.SIGTERM)
            xvfb.terminate()
            return OwnClock(proc.pid)

        status, seconds = on_own_server(maze, game_dir, tmp, "the X server ended", server_ended)
        print(f"the X server ended: the game ended {seconds:.2f} s (its own time) later, status {status}, "
              "maze.cfg written")
        status, seconds = on_own_server(maze, game_dir, tmp, "the game's connection killed", killed,
                                        server_goes_on=True)
        print(f"the game's connection killed: ended {seconds:.2f} s later, status {status}, maze.cfg written")
        status, seconds = on_own_server(maze, game_dir, tmp, "the X server ended under a box", server_ended,
                                        keys={"SCR_LX": "640"})
        print(f"the X server ended under the box of a refused start: ended {seconds:.2f} s later, status {status}, "
              "maze.cfg kept as it was")
        statuses, longest = [], 0.0
        for n in range(ROUNDS):
            status, seconds = on_own_server(maze, game_dir, tmp, f"the game and its X server ended together, "
                                            f"round {n + 1}", together, status_zero_allowed=True)
            statuses.append(status)
            longest = max(longest, seconds)
        print(f"the game and its X server ended together, {ROUNDS} times: statuses {statuses}, "
              f"at most {longest:.2f} s (its own time), maze.cfg written each time")
        result = through_weston(maze, game_dir, tmp)
        if result:
            print(f"weston ended under the game: ended {result[1]:.2f} s later, status {result[0]}, "
                  "maze.cfg written")
        return 0
    except Failed as e:
        print(f"FAILED: {e}")
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
