// The walk of an Ogg Vorbis stream's pages beside the sample frames that
// decoding it in sequence with vorbisfile yields.
//
// vorbisfile decodes a file in sequence from the first page after the one
// that ends the three header packets (where ov_open leaves it): audio packets
// on that header page are never decoded, nor is a packet continued from it.
// libvorbis yields nothing for the first audio packet and (previous block
// size + this block size) / 4 sample frames for each one after it, less two
// cuts, each of at most that packet's own frames:
// - at the first packet that carries a granule position, the frames counted
//   from the start past that position are cut from the front of its output
//   (from the end when that packet ends the stream);
// - at the packet that ends the stream, the frames that the position counted
//   on from the previous granule position passes the last one are cut from
//   the end.
// Granule positions count nothing else: where they run ahead of the frames
// or fall behind, decoding in sequence does not follow them.
//
// vorbisfile's raw seek to a page decodes on from that page as from a start:
// the packet continued from the page before is dropped, the first audio
// packet that starts on the page yields nothing, and the first cut is made
// at the first packet with a granule position after it, by the frames
// counted from there. From that first packet on it yields what decoding in
// sequence yields, when that packet with a granule position is not the
// stream's end (a seek to the last page drops packets) and cuts as much there
// as decoding in sequence cuts. Such a page is a seek point: its byte
// position and the frame of decoding in sequence at which decoding from it
// joins in.
#include <ogg/ogg.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/mem.h"
#include "sound/snd_ogg_private.h"

namespace {

constexpr long kChunk = 16384;

// A page ends at most 255 packets (one lacing value each).
constexpr int kMaxPacketsOnPage = 255;

// Seek points still waiting for their first packet with a granule position;
// pages past this many without one are not seek points.
constexpr int kMaxPending = 4;

// How far a lies above b (0 when it does not), at most `most`; any two
// granule positions.
int64_t excess(int64_t a, int64_t b, int64_t most) {
  if (a <= b) return 0;
  const uint64_t d = uint64_t(a) - uint64_t(b);
  return d < uint64_t(most) ? int64_t(d) : most;
}

// The pages of one logical stream, read in order from a byte position, with
// the position of each.
class PageReader {
 public:
  PageReader(FILE* file, int serial, int64_t at) : file_(file), at_(at) {
    ogg_sync_init(&sync_);
    ogg_stream_init(&stream_, serial);
  }
  ~PageReader() {
    ogg_stream_clear(&stream_);
    ogg_sync_clear(&sync_);
  }
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;

  // The next page of the stream, handed to the stream, and where it starts;
  // false at the end of the file, when a read fails (failed()), and at a
  // page of any stream that begins a logical stream (chained()): every
  // stream of a group begins before the first data page, so such a page
  // starts the next link of a chain.
  bool next(ogg_page* page, int64_t* start) {
    for (;;) {
      const long r = ogg_sync_pageseek(&sync_, page);
      if (r < 0) {
        at_ -= r;  // bytes that are no page
      } else if (r > 0) {
        *start = at_;
        at_ += r;
        if (ogg_page_bos(page)) {
          chained_ = true;
          return false;
        }
        if (ogg_page_serialno(page) == stream_.serialno && ogg_stream_pagein(&stream_, page) == 0) return true;
      } else {
        char* buf = ogg_sync_buffer(&sync_, kChunk);
        const size_t n = buf ? std::fread(buf, 1, kChunk, file_) : 0;
        if (n == 0 || ogg_sync_wrote(&sync_, long(n)) != 0) {
          failed_ = !buf || std::ferror(file_);
          return false;
        }
      }
    }
  }
  // The next whole packet of the stream (holes are passed over).
  bool packet(ogg_packet* p) {
    for (;;) {
      const int r = ogg_stream_packetout(&stream_, p);
      if (r >= 0) return r > 0;
    }
  }
  bool failed() const { return failed_; }
  bool chained() const { return chained_; }

 private:
  FILE* file_;
  int64_t at_;
  bool failed_ = false, chained_ = false;
  ogg_sync_state sync_;
  ogg_stream_state stream_;
};

// What libvorbis keeps to count frames and cut them, from a start.
struct Count {
  int64_t frames = -1;  // counted from the start (libvorbis' sample count)
  bool placed = false;  // a granule position was met
  int64_t granule = 0;  // the position counted on from the last one met

  // The frames cut from a packet of `frames` frames with this granule
  // position (-1: none) and end-of-stream flag.
  int64_t add(int64_t packetFrames, int64_t position, bool end) {
    frames = frames < 0 ? 0 : frames + packetFrames;
    if (!placed) {
      if (position == -1) return 0;
      placed = true;
      granule = position;
      return excess(frames, position, packetFrames);
    }
    granule = int64_t(uint64_t(granule) + uint64_t(packetFrames));
    if (position == -1) return 0;
    const int64_t cut = end ? excess(granule, position, packetFrames) : 0;
    granule = position;
    return cut;
  }
};

// A page on its way to being a seek point.
struct Pending {
  int64_t offset;  // where the page starts
  int64_t frame;   // where decoding from it joins decoding in sequence
  Count count;     // decoding from it
};

// The audio packets of one page as the walk needs them.
struct PagePacket {
  long block;
  int64_t granule;
  bool end;
};

class Walk {
 public:
  Walk(sndOggWalk* out, int32_t maxPoints) : out_(out), maxPoints_(maxPoints) {}

