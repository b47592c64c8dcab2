// The Ogg Vorbis source: decoded on demand through vorbisfile, seeking when a
// fill asks for another position than the last one left.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "base/mem.h"
#include "platform/win_stdio.h"
#include "sound/snd_ds.h"
#include "sound/snd_ogg_private.h"
#include "sound/snd_source.h"

namespace {

// ov_read's holes (negative results) are skipped; this many in a row without
// any data end the stream, so a damaged file cannot hold the channel lock.
constexpr int kMaxHoles = 64;

// The seek points a source keeps at most: 512 KiB. A stream of fewer pages
// (hours of sound) keeps a point on every page where one can be.
constexpr int32_t kMaxSeekPoints = 1 << 15;
std::atomic<int32_t> g_maxSeekPoints{kMaxSeekPoints};

void freeSource(sndOggSource* s, bool opened) {
  if (opened) {
    ov_clear(s->vf);  // closes the file too
  } else if (s->file) {
    fclose(s->file);
  }
  memHooks.free(s->points);
  memHooks.free(s->vf);
  memHooks.free(s);
}

// Sample frames from the decoder's position to the end of the data, or to
// `limit` frames, read and dropped.
int64_t readFrames(OggVorbis_File* vf, int channels, int64_t limit = INT64_MAX) {
  char buf[4096];
  int bitstream = 0, holes = 0;
  const int64_t frame = 2 * channels;
  int64_t bytes = 0;
  while (bytes / frame < limit) {
    const int64_t left = limit - bytes / frame;
    const int want = left < int64_t(sizeof buf) / frame ? int(left * frame) : int(sizeof buf);
    const long r = ov_read(vf, buf, want, 0, 2, 1, &bitstream);
    if (r > 0) {
      bytes += r;
      holes = 0;
    } else if (r == 0 || ++holes >= kMaxHoles) {
      break;
    }
  }
  return bytes / frame;
}

// The last seek point at or before sample frame `frame`.
const sndOggSeekPoint* pointBefore(const sndOggSource* s, int64_t frame) {
  const sndOggSeekPoint* begin = s->points;
  const auto after = [](int64_t f, const sndOggSeekPoint& q) { return f < q.frame; };
  const sndOggSeekPoint* p = std::upper_bound(begin, begin + s->pointCount, frame, after);
  return p == begin ? p : p - 1;
}

// Puts the decoder at sample frame `frame` of what decoding in sequence
// yields: a raw seek to the last seek point before it, then decoding on to
// the frame itself (from the start of the audio data when that fails);
// false when the data ends before. vorbisfile's seeks by position are not
// used: they follow the granule positions, which need not count the frames
// decoded, and their search of the file can hand libogg a page it read
// earlier whose bytes it has since overwritten, where the audio data does
// not start with the stream's own pages.
bool seekTo(sndOggSource* s, int64_t frame) {
  const int channels = s->format.channels;
  for (const sndOggSeekPoint* p = pointBefore(s, frame);; p = s->points) {
    if (ov_raw_seek(s->vf, p->offset) == 0 && readFrames(s->vf, channels, frame - p->frame) == frame - p->frame)
      return true;
    if (p == s->points) return false;
  }
}

// The length in sample frames that sequential decoding yields, with the
// decoder put back at the start; -1 when it cannot be. The data should end
// at `estimate` (the frames the walk counted): the last second before it is
// decoded from a seek point to see where the data ends, and when the data
// ends before that point, the whole file is.
int64_t decodedLength(sndOggSource* s, int64_t estimate, long rate) {
  const int channels = s->format.channels;
  const sndOggSeekPoint* from = pointBefore(s, estimate > rate ? estimate - rate : 0);
  int64_t length = ov_raw_seek(s->vf, from->offset) == 0 ? from->frame + readFrames(s->vf, channels) : -1;
  if (length <= from->frame && from != s->points)
    length = ov_raw_seek(s->vf, s->points->offset) == 0 ? readFrames(s->vf, channels) : -1;
  return length >= 0 && ov_raw_seek(s->vf, s->points->offset) == 0 ? length : -1;
}

// Makes the decoder ready, here and once: the open left vorbisfile at the
// first audio page, so the first read sets the decoder up. libvorbis 1.3.7
// gives that up on a setup header with a codebook it cannot build, but keeps
// the books it built and empty ones for the rest, and a later try takes them
// as built: decoding with them divides by zero. False when it gave up.
bool decoderReady(OggVorbis_File* vf) {
  char buf[4096];
  int bitstream = 0;
  return ov_read(vf, buf, sizeof buf, 0, 2, 1, &bitstream) != OV_EBADLINK;
}

// Walks the stream's pages for its seek points (sndOggWalkGranules) and
// keeps them in the source; the frames the walk counted (more than
// `maxFrames` where it stopped there), or -1, *chained where it stopped at
// another link. The file is put back where vorbisfile left it.
int64_t walkPages(sndOggSource* s, vorbis_info* vi, int64_t maxFrames, bool* chained) {
  const long at = std::ftell(s->file);
  if (at < 0) return -1;
  sndOggWalk walk;
  const sndOggWalkLimits limits{g_maxSeekPoints.load(std::memory_order_relaxed), maxFrames};
  const bool walked =
      sndOggWalkGranules(s->file, vi, int(ov_serialnumber(s->vf, -1)), s->vf->dataoffsets[0], limits, &walk);
  s->points = walk.points;
  s->pointCount = walk.count;
  *chained = walk.chained;
  return std::fseek(s->file, at, SEEK_SET) == 0 && walked && !walk.chained ? walk.frames : -1;
}

// sndOggOpenEx's source, or null with *why set.
sndOggSource* openSource(const char* name, sndOggRefusal* why) {
  *why = SND_OGG_UNPLAYABLE;
  auto* s = static_cast<sndOggSource*>(memCalloc(sizeof(sndOggSource)));
  if (!s) return nullptr;
  s->vf = static_cast<OggVorbis_File*>(memCalloc(sizeof(OggVorbis_File)));
  if (!s->vf) {
    memHooks.free(s);
    return nullptr;
  }
  s->file = _fsopen(name, "rb", _SH_DENYNO);
  if (!s->file || ov_open(s->file, s->vf, nullptr, 0) != 0) {
    *why = SND_OGG_NOT_VORBIS;
    freeSource(s, false);
    return nullptr;
  }
  // A chained file (more than one logical stream one after the other) is
  // refused, while other streams' pages between the stream's own are passed
  // over. vorbisfile tells links apart by their serial numbers; the walk
  // below finds a link that shares the stream's.
  if (ov_streams(s->vf) != 1) {
    *why = SND_OGG_CHAINED;
    freeSource(s, true);
    return nullptr;
  }
  // One decoder set-up, before any seek.
  vorbis_info* vi = ov_seekable(s->vf) ? ov_info(s->vf, -1) : nullptr;
  const bool usable = vi && vi->channels >= 1 && vi->channels <= 2 && vi->rate > 0 && decoderReady(s->vf) &&
                      ov_pcm_total(s->vf, -1) >= 0;
  // The most sample frames whose bytes the channels take; the walk stops
  // past them, and the file is refused.
  const int64_t maxFrames = usable ? (SND_DS_OPEN_TOTAL - 1) / (2 * vi->channels) : 0;
  bool chained = false;
  const int64_t estimate = usable ? walkPages(s, vi, maxFrames, &chained) : -1;
  if (usable) s->format.channels = vi->channels;
  const int64_t decoded = estimate >= 0 && estimate <= maxFrames ? decodedLength(s, estimate, vi->rate) : -1;
  const int64_t total = decoded >= 0 ? int64_t(vi->channels) * decoded * 2 : -1;
  if (total < 0 || total >= SND_DS_OPEN_TOTAL) {
    *why = chained                                              ? SND_OGG_CHAINED
           : estimate > maxFrames || total >= SND_DS_OPEN_TOTAL ? SND_OGG_TOO_LONG
                                                                 : SND_OGG_UNPLAYABLE;
    freeSource(s, true);
    return nullptr;
  }
  s->format.samplesPerSec = int32_t(vi->rate);
  s->format.bitsPerSample = 16;
  s->format.totalBytes = int32_t(total);
  s->format.requestedBytes = 32768;
  s->position = 0;
  *why = SND_OGG_OPENED;
  return s;
}

}  // namespace

