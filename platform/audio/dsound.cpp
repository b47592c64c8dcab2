// DirectSound objects over the process's audio device (platform/audio/audio.h).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/kernel/call_trace.h"
#include "platform/win_dsound.h"

namespace {

using plat::test::CallRecord;
using plat::detail::tracedCall;

const char kSound[] = "IDirectSound";
const char kBuffer[] = "IDirectSoundBuffer";

// The mixer reads frames at nBlockAlign strides, so only packed 8- or 16-bit mono or stereo PCM is
// accepted; for example, 16-bit stereo must give nBlockAlign 4.
bool validPcm(LPCWAVEFORMATEX f) {
  return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) &&
         f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8 && f->nSamplesPerSec >= DSBFREQUENCY_MIN &&
         f->nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// Gives the format's channels, rate and bits for the trace; a null format gives nothing, as with a
// primary buffer's description.
std::vector<int64_t> formatValues(LPCWAVEFORMATEX f) {
  if (!f) return {};
  return {f->nChannels, f->nSamplesPerSec, f->wBitsPerSample};
}

// A Sound holds the device user that DirectSoundCreate's audioOpen added. Each Buffer holds a
// reference on its Sound, so the device stays open until the Sound and all of its buffers are
// released.
class Sound final : public IDirectSound {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, void* outer) override;
  HRESULT GetCaps(LPDSCAPS caps) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD level) override;

 private:
  std::atomic<ULONG> refs_{1};
};

// A secondary buffer keeps two copies of its bytes: staging_, which Lock hands out and the caller
// writes without the device lock, and voice_.live, which the mixer reads. Unlock copies the
// written regions across under the lock. The primary buffer has neither copy and only records its
// play state and format.
class Buffer final : public IDirectSoundBuffer {
 public:
  // A secondary buffer of that format and size, or the primary buffer
  // (format null).
  Buffer(Sound* owner, DWORD flags, LPCWAVEFORMATEX format, DWORD bytes);

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
  HRESULT GetStatus(DWORD* status) override;
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* ptr1, DWORD* bytes1, LPVOID* ptr2, DWORD* bytes2,
               DWORD flags) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
  HRESULT SetFormat(LPCWAVEFORMATEX format) override;
  HRESULT SetVolume(LONG volume) override;
  HRESULT SetPan(LONG pan) override;
  HRESULT Stop() override;
  HRESULT Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) override;

 private:
  bool primary() const { return (flags_ & DSBCAPS_PRIMARYBUFFER) != 0; }
  DWORD writeCursor() const;                   // under the device lock
  bool inStaging(LPVOID p, DWORD bytes) const;  // a region Lock could have given
  void commit(LPVOID p, DWORD bytes);           // under the device lock

  Sound* const owner_;
  const DWORD flags_;
  std::atomic<ULONG> refs_{1};
  std::vector<uint8_t> staging_;   // what Lock hands out; the caller's side
  plat::detail::AudioVoice voice_;  // the mixer's side, under the device lock
  LONG volume_ = 0;                 // under the device lock
  LONG pan_ = 0;
  bool primaryPlaying_ = false;
  WAVEFORMATEX primaryFormat_{};    // recorded by SetFormat
};

// --- the DirectSound object ---

ULONG Sound::Release() {
  ULONG left = --refs_;
  if (plat::detail::tracing()) plat::detail::trace({.op = "Release", .iface = kSound, .object = this, .values = {left}});
  if (left == 0) {
    delete this;
    // The last reference gives back the device user, closing the SDL device when it was the only
    // one.
    plat::detail::audioClose();
  }
  return left;
}