  // A seek point, kept when it lies a stretch after the last one kept (any
  // while the stretch is 0).
  bool addPoint(int64_t offset, int64_t frame) {
    if (out_->count == maxPoints_) thin();
    if (stretch_ > 0 && frame - out_->points[out_->count - 1].frame < stretch_) return true;
    if (out_->count == capacity_) {
      const int32_t grown = capacity_ ? std::min(capacity_ * 2, maxPoints_) : std::min(64, maxPoints_);
      void* p = memHooks.realloc(out_->points, size_t(grown) * sizeof(sndOggSeekPoint));
      if (!p) return false;
      out_->points = static_cast<sndOggSeekPoint*>(p);
      capacity_ = grown;
    }
    out_->points[out_->count++] = {offset, frame};
    return true;
  }

  // One page's audio packets in order; `first`: the index of the first one
  // that starts on the page (-1: the page is no seek point).
  bool page(int64_t offset, const PagePacket* packets, int n, int first) {
    for (int i = 0; i < n; ++i) {
      const PagePacket& p = packets[i];
      if (p.block < 0) continue;
      const int64_t frames = lastBlock_ < 0 ? 0 : (lastBlock_ + p.block) >> 2;
      lastBlock_ = p.block;
      const int64_t cut = sequence_.add(frames, p.granule, p.end);
      frame_ += frames - cut;
      // Decoding from a page passed before: the packet's frames count there
      // too; at a granule position it joins or it does not.
      int kept = 0;
      for (int k = 0; k < pending_; ++k) {
        Pending& q = waiting_[k];
        const int64_t seekCut = q.count.add(frames, p.granule, p.end);
        if (p.granule == -1) {
          waiting_[kept++] = q;
        } else if (!p.end && seekCut == cut && !addPoint(q.offset, q.frame)) {
          return false;
        }
      }
      pending_ = kept;
      if (i == first) {
        // Decoding from this page starts with this packet.
        Pending q{offset, frame_, Count{}};
        q.count.add(0, p.granule, p.end);
        if (p.granule == -1) {
          if (pending_ < kMaxPending) waiting_[pending_++] = q;
        } else if (!p.end && !addPoint(offset, frame_)) {
          return false;
        }
      }
    }
    return true;
  }

  int64_t frames() const { return frame_; }

 private:
  // The table is full: a stretch that leaves at most half of it over the
  // frames it covers, and of the points kept so far, the first and each one
  // that lies a stretch after the last one kept. Every point kept is still a
  // seek point; a seek decodes at most about two stretches more than it did.
  void thin() {
    sndOggSeekPoint* p = out_->points;
    const int64_t span = p[out_->count - 1].frame - p[0].frame;
    stretch_ = std::max(stretch_, span / (maxPoints_ / 2) + 1);
    int32_t kept = 1;
    for (int32_t i = 1; i < out_->count; ++i) {
      if (p[i].frame - p[kept - 1].frame >= stretch_) p[kept++] = p[i];
    }
    out_->count = kept;
  }

  sndOggWalk* out_;
  const int32_t maxPoints_;
  int32_t capacity_ = 0;
  int64_t stretch_ = 0;  // frames from one kept point to the next at least
  Count sequence_;
  long lastBlock_ = -1;
  int64_t frame_ = 0;  // frames decoding in sequence has yielded so far
  Pending waiting_[kMaxPending];
  int pending_ = 0;
};

}  // namespace

bool sndOggWalkGranules(FILE* file, vorbis_info* vi, int serial, int64_t dataOffset, sndOggWalkLimits limits,
                        sndOggWalk* out) {
  *out = sndOggWalk{nullptr, 0, 0, false};
  Walk walk(out, std::max(limits.maxPoints, 4));
  if (std::fseek(file, long(dataOffset), SEEK_SET) != 0 || !walk.addPoint(dataOffset, 0)) return false;
  PageReader reader(file, serial, dataOffset);
  ogg_page page;
  ogg_packet packet;
  PagePacket packets[kMaxPacketsOnPage];
  int64_t start = 0;
  for (bool firstPage = true; reader.next(&page, &start); firstPage = false) {
    // Of the packets that end on the page, the one continued from the page
    // before, when it was kept, comes first; the others start on the page.
    int ends = 0;
    for (int i = 0; i < page.header[26]; ++i) ends += page.header[27 + i] < 255;
    const int starting = ends - (ogg_page_continued(&page) ? 1 : 0);
    int n = 0;
    while (n < kMaxPacketsOnPage && reader.packet(&packet)) {
      packets[n++] = {vorbis_packet_blocksize(vi, &packet), packet.granulepos, packet.e_o_s != 0};
    }
    // Decoding from the page starts with its first audio packet that starts
    // there; decoding passes over what is no audio packet.
    int first = firstPage || starting <= 0 || starting > n ? n : n - starting;
    while (first < n && packets[first].block < 0) ++first;
    if (!walk.page(start, packets, n, first < n ? first : -1)) return false;
    if (walk.frames() > limits.maxFrames) break;
  }
  out->frames = walk.frames();
  out->chained = reader.chained();
  return !reader.failed();
}
