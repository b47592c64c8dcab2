// Helpers of the audio tests: DirectSound on the manual audio clock, buffers
// of a format, PCM in and out.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/test_api.h"
#include "platform/win_dsound.h"

namespace audio_test {

// Channels, frames per second and bits per sample of a PCM buffer; wave() derives the rest of a
// WAVEFORMATEX from these three.
struct Format {
  WORD channels;
  DWORD rate;
  WORD bits;
};
// Stereo 16-bit at 44100 Hz, so a frame takes 2 * 16 / 8 = 4 bytes.
inline const Format kDeviceFormat{2, 44100, 16};

inline WAVEFORMATEX wave(Format f) {
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nChannels = f.channels;
  w.nSamplesPerSec = f.rate;
  w.wBitsPerSample = f.bits;
  // Bytes per frame, e.g. 2 channels * 16 bits / 8 = 4; nAvgBytesPerSec then becomes 4 * 44100 =
  // 176400 for the device format.
  w.nBlockAlign = static_cast<WORD>(f.channels * f.bits / 8);
  w.nAvgBytesPerSec = w.nBlockAlign * f.rate;
  return w;
}

inline const DWORD kStreamFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE;

// The description keeps w as a pointer, so the WAVEFORMATEX must outlive its use in
// CreateSoundBuffer, as make() arranges with a local it passes at once.
inline DSBUFFERDESC describe(WAVEFORMATEX* w, DWORD bytes, DWORD flags = kStreamFlags) {
  DSBUFFERDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = flags;
  d.dwBufferBytes = bytes;
  d.lpwfxFormat = w;
  return d;
}

inline std::vector<uint8_t> pcm16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out(samples.size() * 2);
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

// Writes bytes at offset through Lock and Unlock.
inline void write(IDirectSoundBuffer* b, DWORD offset, const std::vector<uint8_t>& bytes) {
  LPVOID p1 = nullptr, p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // Lock may split the range in two where it wraps past the buffer's end: the first n1 bytes go to
  // p1, the rest to p2. A failed ASSERT leaves only this function, not the test.
  ASSERT_EQ(b->Lock(offset, static_cast<DWORD>(bytes.size()), &p1, &n1, &p2, &n2, 0), DS_OK);
  std::memcpy(p1, bytes.data(), n1);
  if (p2) std::memcpy(p2, bytes.data() + n1, n2);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
}

inline DWORD playCursor(IDirectSoundBuffer* b) {
  // The all-ones value is kept when the call fails, so a failure also shows up as an impossible
  // cursor besides the failed expectation.
  DWORD play = 0xFFFFFFFF;
  EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  return play;
}

inline DWORD status(IDirectSoundBuffer* b) {
  DWORD s = 0xFFFFFFFF;
  EXPECT_EQ(b->GetStatus(&s), DS_OK);
  return s;
}

// DirectSound on the manual clock, with faults and the trace reset around
// each test; buffers made through make() are released at the end.
class ManualAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::clearFaults();
    plat::test::traceCalls(false);
    plat::test::setManualAudioClock(true);
    // Faults, trace and the manual clock are set before the DirectSound object is made, so it
    // starts under them.
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds_, nullptr), DS_OK);
  }
  void TearDown() override {
    // Buffers are released before the DirectSound object that created them.
    for (IDirectSoundBuffer* b : buffers_) b->Release();
    if (ds_) ds_->Release();
    plat::test::setManualAudioClock(false);
    plat::test::clearFaults();
    plat::test::traceCalls(false);
  }
  IDirectSoundBuffer* make(Format f, DWORD bytes, DWORD flags = kStreamFlags) {
    WAVEFORMATEX w = wave(f);
    DSBUFFERDESC d = describe(&w, bytes, flags);
    IDirectSoundBuffer* b = nullptr;
    // On failure b stays null, is not kept for TearDown and is handed back as null.
    EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    if (b) buffers_.push_back(b);
    return b;
  }
  IDirectSound* ds_ = nullptr;
  std::vector<IDirectSoundBuffer*> buffers_;
};

}  // namespace audio_test
