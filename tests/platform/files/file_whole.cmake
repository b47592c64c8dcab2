# A whole file written in one step: links, refusals, failures, leftovers of
# writes cut short, writers at once; what other users see of it.
talvo_test(test_platform_file_whole LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_whole_test.cpp ${CMAKE_CURRENT_LIST_DIR}/file_whole_access_test.cpp
  DEPS platform)
