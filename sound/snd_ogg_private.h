// What the Ogg Vorbis source (snd_ogg.cpp) learns at open from a walk of its
// stream's pages (snd_ogg_granules.cpp).
#pragma once

#include <vorbis/codec.h>

#include <cstdint>
#include <cstdio>

#include "sound/snd_source.h"

// The walk of a stream from the start of its audio data to the end of the
// file, packets' block sizes and granule positions only, no decoding.
struct sndOggWalk {
  // Pages from which vorbisfile's raw seek decodes in step with decoding in
  // sequence, in file order, each with the sample frame of decoding in
  // sequence where decoding from it joins in; the first is the start of the
  // audio data, frame 0. Every such page while they are few; past the most
  // the walk keeps, pages a stretch of frames apart, the stretch growing with
  // the stream. Allocated through memHooks; the caller frees it.
  sndOggSeekPoint* points;
  int32_t count;
  // The sample frames decoding in sequence yields, as the packets' block
  // sizes and granule positions make them; more than the walk's most when it
  // stopped there.
  int64_t frames;
  // The walk met a page that begins a logical stream, whatever its serial
  // number, and stopped there: another link of a chain (two files joined,
  // which may share a serial number), not part of this stream.
  bool chained;
};

// What a walk keeps and how far it goes.
struct sndOggWalkLimits {
  int32_t maxPoints;  // seek points at most (4 or more)
  int64_t maxFrames;  // the walk stops once it has counted more frames
};

// Walks the file from `dataOffset` (where vorbisfile found the audio data to
// start, after the header pages) to its end, or until it has counted more
// than limits.maxFrames, or to a page that begins a logical stream
// (out->chained); vi: the stream's header information; serial: its serial
// number. The file is left where the walk ended. False when a read fails or
// memory runs out (the points are freed by the caller all the same).
bool sndOggWalkGranules(FILE* file, vorbis_info* vi, int serial, int64_t dataOffset, sndOggWalkLimits limits,
                        sndOggWalk* out);
