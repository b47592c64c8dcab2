// The mixer on the manual audio clock: what a buffer sounds like at the
// device (format conversion, resampling, gains, clipping), where its cursors
// stand, how Lock and Unlock commit, and what CreateSoundBuffer refuses.
#include <cmath>
#include <random>

#include "audio_support.h"
#include "platform/audio/audio.h"

namespace {

using namespace audio_test;
using plat::test::renderAudio;

using AudioMix = ManualAudio;

// Seeding the generator makes each call with the same seed give the same samples, so a failure
// reproduces; values span the whole int16 range, including -32768 and 32767.
std::vector<int16_t> randomSamples(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(-32768, 32767);
  std::vector<int16_t> out(n);
  for (auto& s : out) s = static_cast<int16_t>(dist(rng));
  return out;
}

TEST_F(AudioMix, BufferInTheDeviceFormatRendersBitExactlyThenStops) {
  const std::vector<int16_t> samples = randomSamples(2 * 1000, 1);
  IDirectSoundBuffer* b = make(kDeviceFormat, 4000);
  write(b, 0, pcm16(samples));
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(status(b), DWORD{DSBSTATUS_PLAYING});
  // The buffer holds 1000 stereo frames (2000 samples, 4000 bytes), so rendering 1300 frames runs
  // 300 frames past its end; those 600 samples after out.begin() + 2000 must be silence.
  std::vector<int16_t> out = renderAudio(1300);
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + 2000, out.end(), [](int16_t s) { return s == 0; }))
      << "a non-looping buffer stops at its end";
  EXPECT_EQ(status(b), 0u);
  // Once a non-looping buffer reaches its end, the play cursor is back at 0 and the status has no
  // playing bit.
  EXPECT_EQ(playCursor(b), 0u);
}

// Linear interpolation between frames at source position x (the last frame
// holds for a buffer that does not loop).
double reference(const std::vector<double>& frames, double x) {
  // The integer part picks the frame and the fraction weights the next one: with frames 10, 20,
  // 30, 40 and x = 2.5, the result is 30 + (40 - 30) * 0.5 = 35.
  size_t i = static_cast<size_t>(x);
  double next = i + 1 < frames.size() ? frames[i + 1] : frames[i];
  return frames[i] + (next - frames[i]) * (x - static_cast<double>(i));
}

// Each case plays 400 source frames once; renderFrames is chosen so most cases reach past the end.
// At 22050 Hz the source lasts 800 device frames, so 1000 rendered frames leave 200 of silence. At
// 100 Hz, 2000 frames only reach about source frame 4.5.
TEST_F(AudioMix, FormatsAreConvertedAndResampled) {
  struct Case {
    Format format;
    int renderFrames;
  } cases[] = {
      {{1, 44100, 16}, 600},  {{1, 44100, 8}, 600},   {{2, 44100, 8}, 600},  {{1, 22050, 16}, 1000},
      {{2, 11025, 16}, 1000}, {{1, 100, 16}, 2000},   {{2, 100000, 8}, 400}, {{1, 32000, 8}, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format.channels << " ch " << c.format.rate << " Hz " << c.format.bits
                                    << " bit");
    const size_t frames = 400;
    // Seeding with the rate keeps each case's data reproducible.
    std::mt19937 rng(c.format.rate);
    // Per channel, the value as a 16-bit sample, and the bytes.
    std::vector<double> left, right;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < frames; ++i) {
      for (int ch = 0; ch < c.format.channels; ++ch) {
        int v;
        // 8-bit PCM is unsigned around 128, and (b - 128) * 256 scales it to 16 bits: for example,
        // 200 gives 72 * 256 = 18432, and 0 gives -32768.
        if (c.format.bits == 8) {
          uint8_t b = static_cast<uint8_t>(rng());
          bytes.push_back(b);
          v = (b - 128) * 256;
        } else {
          int16_t s = static_cast<int16_t>(rng());
          // The 16-bit samples go in little-endian order, low byte first.
          bytes.push_back(static_cast<uint8_t>(s));
          bytes.push_back(static_cast<uint8_t>(s >> 8));
          v = s;
        }
        (ch == 0 ? left : right).push_back(v);
      }
    }
    // A mono source is heard on both device channels, so the right channel's expected values are
    // the left's.
    if (c.format.channels == 1) right = left;
    IDirectSoundBuffer* b = make(c.format, static_cast<DWORD>(bytes.size()));
    write(b, 0, bytes);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    std::vector<int16_t> out = renderAudio(c.renderFrames);
    // The step is source frames per device frame: at 22050 Hz it is 0.5, so device frame 3 reads x
    // = 1.5, halfway between source frames 1 and 2.
    double step = c.format.rate / 44100.0;
    for (int i = 0; i < c.renderFrames; ++i) {
      double x = i * step;
      // Past the last source frame the non-looping buffer has stopped, and only silence is
      // expected.
      if (x >= frames) {
        ASSERT_EQ(out[2 * i], 0) << "after the end, frame " << i;
        continue;
      }
      // A tolerance of 2 leaves room for rounding in the mixer's arithmetic against this
      // double-precision reference.
      ASSERT_NEAR(out[2 * i], reference(left, x), 2.0) << "frame " << i;
      ASSERT_NEAR(out[2 * i + 1], reference(right, x), 2.0) << "frame " << i;
    }
    // Stopping matters for cases that do not render past the end, such as 100 Hz; otherwise the
    // buffer would keep sounding into the next case's render.
    b->Stop();
  }
}