sndOggSource* sndOggOpen(const char* name) { return sndOggOpenEx(name, nullptr); }

sndOggSource* sndOggOpenEx(const char* name, sndOggRefusal* why) {
  sndOggRefusal refusal = SND_OGG_OPENED;
  sndOggSource* s = openSource(name, &refusal);
  if (why) *why = refusal;
  return s;
}

void sndOggSetSeekPointLimit(int32_t limit) {
  g_maxSeekPoints.store(limit > 0 ? limit : kMaxSeekPoints, std::memory_order_relaxed);
}

int32_t sndOggFill(void* source, uint8_t* dst, int32_t position, int32_t n, int32_t) {
  auto* s = static_cast<sndOggSource*>(source);
  if (position >= s->format.totalBytes) {
    // Past the end: nothing to read, and no seek to make.
    std::memset(dst, 0, size_t(n));
    s->position = s->format.totalBytes;
    return s->position;
  }
  if (position != s->position) {
    seekTo(s, position / (s->format.channels * 2));
    s->position = position;
  }
  int32_t done = 0;
  int holes = 0;
  while (done < n) {
    const long r = ov_read(s->vf, reinterpret_cast<char*>(dst + done), n - done, 0, 2, 1, &s->bitstream);
    if (r > 0) {
      done += int32_t(r);
      holes = 0;
    } else if (r < 0 && ++holes < kMaxHoles) {
      continue;
    } else {
      // The end of the data: the rest of the request plays as silence.
      std::memset(dst + done, 0, size_t(n - done));
      s->position = s->format.totalBytes;
      return s->position;
    }
  }
  s->position = position + n;
  return s->position;
}

int32_t sndOggPlay(sndOggSource* s, uint8_t priority, uint32_t playFlags, int32_t volume, int32_t pan,
                   int32_t first, int32_t last) {
  const sndDsFillFn fill = [](void* user, void* dest, int32_t position, int32_t n, int32_t channel) {
    return sndOggFill(user, static_cast<uint8_t*>(dest), position, n, channel);
  };
  s->channel = sndDsStart(&s->format, priority, playFlags, volume, pan, first, last, fill, s);
  return s->channel;
}

void sndOggClose(sndOggSource* s) {
  if (s) freeSource(s, true);
}
