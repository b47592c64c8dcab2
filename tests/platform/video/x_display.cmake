# The X display as the platform opens it: the probe's setup request beside
# Xlib's, and on an Xvfb of the test's own the protocol errors a program goes
# on after, the shared memory the server refuses it, the server's end under a
# window peer's slow write at its exit, the session bus announced there (or in
# dbus-launch's file) that the video start names for SDL; the message box
# drawn on it, its keys typed and its buttons clicked with xdotool.
find_package(X11 REQUIRED)
find_program(XDOTOOL xdotool REQUIRED)
talvo_test(test_platform_x_display LABEL platform-x-display
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/x_display_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/x_box_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/session_bus_test.cpp
  DEPS platform SDL2::SDL2 X11::X11)
target_compile_definitions(test_platform_x_display PRIVATE
  XDOTOOL="${XDOTOOL}"
  SSH_NAMED_RELAY="${CMAKE_CURRENT_SOURCE_DIR}/ssh_named_relay.py"
  WINDOW_PEER_PATH="$<TARGET_FILE:test_window_peer>")
add_dependencies(test_platform_x_display test_window_peer)
