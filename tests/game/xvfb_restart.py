"""The game's display going away while maze.cfg's write is slow, and the
game started again at once on another display.

    xvfb_restart.py <maze executable> <game directory> <slow sync library>

Copies the game directory and the executable into a temporary directory and
starts the game there on an X server of its own (SDL's X11 video, dummy
audio), its syncs of files in the game directory slowed by SYNC_MS each (the
slow sync library preloaded: a slow disk), from the game's own maze.cfg less
one key (which the game writes back at exit) and with a best time of its
own. Once its start-up has ended, its X server ends, and the game is started
again at once from another X server, with the same lock directory:

- the second start makes its window (it does not defer to the first, which
  no longer shows one) and its start-up ends;
- the first ends with status 1 once maze.cfg is written whole (the dropped
  key there again, the best time kept), its last line on the standard error
  saying that maze.cfg was written;
- while the second runs, DEFERRED starts more defer to it (status 0, each
  saying so in a log of a name of its own): one such log is left between
  them, and the second's own log says nothing of them;
- the second, asked to end, ends with status 0.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_display_gone import BEST, write_cfg  # noqa: E402
from xvfb_play import SKIP, Failed, game_copy, read_cfg, start_xvfb, status_within, stop_xvfb  # noqa: E402
from xvfb_quit import DROPPED, Connection, as_from_a_terminal, start_up_ended  # noqa: E402

START_SECONDS = 60   # from a start to the end of its start-up (a loaded machine)
END_SECONDS = 120    # from the display's end to the first game's, its slow syncs done
SYNC_MS = 3000       # each sync of a file in the game directory
DEFERRED = 3         # starts that defer to the second
WRITTEN = "maze.cfg' was written whole on the program's way out."
DEFERS = "is running already"


def start(game, env, display, name):
    """The game started on the display: (process, its output file)."""
    out = open(os.path.join(os.path.dirname(game), name + ".out"), "w+")
    proc = subprocess.Popen([os.path.join(game, "maze")], cwd=game, env=dict(env, DISPLAY=display), stdout=out,
                            stderr=out, preexec_fn=as_from_a_terminal)
    return proc, out


def output(out):
    out.seek(0)
    return out.read()


def until_started(proc, out, display, cfg, what):
    """Waits for the end of the game's start-up (its window found, the pointer on the start point)."""
    x = Connection(display)
    begun = time.monotonic()
    while True:
        if proc.poll() is not None:
            raise Failed(f"{what} ended during start-up with status {proc.returncode}:\n{output(out)}")
        if time.monotonic() - begun > START_SECONDS:
            raise Failed(f"{what}: no started window within {START_SECONDS} s:\n{output(out)}")
        found = x.windows_named(cfg["WND_NAME"])
        if found and start_up_ended(display, found[0], cfg):
            return
        time.sleep(0.05)


def last_line(text):
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def restart(maze, game_dir, slow_sync, tmp):
    log = open(os.path.join(tmp, "xvfb.log"), "a")
    servers, procs = [], []
    try:
        first_server, first_display = start_xvfb(log)
        servers.append(first_server)
        game, env = game_copy(maze, game_dir, tmp, with_cfg=False)
        write_cfg(game, game_dir)
        cfg = read_cfg(os.path.join(game_dir, "maze.cfg"))
        asan = os.environ.get("ASAN_OPTIONS", "")
        slow = dict(env, LD_PRELOAD=slow_sync, TALVO_SLOW_SYNC_UNDER=os.path.realpath(game),
                    TALVO_SLOW_SYNC_MS=str(SYNC_MS), ASAN_OPTIONS=(asan + ":" if asan else "") +
                    "verify_asan_link_order=0")
        first, first_out = start(game, slow, first_display, "first")
        procs.append(first)
        until_started(first, first_out, first_display, cfg, "the first start")

        first_server.terminate()
        gone_at = time.monotonic()
        second_server, second_display = start_xvfb(log)
        servers.append(second_server)
        second, second_out = start(game, env, second_display, "second")
        procs.append(second)
        until_started(second, second_out, second_display, cfg, "the second start")
        up = time.monotonic() - gone_at
        first_running = first.poll() is None
        status = status_within(first, max(END_SECONDS - (time.monotonic() - gone_at), 0.01),
                               f"the first game did not end within {END_SECONDS} s of its display's end:\n"
                               f"{output(first_out)}")
        ended = time.monotonic() - gone_at
        said = output(first_out)
        if status != 1:
            raise Failed(f"the first game ended with status {status}, not 1:\n{said}")
        if not last_line(said).endswith(WRITTEN):
            raise Failed(f"the first game's last line does not say that maze.cfg was written:\n{said}")
        written = read_cfg(os.path.join(game, "maze.cfg"))
        if DROPPED not in written or written.get("best_result") != BEST:
            raise Failed(f"maze.cfg was not written back whole: {written}")
        if DEFERS in output(second_out) or "runs already" in output(second_out):
            raise Failed(f"the second start deferred to the first:\n{output(second_out)}")
        waited = any("was being written by another process" in open(path, errors="replace").read()
                     for path in glob.glob(os.path.join(game, "maze*.log")))

        logs_before = {path: open(path, errors="replace").read() for path in glob.glob(os.path.join(game, "maze*.log"))}
        for n in range(DEFERRED):
            deferred, deferred_out = start(game, env, second_display, f"deferred{n}")
            try:
                deferred_status = deferred.wait(timeout=START_SECONDS)
            except subprocess.TimeoutExpired:
                deferred.kill()
                deferred.wait()
                raise Failed(f"deferred start {n + 1} did not end within {START_SECONDS} s")
            if deferred_status != 0 or "runs already" not in output(deferred_out):
                raise Failed(f"deferred start {n + 1} ended with status {deferred_status}:\n"
                             f"{output(deferred_out)}")
        own_logs = {}
        for path in glob.glob(os.path.join(game, "maze*.log")):
            text = open(path, errors="replace").read()
            if DEFERS in text:
                own_logs[os.path.basename(path)] = text.count(DEFERS)
            elif path in logs_before and not text.startswith(logs_before[path]):
                raise Failed(f"{os.path.basename(path)} lost what it held")
        if list(own_logs.values()) != [1]:
            raise Failed(f"the deferred starts left their lines in these logs: {own_logs}")

        second.send_signal(signal.SIGTERM)
        second_status = status_within(second, END_SECONDS,
                                      f"the second game did not end within {END_SECONDS} s of a termination signal")
        if second_status != 0:
            raise Failed(f"the second game ended with status {second_status}:\n{output(second_out)}")
        print(f"the display went away under the game on a slow disk: a start {up:.2f} s later made its window "
              f"(the first game {'still' if first_running else 'no longer'} writing maze.cfg then"
              f"{', the start waiting for that write' if waited else ''}); the first ended {ended:.2f} s after "
              f"the loss with status 1, its last line: {last_line(said)!r}")
        print(f"{DEFERRED} starts deferred to the second, leaving one log between them "
              f"({', '.join(own_logs)}); the second ended with status 0")
        return 0
    finally:
        for proc in procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        for server in reversed(servers):
            if server.poll() is None:
                stop_xvfb(server)
        log.close()


def main():
    maze, game_dir, slow_sync = sys.argv[1:4]
    if not shutil.which("Xvfb"):
        print("Xvfb is not installed")
        return SKIP
    tmp = tempfile.mkdtemp(prefix="talvo-xvfb-restart-")
    try:
        return restart(maze, game_dir, slow_sync, tmp)
    except Failed as e:
        print(f"FAILED: {e}")
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