HRESULT Sound::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* out, void* outer) {
  CallRecord args;
  if (desc) {
    args.flags = desc->dwFlags;
    args.values = formatValues(desc->lpwfxFormat);
    // The buffer size goes first in the traced values, ahead of the format's.
    args.values.insert(args.values.begin(), desc->dwBufferBytes);
  }
  return tracedCall(kSound, "CreateSoundBuffer", nullptr, std::move(args), [&](CallRecord& record) {
    if (outer) return DSERR_NOAGGREGATION;
    if (!desc || !out || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    } else {
      LPCWAVEFORMATEX f = desc->lpwfxFormat;
      // Requiring at least one whole block keeps voice_.frames nonzero, which the modulo in
      // writeCursor divides by.
      if (!validPcm(f) || desc->dwBufferBytes < f->nBlockAlign || desc->dwBufferBytes < DSBSIZE_MIN ||
          desc->dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    }
    // The constructor takes a reference on this Sound, so releasing the Sound alone does not close
    // the device while the buffer lives.
    auto* buffer = new Buffer(this, desc->dwFlags, desc->lpwfxFormat, desc->dwBufferBytes);
    *out = buffer;
    record.object = buffer;
    return DS_OK;
  });
}

HRESULT Sound::GetCaps(LPDSCAPS caps) {
  return tracedCall(kSound, "GetCaps", this, {}, [&](CallRecord&) {
    if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    *caps = DSCAPS{};
    caps->dwSize = sizeof(DSCAPS);
    caps->dwFlags = DSCAPS_PRIMARY16BIT | DSCAPS_PRIMARYSTEREO;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
  });
}

HRESULT Sound::SetCooperativeLevel(HWND, DWORD level) {
  return tracedCall(kSound, "SetCooperativeLevel", this, {.flags = level}, [&](CallRecord&) {
    // Any level in the range is accepted; the level changes nothing else here.
    return level >= DSSCL_NORMAL && level <= DSSCL_WRITEPRIMARY ? DS_OK : DSERR_INVALIDPARAM;
  });
}

// --- buffers ---

Buffer::Buffer(Sound* owner, DWORD flags, LPCWAVEFORMATEX format, DWORD bytes) : owner_(owner), flags_(flags) {
  // Both kinds of buffer hold their owner; only a secondary buffer goes on to become a voice.
  owner_->AddRef();
  if (primary()) return;
  plat::detail::AudioVoice& v = voice_;
  v.channels = format->nChannels;
  v.bits = format->wBitsPerSample;
  v.rate = format->nSamplesPerSec;
  v.blockAlign = format->nBlockAlign;
  v.frames = bytes / v.blockAlign;
  // A new buffer holds silence.
  v.live.assign(bytes, v.bits == 8 ? 0x80 : 0);
  // Staging starts equal to live, so a later Unlock of part of the buffer leaves the two copies
  // matching elsewhere.
  staging_ = v.live;
  // renderPeriod walks the voice list under the device lock, so attaching must hold it too.
  std::lock_guard<std::mutex> hold(plat::detail::audioLock());
  plat::detail::audioAttach(&voice_);
}

ULONG Buffer::Release() {
  ULONG left = --refs_;
  if (plat::detail::tracing()) plat::detail::trace({.op = "Release", .iface = kBuffer, .object = this, .values = {left}});
  if (left == 0) {
    {
      std::lock_guard<std::mutex> hold(plat::detail::audioLock());
      // The voice leaves the mixer before the object is freed, so no period reads freed memory.
      plat::detail::audioDetach(&voice_);
    }
    Sound* owner = owner_;
    delete this;
    // The owner is copied out first because this object is gone by now, and releasing it last may
    // close the device.
    owner->Release();
  }
  return left;
}

DWORD Buffer::writeCursor() const {
  const plat::detail::AudioVoice& v = voice_;
  // The lead is one device period in the buffer's own frames, rounded up. At 22050 Hz it is 512 ×
  // 22050 / 44100 = 256, so with 1000 frames and the play frame at 900 the write cursor is frame
  // 156, which is byte 624 at 4 bytes a frame.
  uint64_t lead = (static_cast<uint64_t>(plat::detail::kAudioPeriod) * v.rate + plat::detail::kAudioRate - 1) /
                  plat::detail::kAudioRate;
  uint64_t frame = (v.position >> 32) + lead;
  return static_cast<DWORD>(frame % v.frames) * v.blockAlign;
}

HRESULT Buffer::GetCurrentPosition(DWORD* play, DWORD* write) {
  return tracedCall(kBuffer, "GetCurrentPosition", this, {}, [&](CallRecord& record) {
    if (!play && !write) return DSERR_INVALIDPARAM;
    DWORD p = 0, w = 0;
    // The primary buffer has no voice and reports 0 for both cursors.
    if (!primary()) {
      std::lock_guard<std::mutex> hold(plat::detail::audioLock());
      p = plat::detail::voiceCursor(voice_);
      w = writeCursor();
    }
    if (play) *play = p;
    if (write) *write = w;
    record.values = {p, w};
    return DS_OK;
  });
}

HRESULT Buffer::GetStatus(DWORD* status) {
  return tracedCall(kBuffer, "GetStatus", this, {}, [&](CallRecord& record) {
    if (!status) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(plat::detail::audioLock());
    bool playing = primary() ? primaryPlaying_ : voice_.playing;
    *status = playing ? DSBSTATUS_PLAYING | (voice_.looping || primary() ? DSBSTATUS_LOOPING : 0) : 0;
    record.values = {*status};
    return DS_OK;
  });
}

HRESULT Buffer::Lock(DWORD offset, DWORD bytes, LPVOID* ptr1, DWORD* bytes1, LPVOID* ptr2, DWORD* bytes2,
                     DWORD flags) {
  return tracedCall(kBuffer, "Lock", this, {.flags = flags, .values = {offset, bytes}}, [&](CallRecord&) {
    if (primary()) return DSERR_INVALIDCALL;
    if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
    const DWORD size = static_cast<DWORD>(staging_.size());
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (flags & DSBLOCK_FROMWRITECURSOR) {
      std::lock_guard<std::mutex> hold(plat::detail::audioLock());
      // writeCursor reads the voice's position, which the mixer moves under this lock.
      offset = writeCursor();
    }
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // The region is split at the buffer's end: with size 1000, offset 800 and 400 bytes, the first
    // part is 200 bytes at 800 and the second is 200 bytes at 0.
    DWORD first = std::min(bytes, size - offset);
    if (first < bytes && (!ptr2 || !bytes2)) return DSERR_INVALIDPARAM;
    *ptr1 = staging_.data() + offset;
    *bytes1 = first;
    if (ptr2) *ptr2 = first < bytes ? staging_.data() : nullptr;
    if (bytes2) *bytes2 = bytes - first;
    return DS_OK;
  });
}

bool Buffer::inStaging(LPVOID p, DWORD bytes) const {
  auto* b = static_cast<const uint8_t*>(p);
  const uint8_t* begin = staging_.data();
  // A pointer exactly at the end passes only with zero bytes, and the byte count must fit in what
  // remains after the pointer.
  return b >= begin && b <= begin + staging_.size() && bytes <= static_cast<size_t>(begin + staging_.size() - b);
}

void Buffer::commit(LPVOID p, DWORD bytes) {
  if (!p || bytes == 0) return;
  // Staging and live have the same size, so an offset into one is the same place in the other.
  size_t offset = static_cast<const uint8_t*>(p) - staging_.data();
  std::memcpy(voice_.live.data() + offset, p, bytes);
}

HRESULT Buffer::Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) {
  return tracedCall(kBuffer, "Unlock", this, {.values = {bytes1, bytes2}}, [&](CallRecord&) {
    if (primary()) return DSERR_INVALIDCALL;
    // A null second pointer is accepted only with a zero second count.
    if (!ptr1 || !inStaging(ptr1, bytes1) || (ptr2 ? !inStaging(ptr2, bytes2) : bytes2 != 0))
      return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(plat::detail::audioLock());
    commit(ptr1, bytes1);
    commit(ptr2, bytes2);
    return DS_OK;
  });
}

