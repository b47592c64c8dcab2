# The user's X authority file, read for the display probe's setup request.
talvo_fuzz_target(x_authority
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/x_authority.cpp
  DEPS platform)
