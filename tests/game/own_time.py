"""A process's own time: the wall clock's less what its main thread waited,
runnable, for a processor while other work had them (Linux counts that in
/proc/<pid>/schedstat), as tests/support/own_time.h measures it. A bound on
it says what a test means by "at once" (no timeout waited out, no retries)
however busy the machine is; what the process waits for besides a processor
(a timer, a reply, the disk) counts in full. Where the system keeps no such
count it is the wall time.

A process's count stays readable after its end until it is reaped:
ended_unreaped waits for the end without reaping.
"""
import os
import time


def waited_for_processor(pid):
    """Seconds the process's main thread has spent runnable, waiting for a
    processor, since it began; 0 where unknown."""
    try:
        with open(f"/proc/{pid}/schedstat") as f:
            return int(f.read().split()[1]) / 1e9
    except (OSError, IndexError, ValueError):
        return 0.0


class OwnClock:
    """The own time of a process from the moment the clock is made."""

    def __init__(self, pid):
        self.pid, self.at, self.waited = pid, time.monotonic(), waited_for_processor(pid)

    def seconds(self):
        """Since the clock was made: while the process runs, or once it has
        ended but is not yet reaped."""
        return time.monotonic() - self.at - (waited_for_processor(self.pid) - self.waited)


def ended_unreaped(proc, seconds):
    """Whether the process (a subprocess.Popen) ends within `seconds`; it is
    left unreaped (proc.wait() reaps it)."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            if os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT):
                return True
        except ChildProcessError:
            return True  # reaped already
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.005)
