# The whole game, one test per process, each in a fresh copy of the game
# directory that game_data writes (tests/game/game_run.h): its rules with
# scripted input (game-rules), whole games with SDL's disk audio driver
# (game-e2e), and the maze executable under a real X server, driven by
# xdotool (game-xvfb). Libraries after the source are linked too. Their
# timeouts only catch a hang, on a machine whose cores are all busy.
function(game_run_test target label source)
  talvo_test(${target} LABEL ${label} ONE_PER_PROCESS TIMEOUT 600
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${source}
    DEPS game ${ARGN})
  target_compile_definitions(${target} PRIVATE
    GAME_DIR="${TALVO_GAME_DIR}"
    QUILLFRAME_STUB="$<TARGET_FILE:quillframe_stub>"
    CHECK_SCENE="${CMAKE_CURRENT_LIST_DIR}/check_scene.py")
  add_dependencies(${target} game_data quillframe_stub)
endfunction()
# The rules' texts are checked against the scene's layout that the data
# tool paints (where the labels lie).
game_run_test(test_game_rules game-rules rules_test.cpp game_data_tools)
game_run_test(test_game_e2e game-e2e e2e_test.cpp)

# The maze executable copied into a temporary game directory, on a private
# Xvfb display, with the real mouse and keyboard of xdotool: one script each,
# given the executable, the game directory and the rest of the arguments.
# Skipped (77) only when Xvfb cannot start.
function(game_xvfb_test name script)
  add_test(NAME game_xvfb.${name}
    COMMAND ${TALVO_PYTHON} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script} $<TARGET_FILE:maze> ${TALVO_GAME_DIR} ${ARGN})
  set_tests_properties(game_xvfb.${name} PROPERTIES LABELS game-xvfb TIMEOUT 600 SKIP_RETURN_CODE 77
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/xvfb_lsan.supp")
endfunction()

# A whole game won along the maze's solution, on the bare server, and in full
# screen, the scene scaled to the screen: under a window manager (openbox),
# on the bare server (nobody but the game enlarges its window), on each
# screen of a bare server with two of different sizes (two whole games), and
# where a window manager says it runs and answers nothing (the window keeps
# its size, the scene shown in it as it is, and that said).
game_xvfb_test(play xvfb_play.py ${CMAKE_CURRENT_LIST_DIR}/check_scene.py)
game_xvfb_test(play_full_screen xvfb_play.py ${CMAKE_CURRENT_LIST_DIR}/check_scene.py
  --window-manager --full-screen)
game_xvfb_test(play_full_screen_bare xvfb_play.py ${CMAKE_CURRENT_LIST_DIR}/check_scene.py --full-screen)
game_xvfb_test(play_full_screen_two_screens xvfb_play.py ${CMAKE_CURRENT_LIST_DIR}/check_scene.py
  --full-screen --second-screen 1280x1024)
set_tests_properties(game_xvfb.play_full_screen_two_screens PROPERTIES TIMEOUT 900)
game_xvfb_test(play_full_screen_kept xvfb_play.py ${CMAKE_CURRENT_LIST_DIR}/check_scene.py
  --full-screen --silent-window-manager)
# A screen too small for the window and its frame (640 x 480), windowed: the
# window fitted to it, the whole scene scaled into it, won along the
# solution, New and Quit where drawn; on the bare server and under openbox.
game_xvfb_test(play_small_screen xvfb_play.py ${CMAKE_CURRENT_LIST_DIR}/check_scene.py --small-screen 640x480)
game_xvfb_test(play_small_screen_managed xvfb_play.py ${CMAKE_CURRENT_LIST_DIR}/check_scene.py
  --small-screen 640x480 --window-manager)
# Screens that hold the window's client area but not a frame (800 x 600, a
# netbook's 1024 x 600), on the bare server, windowed: the whole client area
# and scene on the screen, placed by the game and from a kept place that
# would reach past the screen's edges; won along the solution, New and Quit
# where drawn.
game_xvfb_test(play_bare_800x600 xvfb_play.py ${CMAKE_CURRENT_LIST_DIR}/check_scene.py --bare-screen 800x600)
game_xvfb_test(play_bare_1024x600 xvfb_play.py ${CMAKE_CURRENT_LIST_DIR}/check_scene.py --bare-screen 1024x600)
# A window fitted to a screen too small for it, the pointer left alone on the
# start point: resized by another client twice, then 25 times more, 0.4 s
# apart, the pointer never drifting (a bare 640 x 480 screen),
# minimised and restored three times (openbox), its screen shrunk under it and
# grown back (xrandr in Xephyr, no window manager; fitted, then shown as it
# is), resized and then tiled and floated twice by i3 (moved and resized at
# once; 1024 x 600): each time the pointer on the start point at the window's
# scale and a snapshot of the run going on, no banner; then Quit where drawn.
game_xvfb_test(fitted_resized xvfb_fitted.py resized)
game_xvfb_test(fitted_minimised xvfb_fitted.py minimised)
game_xvfb_test(fitted_shrunk xvfb_fitted.py shrunk)
game_xvfb_test(fitted_tiled xvfb_fitted.py tiled)
# What desktops do to a window, the pointer left alone on the start point
# (but where a part says otherwise): made smaller by another client on a bare
# screen (scaled), made larger than a bare screen (back on it, fitted), moved
# by another client under openbox (also while the pointer wiggles) and
# dragged with Alt, openbox's full-screen state and its restart, a move and
# a replacing icewm, tiled by i3 with its default focus beside programs
# opening and closing (one while the pointer wiggles; one opened under the
# pointer keeps it and the focus), a place kept from a larger screen under
# openbox, icewm and xfwm4, a place kept through two starts under openbox,
# icewm, xfwm4 and twm (shown alike, kept as it was), and two monitors of
# Xephyr's: each time the
# pointer on the start point at the window's scale within a pel and a
# snapshot of the run going on, no banner; then Quit where drawn.
foreach(part made_smaller past_screen moved openbox icewm i3 stored_place place_kept two_monitors)
  game_xvfb_test(window_${part} xvfb_window_changes.py ${part})
endforeach()
# Full screen under twm, which says nothing of itself on the root window and
# gives the window the size it asks below its title bar, a moment after it
# asked: on 1280 x 1024 and 1024 x 768, three starts each, the scene at the
# window's scale and the pointer with it each time, again after twm resized
# the window later (the game puts it over the screen once more), Quit where
# drawn.
game_xvfb_test(full_screen_twm xvfb_full_screen_twm.py)
set_tests_properties(game_xvfb.full_screen_twm PROPERTIES TIMEOUT 900)
# The screen's size changed (xrandr in Xephyr) under the game in full screen
# four times, the pointer left alone: the window covers the new screen, the
# scene at its scale, the pointer and the ball still on the start point, no
# banner; then Quit where drawn.
game_xvfb_test(screen_change xvfb_screen_change.py)
# The same with the window surface through SDL's accelerated framebuffer,
# for which SDL makes the window's X window anew.
game_xvfb_test(screen_change_accelerated xvfb_screen_change.py --accelerated)
# The screen's size changed 21 times through modes of other shapes: the
# pointer and the ball still on their place after the last.
game_xvfb_test(screen_change_many xvfb_screen_change.py --many)
# The same on the second screen of an X server with two (DISPLAY ":N.1"): the
# window and every place of the pointer on that screen, and a second start
# from either screen told that the game runs on ":N.1". A whole game and three
# starts more: given longer than the others.
game_xvfb_test(second_screen xvfb_second_screen.py ${CMAKE_CURRENT_LIST_DIR}/check_scene.py)
set_tests_properties(game_xvfb.second_screen PROPERTIES TIMEOUT 900)
# The window and the pointer where the desktop puts them: started, minimised
# and restored, and moved under openbox, unmapped and mapped on the bare
# server, the run going on.
game_xvfb_test(desktop xvfb_desktop.py)
# SDL's Wayland driver under weston: a window is mapped before anything
# presents, and the game, which cannot place the pointer there, says so and
# ends with status 1.
game_xvfb_test(wayland xvfb_wayland.py $<TARGET_FILE:test_platform_window>)
# The maze started again and again (once on a display that comes up after the
# game): its window shows the scene soon after each start-up.
game_xvfb_test(starts xvfb_starts.py)
# A tiling window manager (i3) shows the window larger than its scene, moved
# while floating, then tiled and floated again: black beyond the scene, which
# stays at the top left with the pointer's places.
game_xvfb_test(tiled xvfb_tiled.py)
# Under openbox, which gives the focus on a click, another window has the
# focus: one click on New activates the game's window and acts, three times;
# then one click on Quit ends the game, maze.cfg written.
game_xvfb_test(first_click xvfb_first_click.py)
# A click on Quit while the game is still starting (its window mapped, the
# scene not yet loaded; the game stopped meanwhile), then the pointer moved
# away: judged where it was made, it ends the game, on the bare server and
# under openbox.
game_xvfb_test(start_click xvfb_start_click.py)
# The game held (SIGSTOP) while the pointer goes its way, then continued: its
# next pass walks the ball round the corners the pointer went round, loses
# on a straight jump across a wall, and takes a click on New where the
# button went up though the pointer has left it; the solution walked so,
# held at every third turn, wins.
game_xvfb_test(stall xvfb_stall.py)
# Another client's window in front: the game's window shows its last picture
# again when uncovered and when mapped again.
game_xvfb_test(picture xvfb_picture.py)
# The maze asked to end: by the window's close and the termination, interrupt
# and hang-up signals (alone, and in the bursts a desktop sends) with a
# frame-time limit of 100 s, by a termination signal at the box of a start
# it refuses, and by a click on Quit, which leaves the pointer where it was.
game_xvfb_test(quit xvfb_quit.py)
# The maze started from an interactive shell in a terminal (tmux), which is
# then killed under it, ten times: the game ends its own way each time.
game_xvfb_test(terminal xvfb_terminal.py)
# The maze started through ssh's X11 forwarding (-X and -Y, an sshd of the
# test's own on the loopback) on a display that wants its cookie: its window
# shows there, the ball follows the pointer, New acts, a termination signal
# ends it with maze.cfg written and ssh soon after, and ssh rejects no
# connection of the game's.
game_xvfb_test(ssh xvfb_ssh.py)
# The maze started where the player has no session bus, and refused there
# (its box up), then ended: no process of its making is left (the test is
# their subreaper); a bus the player has, named or at its usual place, is
# the one the game connects to.
game_xvfb_test(session_bus xvfb_session_bus.py)
# The display going away under the game: its X server ended, its connection
# killed through the server (xkill), the game and its server ended together
# ten times, and weston ended under it through Xwayland: maze.cfg written
# each time, the loss said, status 1. Fourteen starts: given longer than the
# others.
game_xvfb_test(display_gone xvfb_display_gone.py)
set_tests_properties(game_xvfb.display_gone PROPERTIES TIMEOUT 900)
# The display going away while maze.cfg's write is slow (its syncs slowed by
# a preloaded stand-in for a slow disk), and the game started again at once
# from another display: the new start makes its window, the first ends once
# maze.cfg is written and says so last, and starts that defer to the new one
# leave one log of their own between them.
game_xvfb_test(restart xvfb_restart.py $<TARGET_FILE:talvo_slow_sync>)
