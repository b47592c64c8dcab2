# DirectSound over the audio device, critical sections and events (these
# from the kernel room's sync_test.cpp).
talvo_test(test_platform_audio LABEL platform-audio
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/audio_mix_test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/audio_device_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/../kernel/sync_test.cpp
  DEPS platform
  TSAN)

# The device through a PulseAudio server of the test's own, half a minute of
# it against busy loops on every core: alone, not beside other tests.
talvo_test(test_platform_pulse LABEL platform-pulse
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/audio_pulse_test.cpp
  DEPS platform
  SERIAL)
