# FormatMessageA's texts of the layer's own codes, which the rooms add.
talvo_test(test_platform_message_text LABEL platform-texts
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/message_text_test.cpp
  DEPS platform
  TSAN)
