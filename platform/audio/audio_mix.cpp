// The mixer's arithmetic: one voice resampled, weighted and added.
#include <cmath>

#include "platform/audio/audio.h"

namespace plat::detail {

namespace {

// Converts hundredths of a decibel to a 16.16 gain: 0 gives 65536 (unity), and -2000 gives 10^-1,
// so 65536 × 0.1 = 6553.6, rounded to 6554.
int32_t gainOf(double centibels) { return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, centibels / 2000.0))); }

// One channel of one frame as a 16-bit value (8-bit PCM is unsigned).
int32_t sampleAt(const AudioVoice& v, uint32_t frame, uint32_t channel) {
  const uint8_t* p = v.live.data() + static_cast<size_t>(frame) * v.blockAlign;
  if (v.channels == 2) p += channel * (v.bits / 8);
  if (v.bits == 8) return (static_cast<int32_t>(p[0]) - 128) * 256;
  // Assembles a little-endian 16-bit sample from its two bytes, then reinterprets it as signed.
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// The voice's frames advanced per device frame, in 32.32: a 22050 Hz voice steps 0.5, that is
// 2^31.
uint64_t stepOf(const AudioVoice& v) { return (static_cast<uint64_t>(v.rate) << 32) / kAudioRate; }

}  // namespace

void setVoiceGains(AudioVoice& voice, LONG volume, LONG pan) {
  // Only the side away from the pan is cut: volume 0 with pan 2000 gives left gainOf(-2000) = 6554
  // and right 65536.
  voice.gainLeft = gainOf(volume - (pan > 0 ? pan : 0));
  voice.gainRight = gainOf(volume + (pan < 0 ? pan : 0));
}

void mixVoice(AudioVoice& v, int32_t* acc, int count) {
  if (!v.playing || v.frames == 0) return;
  const uint64_t step = stepOf(v);
  const uint64_t end = static_cast<uint64_t>(v.frames) << 32;
  for (int i = 0; i < count; ++i) {
    uint32_t frame = static_cast<uint32_t>(v.position >> 32);
    // The neighbour for interpolation: a looping voice's last frame blends toward frame 0, while a
    // voice that is not looping blends its last frame with itself.
    uint32_t next = frame + 1 < v.frames ? frame + 1 : (v.looping ? 0 : frame);
    // The top 16 bits of the 32-bit fraction are enough for the linear blend, which is then
    // shifted back by 16.
    int64_t frac = static_cast<int64_t>((v.position >> 16) & 0xFFFF);
    for (uint32_t c = 0; c < 2; ++c) {
      int64_t s0 = sampleAt(v, frame, c);
      int64_t s = s0 + (((sampleAt(v, next, c) - s0) * frac) >> 16);
      acc[2 * i + c] += static_cast<int32_t>((s * (c == 0 ? v.gainLeft : v.gainRight)) >> 16);
    }
    v.position += step;
    if (v.position >= end) {
      if (!v.looping) {
        v.playing = false;
        v.position = 0;
        return;
      }
      // A modulo rather than a reset keeps the overshoot past the end, so a loop stays in phase.
      v.position %= end;
    }
  }
}

DWORD voiceCursor(const AudioVoice& voice) { return static_cast<DWORD>(voice.position >> 32) * voice.blockAlign; }

}  // namespace plat::detail
