"""The game started from a terminal, which is then closed under it.

    xvfb_terminal.py <maze executable> <game directory>

Copies the game directory (DATA/, maze.cfg) and the executable into a
temporary directory. ROUNDS times: a terminal of tmux (its server private to
the round) runs an interactive bash there, and the game is typed into it,
"./maze", as a player starts it: a foreground job of the shell, with SDL's
X11 video driver and dummy audio on a private Xvfb display, its standard
output and error the terminal. Once the game's start-up has ended (it puts
the pointer on the start point), the tmux session is killed: the terminal
hangs up, and the game gets two hang-up signals microseconds apart, the
shell's (sent to its jobs as it exits) and the kernel's. The game must end
within END_SECONDS with status 0 and maze.cfg written back: the key taken out
before the start back, and the best time the round set in it kept.

The game is a child of the shell, which ends first: this script makes itself
the subreaper of its descendants to see how the game ended.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import ctypes
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import Failed, game_copy, read_cfg, run_on_xvfb, set_cfg, xdotool  # noqa: E402
from xvfb_quit import DROPPED, START_SECONDS, Connection, start_up_ended  # noqa: E402

ROUNDS = 10
END_SECONDS = 30       # from the terminal's end to the game's (the exit path, a leak check when sanitized,
                       # on a busy machine)
PR_SET_CHILD_SUBREAPER = 36


def tmux(socket, *args, env=None):
    result = subprocess.run(["tmux", "-S", socket, "-f", "/dev/null", *args], env=env, capture_output=True,
                            text=True, timeout=20)
    if result.returncode != 0:
        raise Failed(f"tmux {' '.join(args)}: {result.returncode} {result.stderr.strip()}")
    return result.stdout.strip()


def child_named(parent, name):
    """The pid of a process of that name whose parent is `parent`, or None."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        if ppid == parent and comm == name:
            return int(entry)
    return None


def reap(pid, seconds):
    """The wait status of a descendant once it has ended and come to this
    process (its parent gone), within `seconds`; None when it has not."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done == pid:
                return status
        except ChildProcessError:  # still its parent's
            pass
        if time.monotonic() >= deadline:
            return None
        time.sleep(0.005)


def described(status):
    if os.WIFSIGNALED(status):
        return f"ended by {signal.Signals(os.WTERMSIG(status)).name}"
    return f"status {os.WEXITSTATUS(status)}"


def run_round(n, game, game_dir, env, x, display, tmp):
    cfg_path = os.path.join(game, "maze.cfg")
    with open(os.path.join(game_dir, "maze.cfg")) as f:
        lines = [line for line in f if not line.startswith(DROPPED + " = ")]
    with open(cfg_path, "w") as f:
        f.writelines(lines)
    best = 4321 + n
    set_cfg(cfg_path, best_result=best)
    cfg = read_cfg(cfg_path)
    socket = os.path.join(tmp, f"tmux-{n}")
    tmux_env = {k: v for k, v in env.items() if not k.startswith("TMUX")}  # a test run inside tmux
    tmux_env.update(DISPLAY=display, TERM="xterm")
    # The pointer away from the start point the last round left it on: the
    # end of start-up is seen by its placing there.
    xdotool(display, "mousemove", 1010, 750)
    tmux(socket, "new-session", "-d", "-s", "maze", "-x", "80", "-y", "24", "-c", game,
         "bash", "--norc", "--noprofile", "-i", env=tmux_env)
    server = int(tmux(socket, "display-message", "-p", "#{pid}"))
    shell = int(tmux(socket, "display-message", "-p", "#{pane_pid}"))
    tmux(socket, "send-keys", "-t", "maze", "./maze", "Enter")
    pid = None
    try:
        started = time.monotonic()
        while True:
            if time.monotonic() - started > START_SECONDS:
                raise Failed(f"no started window within {START_SECONDS} s: the terminal shows\n"
                             + tmux(socket, "capture-pane", "-p", "-t", "maze"))
            pid = pid or child_named(shell, "maze")
            found = x.windows_named(cfg["WND_NAME"]) if pid else []
            if found and start_up_ended(display, found[0], cfg):
                break
            time.sleep(0.05)
        closed = time.monotonic()
        tmux(socket, "kill-session", "-t", "maze")
        status = reap(pid, END_SECONDS)
        if status is None:
            raise Failed(f"the game did not end within {END_SECONDS} s of its terminal")
        seconds = time.monotonic() - closed
        pid = None
        if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
            raise Failed(f"the game {described(status)}, not status 0")
        written = read_cfg(cfg_path)
        if DROPPED not in written:
            raise Failed("maze.cfg was not written back")
        if written.get("best_result") != str(best):
            raise Failed(f"maze.cfg has best_result {written.get('best_result')}, not {best}")
        print(f"round {n + 1}: the terminal killed, the game ended {seconds:.2f} s on with status 0, "
              f"maze.cfg written")
    except Failed as e:
        log = os.path.join(game, "maze.log")
        said = open(log, errors="replace").read() if os.path.exists(log) else ""
        raise Failed(f"round {n + 1}: {e}" + (f"\n--- maze.log\n{said}" if said.strip() else ""))
    finally:
        if pid:
            os.kill(pid, signal.SIGKILL)
            reap(pid, END_SECONDS)
        subprocess.run(["tmux", "-S", socket, "kill-server"], capture_output=True)
        reap(server, END_SECONDS)  # this process's once its starting client ended
        reap(shell, 0)             # the server's, unless the server went first


def main():
    maze, game_dir = sys.argv[1:3]
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print(f"FAILED: prctl(PR_SET_CHILD_SUBREAPER): {os.strerror(ctypes.get_errno())}")
        return 1

    def test(run):
        game, env = game_copy(maze, game_dir, run.tmp, with_cfg=False)
        x = Connection(run.display)
        try:
            for n in range(ROUNDS):
                run_round(n, game, game_dir, env, x, run.display, run.tmp)
        finally:
            x.close()

    return run_on_xvfb("talvo-xvfb-terminal-", test)


if __name__ == "__main__":
    sys.exit(main())
