# The X display as the platform opens it: the probe's setup request beside
# Xlib's, and on an Xvfb of the test's own the protocol errors a program goes
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/x_display_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/x_box_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/session_bus_test.cpp
  DEPS platform SDL2::SDL2 X11::X11)
target_compile_definitions(test_platform_x_display PRIVATE
  XDOTOOL="${XDOTOOL}"
  SSH_NAMED_RELAY="${CMAKE_CURRENT_SOURCE_DIR}/ssh_named_relay.py"
  WINDOW_PEER_PATH="$<TARGET_FILE:test_window_peer>")
add_dependencies(test_platform_x_display test_window_peer)
