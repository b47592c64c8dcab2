# A program's start and end with processes of the window peer: the video on
# the display the environment names, one running copy of many started at
# once and raised only by its own user, and the signals that end it.
talvo_test(test_platform_starts LABEL platform-starts
  SOURCES starts_test.cpp quit_signals_test.cpp
  DEPS platform SDL2::SDL2)
# A peer that tried SDL's X11 driver keeps libdbus's buffer (see the file).
target_compile_definitions(test_platform_starts PRIVATE
  WINDOW_PEER_PATH="$<TARGET_FILE:test_window_peer>"
  X11_LSAN_SUPPRESSIONS="suppressions=${PROJECT_SOURCE_DIR}/tests/game/xvfb_lsan.supp:print_suppressions=0")
add_dependencies(test_platform_starts test_window_peer)