// The expected gains follow amplitude = 10^(hundredths of a dB / 2000): -2000 gives 0.1 and -600
// gives 10^-0.3. A positive pan lowers only the left channel and a negative one only the right.
// Pan and volume add, so -1000 with pan -1000 leaves the left at 10^-0.5 and brings the right to
// -2000, which is 0.1.
TEST_F(AudioMix, VolumeAndPanGainsAndClipping) {
  struct Case {
    LONG volume, pan;
    double left, right;  // the gains
  } cases[] = {
      {0, 0, 1, 1},
      {-2000, 0, 0.1, 0.1},
      {-600, 0, std::pow(10, -0.3), std::pow(10, -0.3)},
      {0, 2000, 0.1, 1},
      {-1000, -1000, std::pow(10, -0.5), 0.1},
      {0, 10000, 0, 1},
      {0, -10000, 1, 0},
      {-10000, 0, 0, 0},
  };
  const int16_t level = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan);
    // Each buffer is exactly 64 frames and renderAudio(64) plays it to its end, so it is silent
    // before the next case starts.
    IDirectSoundBuffer* b = make(kDeviceFormat, 4 * 64);
    write(b, 0, pcm16(std::vector<int16_t>(2 * 64, level)));
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(b->SetPan(c.pan), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    std::vector<int16_t> out = renderAudio(64);
    // Only the first frame is checked: for example, 20000 * 0.1 = 2000 for volume -2000.
    EXPECT_NEAR(out[0], level * c.left, 1.0);
    EXPECT_NEAR(out[1], level * c.right, 1.0);
  }
  // Two loud buffers clip instead of wrapping.
  IDirectSoundBuffer* up = make(kDeviceFormat, 16);
  IDirectSoundBuffer* up2 = make(kDeviceFormat, 16);
  // The two mono buffers are 8 bytes (4 frames) each and add -30000 to both channels. The stereo
  // ones are 16 bytes (4 frames) and loop.
  IDirectSoundBuffer* down = make({1, 44100, 16}, 8);
  IDirectSoundBuffer* down2 = make({1, 44100, 16}, 8);
  write(up, 0, pcm16({30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000}));
  write(up2, 0, pcm16({30000, 30000, 30000, 30000, 30000, 30000, 30000, 30000}));
  write(down, 0, pcm16({-30000, -30000, -30000, -30000}));
  write(down2, 0, pcm16({-30000, -30000, -30000, -30000}));
  ASSERT_EQ(up->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(up2->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(up2->SetPan(10000), DS_OK);  // left silent
  ASSERT_EQ(down->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(down2->Play(0, 0, 0), DS_OK);
  std::vector<int16_t> out = renderAudio(4);
  EXPECT_EQ(out[0], -30000);  // 30000 - 60000
  EXPECT_EQ(out[1], 0);       // 30000 + 30000 - 60000
  down->Stop();
  down2->Stop();
  // With the mono buffers stopped, the right channel sums to 60000 and clips to 32767 rather than
  // wrapping negative; the left keeps only up's 30000.
  out = renderAudio(4);
  EXPECT_EQ(out[0], 30000);
  EXPECT_EQ(out[1], 32767);
}

TEST_F(AudioMix, CursorsFollowTheFramesMixed) {
  // Frames are 4 bytes, so 512 frames put the play cursor at 2048. The write cursor is one
  // 512-frame period ahead: 2048 + 2048 = 4096, which wraps to 0.
  IDirectSoundBuffer* b = make(kDeviceFormat, 4096);  // 1024 frames
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(status(b), DWORD{DSBSTATUS_PLAYING | DSBSTATUS_LOOPING});
  renderAudio(512);
  DWORD play = 0, writeAt = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, &writeAt), DS_OK);
  EXPECT_EQ(play, 2048u);
  EXPECT_EQ(writeAt, 0u) << "a period ahead, wrapped";
  renderAudio(600);
  // 512 + 600 = 1112 frames played, 88 past the wrap, gives 352 bytes.
  EXPECT_EQ(playCursor(b), (1112u - 1024u) * 4) << "wraps while looping";

  // Play on a playing buffer changes only the looping flag.
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(playCursor(b), 352u);
  EXPECT_EQ(status(b), DWORD{DSBSTATUS_PLAYING});
  // Stop keeps the position; Play goes on from it.
  renderAudio(10);
  ASSERT_EQ(b->Stop(), DS_OK);
  renderAudio(100);
  // 352 + 10 frames * 4 = 392; the 100 frames rendered while stopped do not move it.
  EXPECT_EQ(playCursor(b), 392u);
  EXPECT_EQ(status(b), 0u);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  // 98 frames are already played, so this renders up to the buffer's last frame: 1023 * 4 = 4092.
  renderAudio(1024 - 98 - 1);
  EXPECT_EQ(playCursor(b), 4092u);
  renderAudio(1);
  EXPECT_EQ(status(b), 0u) << "no longer looping: stopped at its end";

  // At half the device rate the cursor moves half as fast, on whole frames.
  IDirectSoundBuffer* slow = make({1, 22050, 16}, 2000);
  ASSERT_EQ(slow->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  renderAudio(3);
  EXPECT_EQ(playCursor(slow), 2u);
  renderAudio(1);
  EXPECT_EQ(playCursor(slow), 4u);
}

TEST_F(AudioMix, LockGivesTwoRegionsWhenItWrapsAndUnlockCommits) {
  IDirectSoundBuffer* b = make(kDeviceFormat, 64);  // 16 frames
  LPVOID p1 = nullptr, p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // Offset 48 with 32 bytes overruns the 64-byte buffer: the first region is bytes 48 to 63 and
  // the second is the buffer's start, so p1 lies 48 bytes past p2.
  ASSERT_EQ(b->Lock(48, 32, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 16u);
  EXPECT_EQ(n2, 16u);
  EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 48);
  EXPECT_EQ(b->Lock(48, 32, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM) << "a wrap needs a second region";
  ASSERT_EQ(b->Lock(8, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 16u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  // With DSBLOCK_ENTIREBUFFER the offset and size are ignored, and the whole 64 bytes come back as
  // one region.
  ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(n1, 64u);
  EXPECT_EQ(n2, 0u);

  // What is written becomes audible at Unlock, and only what it commits.
  std::vector<int16_t> ones(32, 1000);
  // This fills all 16 frames through the whole-buffer lock, but nothing is heard until Unlock.
  std::memcpy(p1, ones.data(), 64);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<int16_t> out = renderAudio(16);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; })) << "still locked";
  // 32 bytes commit 8 stereo frames, which are 16 samples. After the first render of 16 frames the
  // looping buffer is back at 0, so out[0] to out[15] are 1000 and out[16] (frame 8) is still
  // silent.
  ASSERT_EQ(b->Unlock(p1, 32, nullptr, 0), DS_OK);  // the first 8 frames
  out = renderAudio(16);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[15], 1000);
  EXPECT_EQ(out[16], 0);

  // Refusals.
  EXPECT_EQ(b->Lock(64, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 65, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  int elsewhere[4];
  EXPECT_EQ(b->Unlock(elsewhere, 4, nullptr, 0), DSERR_INVALIDPARAM);
  ASSERT_EQ(b->Lock(0, 64, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(b->Unlock(p1, 65, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(AudioMix, CreateSoundBufferRefusals) {
  struct Case {
    const char* what;
    WORD tag, channels;
    DWORD rate;
    WORD bits, blockAlign;
    DWORD bytes, flags;
    HRESULT expected;
  } cases[] = {
      {"the device format", 1, 2, 44100, 16, 4, 4096, kStreamFlags, DS_OK},
      {"4 bytes", 1, 2, 44100, 16, 4, 4, kStreamFlags, DS_OK},
      {"global focus, static", 1, 1, 8000, 8, 1, 100, kStreamFlags | DSBCAPS_GLOBALFOCUS | DSBCAPS_STATIC, DS_OK},
      {"0 bytes", 1, 2, 44100, 16, 4, 0, kStreamFlags, DSERR_INVALIDPARAM},
      {"less than a frame", 1, 2, 44100, 16, 4, 3, kStreamFlags, DSERR_INVALIDPARAM},
      {"not PCM", 3, 2, 44100, 16, 4, 4096, kStreamFlags, DSERR_INVALIDPARAM},
      {"no channel", 1, 0, 44100, 16, 0, 4096, kStreamFlags, DSERR_INVALIDPARAM},
      {"3 channels", 1, 3, 44100, 16, 6, 4096, kStreamFlags, DSERR_INVALIDPARAM},
      {"24 bits", 1, 2, 44100, 24, 6, 4096, kStreamFlags, DSERR_INVALIDPARAM},
      {"wrong block align", 1, 2, 44100, 16, 2, 4096, kStreamFlags, DSERR_INVALIDPARAM},
      {"rate 99", 1, 2, 99, 16, 4, 4096, kStreamFlags, DSERR_INVALIDPARAM},
      {"rate 100", 1, 2, 100, 16, 4, 4096, kStreamFlags, DS_OK},
      {"rate 100000", 1, 2, 100000, 16, 4, 4096, kStreamFlags, DS_OK},
      {"rate 100001", 1, 2, 100001, 16, 4, 4096, kStreamFlags, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    // nAvgBytesPerSec is derived as rate * blockAlign. The table shows that the block align must
    // equal channels * bits / 8, the rate must be 100 to 100000 inclusive, and the size must be at
    // least one frame.
    WAVEFORMATEX w{c.tag, c.channels, c.rate, c.rate * c.blockAlign, c.blockAlign, c.bits, 0};
    DSBUFFERDESC d = describe(&w, c.bytes, c.flags);
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), c.expected) << c.what;
    EXPECT_EQ(b != nullptr, c.expected == DS_OK) << c.what;
    if (b) buffers_.push_back(b);
  }
  WAVEFORMATEX w = wave(kDeviceFormat);
  DSBUFFERDESC d = describe(&w, 4096);
  IDirectSoundBuffer* b = nullptr;
  // A dwSize other than the descriptor's expected size is refused, even with an otherwise valid
  // description.
  d.dwSize = 36;
  EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM) << "the 32-bit size";
  d = describe(nullptr, 4096);
  EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM) << "no format";
  d = describe(&w, 4096, DSBCAPS_PRIMARYBUFFER);
  EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM) << "a primary buffer has no size";
  d = describe(&w, 4096);
  int outer = 0;
  // A non-null outer pointer asks for aggregation; it is refused, and the out pointer stays null.
  EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, &outer), DSERR_NOAGGREGATION);
  EXPECT_EQ(b, nullptr);

  // Volumes and pans out of range, and controls the buffer was not made with.
  IDirectSoundBuffer* plain = make(kDeviceFormat, 64, 0);
  IDirectSoundBuffer* ctrl = make(kDeviceFormat, 64);
  // Flags 0 leave out the volume and pan controls. The buffer made with the default flags accepts
  // volume from -10000 to 0 and pan from -10000 to 10000, both ends inclusive.
  EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(ctrl->SetVolume(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(ctrl->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(ctrl->SetPan(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(ctrl->SetPan(10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(ctrl->SetVolume(-10000), DS_OK);
  EXPECT_EQ(ctrl->SetPan(10000), DS_OK);
}

TEST_F(AudioMix, PrimaryBufferAndCaps) {
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(ds_->GetCaps(&caps), DS_OK);
  EXPECT_EQ(caps.dwFlags, DWORD{DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYSTEREO});
  EXPECT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);

  DSBUFFERDESC d = describe(nullptr, 0, DSBCAPS_PRIMARYBUFFER);
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(ds_->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
  buffers_.push_back(primary);
  WAVEFORMATEX w = wave({2, 22050, 16});
  // SetFormat on the primary buffer is accepted, but the device format does not change; Lock on
  // the primary buffer is refused.
  EXPECT_EQ(primary->SetFormat(&w), DS_OK);
  EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(status(primary) & DSBSTATUS_PLAYING, DWORD{DSBSTATUS_PLAYING});
  LPVOID p = nullptr;
  DWORD n = 0;
  EXPECT_EQ(primary->Lock(0, 4, &p, &n, nullptr, nullptr, 0), DSERR_INVALIDCALL);

  // The device format stays: a secondary buffer in it is still bit-exact.
  IDirectSoundBuffer* b = make(kDeviceFormat, 8);
  write(b, 0, pcm16({1, -2, 3, -4}));
  b->Play(0, 0, 0);
  // Three frames from a two-frame buffer give its four samples, then one silent frame.
  EXPECT_EQ(renderAudio(3), (std::vector<int16_t>{1, -2, 3, -4, 0, 0}));
}

TEST_F(AudioMix, FaultsAndTrace) {
  IDirectSoundBuffer* b = make(kDeviceFormat, 64);
  plat::test::traceCalls(true);
  // The injected fault fails only the next Lock. It returns the given code without touching the
  // out parameters, and the trace still records the call.
  plat::test::failNext("IDirectSoundBuffer::Lock", 1, DSERR_BUFFERLOST);
  LPVOID p1 = reinterpret_cast<LPVOID>(1), p2 = nullptr;
  DWORD n1 = 7, n2 = 0;
  EXPECT_EQ(b->Lock(0, 64, &p1, &n1, &p2, &n2, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(p1, reinterpret_cast<LPVOID>(1)) << "an injected fault writes nothing";
  EXPECT_EQ(n1, 7u);
  EXPECT_EQ(b->SetVolume(-100), DS_OK);
  auto calls = plat::test::takeCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, "Lock");
  EXPECT_EQ(calls[0].iface, "IDirectSoundBuffer");
  EXPECT_EQ(calls[0].object, b);
  // For Lock the trace records the offset and the size.
  EXPECT_EQ(calls[0].values, (std::vector<int64_t>{0, 64}));
  EXPECT_EQ(calls[0].result, DSERR_BUFFERLOST);
  EXPECT_EQ(calls[1].op, "SetVolume");
  EXPECT_EQ(calls[1].values, std::vector<int64_t>{-100});

  plat::test::failNext("CreateSoundBuffer", 1, DSERR_OUTOFMEMORY);
  WAVEFORMATEX w = wave({1, 22050, 8});
  DSBUFFERDESC d = describe(&w, 1000, kStreamFlags | DSBCAPS_STATIC);
  IDirectSoundBuffer* none = nullptr;
  EXPECT_EQ(ds_->CreateSoundBuffer(&d, &none, nullptr), DSERR_OUTOFMEMORY);
  EXPECT_EQ(none, nullptr);
  IDirectSoundBuffer* made = make({1, 22050, 8}, 1000, kStreamFlags | DSBCAPS_STATIC);
  calls = plat::test::takeCalls();
  ASSERT_EQ(calls.size(), 2u);
  // The failed CreateSoundBuffer is traced with no object. The one that succeeds records its size,
  // channels, rate and bits, in that order.
  EXPECT_EQ(calls[0].object, nullptr);
  EXPECT_EQ(calls[1].object, made);
  EXPECT_EQ(calls[1].flags, kStreamFlags | DSBCAPS_STATIC);
  EXPECT_EQ(calls[1].values, (std::vector<int64_t>{1000, 1, 22050, 8}));
}

// A constant source on the second input: summed with the buffers before
// clipping, asked for at most a period at a time, gone once removed.
struct Constant {
  int16_t left, right;
  // counts holds the frame count of each request, which shows how the mixer splits a render into
  // periods.
  std::vector<int> counts;
};
void renderConstant(void* user, int16_t* frames, int count) {
  auto* c = static_cast<Constant*>(user);
  c->counts.push_back(count);
  for (int i = 0; i < count; ++i) {
    frames[2 * i] = c->left;
    frames[2 * i + 1] = c->right;
  }
}

// Left: 1000 + 5000 = 6000. Right: 30000 + 5000 = 35000, which clips to 32767 only after the input
// is added. 1300 frames are asked for as 512 + 512 + 276.
TEST_F(AudioMix, SecondInputIsSummedBeforeClipping) {
  Constant source{1000, 30000, {}};
  plat::detail::setAudioInput(renderConstant, &source);
  IDirectSoundBuffer* b = make(kDeviceFormat, 4 * 1300);
  write(b, 0, pcm16(std::vector<int16_t>(2 * 1300, 5000)));
  b->Play(0, 0, 0);
  std::vector<int16_t> out = renderAudio(1300);
  // Removing the input right after the render keeps later renders from calling into source, which
  // lives in this frame.
  plat::detail::setAudioInput(nullptr, nullptr);
  EXPECT_EQ(source.counts, (std::vector<int>{512, 512, 276}));
  for (int i = 0; i < 1300; ++i) {
    ASSERT_EQ(out[2 * i], 6000);
    ASSERT_EQ(out[2 * i + 1], 32767);
  }
  out = renderAudio(4);
  EXPECT_EQ(out, std::vector<int16_t>(8, 0)) << "the input is gone; the buffer has ended";
  // No request came after the input was removed, so counts still has its three entries.
  EXPECT_EQ(source.counts.size(), 3u);
}

}  // namespace
