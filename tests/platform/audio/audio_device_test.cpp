// The real SDL audio device: a driver that does not exist, a machine without
// a sound card, the disk driver's output, the dummy driver's clock, the
// device's thread started once it is open, and a device that goes away and
// comes back. Waits are bounded; no timing is asserted.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "audio_support.h"
#include "platform/notice_lines.h"
#include "platform/other_threads.h"
#include "platform/audio/audio.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using namespace audio_test;

// Waits up to 30 seconds for the condition.
template <class Condition>
bool eventually(Condition done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The device with its primary buffer, and buffers to release.
struct Device {
  IDirectSound* ds = nullptr;
  IDirectSoundBuffer* primary = nullptr;
  std::vector<IDirectSoundBuffer*> buffers;
  HRESULT open() {
    HRESULT hr = DirectSoundCreate(nullptr, &ds, nullptr);
    if (hr != DS_OK) return hr;
    DSBUFFERDESC d = describe(nullptr, 0, DSBCAPS_PRIMARYBUFFER);
    return ds->CreateSoundBuffer(&d, &primary, nullptr);
  }
  IDirectSoundBuffer* make(const std::vector<int16_t>& samples) {
    WAVEFORMATEX w = wave(kDeviceFormat);
    DSBUFFERDESC d = describe(&w, static_cast<DWORD>(samples.size() * 2));
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    if (b) {
      buffers.push_back(b);
      write(b, 0, pcm16(samples));
    }
    return b;
  }
  ~Device() {
    for (auto* b : buffers) b->Release();
    if (primary) primary->Release();
    if (ds) ds->Release();
  }
};

TEST(AudioDevice, UnknownDriverGivesNoDriverAndIsSaidOnce) {
  NoticeLines notices;
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  IDirectSound* ds = reinterpret_cast<IDirectSound*>(1);
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(ds, reinterpret_cast<IDirectSound*>(1));
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_NODRIVER) << "the music's try of the same device";
  const std::vector<std::string> said = notices.take();
  ASSERT_EQ(said.size(), 1u);
  // What was tried, and SDL's reason.
  EXPECT_NE(said[0].find("\"no-such-driver\" that SDL_AUDIODRIVER names"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("Audio target 'no-such-driver' not available"), std::string::npos) << said[0];

  plat::test::failNext("DirectSoundCreate", 1, DSERR_ALLOCATED);
  ScopedEnv dummy("SDL_AUDIODRIVER", "dummy");
  EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DSERR_ALLOCATED) << "an injected failure";
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK) << "the fault is used up";
  ds->Release();
}

TEST(AudioDevice, DiskDriverWritesTheMix) {
  TempDir dir;
  const std::string file = dir.file("out.raw");
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv out("SDL_DISKAUDIOFILE", file);
  const int frames = 1000;
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(static_cast<int16_t>(1000 + i));
    samples.push_back(static_cast<int16_t>(-1000 - i));
  }
  {
    Device d;
    ASSERT_EQ(d.open(), DS_OK);
    IDirectSoundBuffer* b = d.make(samples);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(d.primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_TRUE(eventually([&] {
      std::error_code ec;
      auto size = std::filesystem::file_size(file, ec);
      return !ec && size >= 64 * 1024;
    }));
  }
  std::string bytes = readBytes(file);
  std::vector<int16_t> written(bytes.size() / 2);
  std::memcpy(written.data(), bytes.data(), written.size() * 2);
  // Silence while the device was paused, then the buffer from its start,
  // looping.
  size_t start = 0;
  while (start < written.size() && written[start] == 0) ++start;
  ASSERT_GE(written.size(), start + 4 * frames) << "the mix reached the file";
  for (size_t i = 0; i < 4 * static_cast<size_t>(frames); ++i)
    ASSERT_EQ(written[start + i], samples[i % samples.size()]) << "sample " << i;
}

