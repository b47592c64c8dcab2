"""The game on the second screen of an X server with two.

    xvfb_second_screen.py <maze executable> <game directory> <check_scene.py>

Starts an Xvfb with two screens and puts the pointer on the second. The game
is played there as xvfb_play.py plays it, with DISPLAY naming that screen
(":N.1"): its window must show on that screen, and the pointer must stay on
it, the game's own moves of it included (the start point, New). Then a copy
of the same game directory runs there, and the game is started again with
DISPLAY naming the second screen and the first (":N.0", the same server):
each start defers to the copy (status 0) and says that it runs on ":N.1". A
termination signal then ends the copy, which must exit with status 0 and
write maze.cfg back with the best time of the won run.

Exit status: 0 passed, 1 failed, 77 skipped (only when Xvfb does not start).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_play import Failed, play, read_cfg, run_on_xvfb, xdotool  # noqa: E402
from xvfb_starts import deferred_text, game_started, start_beside  # noqa: E402

SCREEN = "1024x768x24"


def main():
    maze, game_dir, check_scene = sys.argv[1:4]

    def test(run):
        second = run.display + ".1"
        xdotool(second, "mousemove", "--screen", "1", 1010, 750)
        game, env = play(maze, game_dir, check_scene, run.tmp, second)
        cfg_path = os.path.join(game, "maze.cfg")
        cfg = read_cfg(cfg_path)
        with game_started("the copy on the second screen", game, env, second) as running:
            running.ended_start_up(cfg)
            for display in (second, run.display + ".0"):
                start_beside(f"a start on {display}", game, dict(env, DISPLAY=display), 0,
                             deferred_text(cfg, running, second))
            if running.proc.poll() is not None:
                raise Failed(f"the copy ended with status {running.proc.returncode}")
            os.remove(cfg_path)
            running.end()
        if read_cfg(cfg_path).get("best_result") != cfg["best_result"]:
            raise Failed(f"the copy wrote best_result {read_cfg(cfg_path).get('best_result')}, not the won run's "
                         f"{cfg['best_result']}")
        print(f"the copy on {second} ended with status 0, maze.cfg written back with best_result "
              f"{cfg['best_result']}")

    return run_on_xvfb("talvo-xvfb-second-screen-", test, SCREEN, args=("-screen", "1", SCREEN))


if __name__ == "__main__":
    sys.exit(main())