HRESULT Buffer::Play(DWORD, DWORD, DWORD flags) {
  return tracedCall(kBuffer, "Play", this, {.flags = flags}, [&](CallRecord&) {
    if (primary()) {
      {
        std::lock_guard<std::mutex> hold(plat::detail::audioLock());
        // The flag is set under the device lock because GetStatus reads it there. audioStart is
        // called after that lock is dropped: it takes openLock, and the keeper renders, taking the
        // device lock, while holding openLock.
        primaryPlaying_ = true;
      }
      plat::detail::audioStart();
      return DS_OK;
    }
    std::lock_guard<std::mutex> hold(plat::detail::audioLock());
    voice_.playing = true;
    // Play does not rewind: a buffer resumes from its position, and only the looping flag is
    // replaced.
    voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
  });
}

HRESULT Buffer::Stop() {
  return tracedCall(kBuffer, "Stop", this, {}, [&](CallRecord&) {
    std::lock_guard<std::mutex> hold(plat::detail::audioLock());
    if (primary()) {
      primaryPlaying_ = false;
    } else {
      // The position is kept, so a later Play resumes where the buffer stopped.
      voice_.playing = false;
    }
    return DS_OK;
  });
}

HRESULT Buffer::SetFormat(LPCWAVEFORMATEX format) {
  return tracedCall(kBuffer, "SetFormat", this, {.values = formatValues(format)}, [&](CallRecord&) {
    if (!primary()) return DSERR_INVALIDCALL;
    if (!validPcm(format)) return DSERR_INVALIDPARAM;
    // The format is only recorded: the mixer always renders 44100 Hz stereo 16-bit.
    primaryFormat_ = *format;
    return DS_OK;
  });
}

HRESULT Buffer::SetVolume(LONG volume) {
  return tracedCall(kBuffer, "SetVolume", this, {.values = {volume}}, [&](CallRecord&) {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(plat::detail::audioLock());
    volume_ = volume;
    // The gains are recomputed from both stored values, so SetVolume keeps the last pan and SetPan
    // keeps the last volume.
    plat::detail::setVoiceGains(voice_, volume_, pan_);
    return DS_OK;
  });
}

HRESULT Buffer::SetPan(LONG pan) {
  return tracedCall(kBuffer, "SetPan", this, {.values = {pan}}, [&](CallRecord&) {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> hold(plat::detail::audioLock());
    pan_ = pan;
    plat::detail::setVoiceGains(voice_, volume_, pan_);
    return DS_OK;
  });
}

}  // namespace

HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* sound, void* outer) {
  return tracedCall("", "DirectSoundCreate", nullptr, {}, [&](CallRecord& record) {
    if (outer) return DSERR_NOAGGREGATION;
    if (!sound) return DSERR_INVALIDPARAM;
    // Only the default device (a null GUID) is served. When audioOpen fails, no Sound is made and
    // no user is added. The new Sound's single reference owns the user that the open added.
    if (device || !plat::detail::audioOpen()) return DSERR_NODRIVER;
    *sound = new Sound;
    record.object = *sound;
    return DS_OK;
  });
}