TEST(AudioDevice, DummyDriverMovesTheCursorOncePrimaryPlays) {
  plat::test::setManualAudioClock(false);
  Device d;
  ASSERT_EQ(d.open(), DS_OK);
  IDirectSoundBuffer* b = d.make(std::vector<int16_t>(2 * 44100, 100));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(playCursor(b), 0u) << "the device waits for the primary buffer's Play";
  ASSERT_EQ(d.primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_TRUE(eventually([&] { return playCursor(b) > 0; }));
  // The cursor moves a device period (512 frames) at a time.
  DWORD first = playCursor(b);
  EXPECT_TRUE(eventually([&] { return playCursor(b) != first; }));
  EXPECT_EQ(playCursor(b) % 2048, 0u);
}

// Without a sound card ALSA's library has a dozen lines of its own for each
// try; the player sees the one line that says what was tried and why.
TEST(AudioDevice, AlsaWithoutASoundCardSaysOneLine) {
  ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
  NoticeLines notices;
  IDirectSound* ds = nullptr;
  ::testing::internal::CaptureStderr();
  const HRESULT hr = DirectSoundCreate(nullptr, &ds, nullptr);
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  if (hr == DS_OK) {
    ds->Release();
    GTEST_SKIP() << "ALSA has a device here";
  }
  const std::vector<std::string> said = notices.take();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("SDL's audio driver \"alsa\" could not open the default output: ALSA"), std::string::npos)
      << said[0];
  EXPECT_EQ(stderrText, said[0] + "\n");
}

// A refused start asks for its box (a process SDL forks) right after the
// sound opened: by then the thread that calls the device, which SDL makes
// as it opens, has started (a thread starting allocates). Here it is slow.
TEST(AudioDevice, TheDeviceThreadHasStartedWhenTheOpenReturns) {
  if (!other_threads::Slowed::hooked()) GTEST_SKIP() << "no sanitizer's allocator hooks";
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  plat::test::setManualAudioClock(false);
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK) << "the first open starts the keeper too";
  ds->Release();
  other_threads::Slowed slowed;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  slowed.counting();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ds->Release();
  EXPECT_EQ(slowed.count(), 0) << "allocations and frees of a thread still starting";
}

void countFrames(void* user, int16_t*, int count) { static_cast<std::atomic<uint64_t>*>(user)->fetch_add(count); }

// Samples the disk driver wrote to the file so far.
std::vector<int16_t> diskSamples(const std::string& file) {
  const std::string bytes = readBytes(file);
  std::vector<int16_t> out(bytes.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// A device that stops (a sound server gone) is said lost once; the mix moves
// on unheard, the buffers and the second input (the music) with it; once a
// device comes again it plays the mix where it has got to, and that is said.
TEST(AudioDevice, ALostDeviceIsSaidTheMixMovesOnAndTheDeviceComesBack) {
  TempDir dir;
  const std::string file = dir.file("out.raw");
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv out("SDL_DISKAUDIOFILE", file);
  NoticeLines notices;
  std::atomic<uint64_t> inputFrames{0};
  plat::detail::setAudioInput(countFrames, &inputFrames);
  struct DropInput {
    ~DropInput() { plat::detail::setAudioInput(nullptr, nullptr); }
  } dropInput;
  constexpr int16_t kLevel = 1000;
  Device d;
  ASSERT_EQ(d.open(), DS_OK);
  IDirectSoundBuffer* b = d.make(std::vector<int16_t>(2 * 44100, kLevel));
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(d.primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_TRUE(eventually([&] { return diskSamples(file).size() >= 8192; }));

  plat::test::takeAudioDevice();
  ASSERT_TRUE(eventually([&] { return notices.holding("Sound lost") == 1; }));
  EXPECT_EQ(notices.holding("SDL's audio driver \"disk\" stopped"), 1u);
  const size_t written = diskSamples(file).size();
  const DWORD cursor = playCursor(b);
  const uint64_t frames = inputFrames;
  EXPECT_TRUE(eventually([&] { return playCursor(b) != cursor && inputFrames > frames + 22050; }))
      << "the buffer and the input move on while the device is away";
  IDirectSound* more = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &more, nullptr), DS_OK) << "a user joins the unheard mix";
  more->Release();
  // A try (one a second) finds no device, and says nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  EXPECT_EQ(diskSamples(file).size(), written) << "the lost device is closed";

  plat::test::giveAudioDeviceBack();
  ASSERT_TRUE(eventually([&] { return notices.holding("Sound back") == 1; }));
  EXPECT_EQ(notices.take().size(), 2u) << "one line for the loss, one for the return";
  // The device opened again writes its file anew: silence while it opens
  // paused, then the looping buffer.
  size_t start = 0;
  std::vector<int16_t> again;
  ASSERT_TRUE(eventually([&] {
    again = diskSamples(file);
    start = 0;
    while (start < again.size() && again[start] == 0) ++start;
    return again.size() >= start + 8192;
  }));
  for (size_t i = start; i < start + 8192; ++i) ASSERT_EQ(again[i], kLevel) << "sample " << i;
}

}  // namespace
