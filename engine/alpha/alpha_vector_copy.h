// Copy's vector kernels: from the image's view (alpha_copy_view.h) at every
// level, and where the image has no view (its stretches too short, or a
// rectangle reaching out of it) from the runs, as alpha_vector.h walks
// them, in masked or aligned blocks where the unit has masked loads and
// stores (AVX-512).
//
// Copy draws a translucent pel as an opaque one and reads nothing of the
// destination: the visible runs that follow each other, whatever their
// kinds, are one stretch of colours to copy.
//
// From the view onto R5G6B5, a stretch is the bytes of its colours' words,
// copied as they lie, in blocks of 32 bytes (16 on SSE2; copying a byte
// twice copies it once): those of 1 to 8
// blocks in 1, 2 or 4 blocks from each end, all loaded before the first
// store, without a loop whose end is hard to foresee; longer ones one block
// where the stretch starts, the next ones on the destination's 32-byte
// boundaries, the last one ending with the stretch; those shorter than a
// block in one masked block (AVX-512), or where the row has room for it, one
// block of the destination's bytes written back but the stretch's, else two
// blocks of the largest power of two that fits, one from each end. Onto
// X8R8G8B8 the view's three bytes a colour are widened to four, in blocks
// of 32 bytes of destination placed as the runs' below (widenStretch): the
// copy reads a quarter fewer bytes than the pels it writes.
//
// From the runs, a stretch shorter than a block is one masked block; a
// longer one goes in blocks of 32 bytes of destination (8 pels of X8R8G8B8,
// 16 of R5G6B5) as above. Blocks on 32-byte boundaries never straddle two
// cache lines; on the processors measured (Zen 4) they copy faster than
// blocks of 64 bytes, but for long stretches of R8G8B8 storage (kLongStretch
// pels or more), whose colours take more work to widen: those go in the
// unit's own blocks of 16 pels. Elsewhere alpha_vector.h draws a stretch
// from the runs as a run of opaque pels.
//
// Included by alpha_vector.h, with its vector unit V (see there); internal
// linkage, as the vector units have.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/alpha/alpha_rows.h"
#include "engine/alpha/alpha_vector_ops.h"
#include "img/VectorUnits.h"

namespace alphaVector {
namespace {

template <class V>
constexpr bool kMasked = requires(const uint8_t* p) { V::loadFirst(p, 0); };

// The unit of Copy's blocks of 32 bytes of destination.
template <class V, class To>
using CopyUnit = std::conditional_t<To::bytes == 4, typename V::Half, V>;

constexpr int kLongStretch = 64;

// The blocks of L pels of PelBytes each over a stretch of count pels (L or
// more) at `to`, block(i) drawing the one from pel i on: the first where
// the stretch starts, the next on the destination's boundaries of L pels,
// the last where it ends (copying a pel twice copies it once).
template <int L, int PelBytes, class Block>
[[gnu::always_inline]] inline void eachBlock(const uint8_t* to, int count, Block block) {
  block(0);
  for (int i = L - int(uintptr_t(to) / PelBytes % L); i < count - L; i += L) block(i);
  block(count - L);
}

// The count pels (at least a block) of a stretch at `to` from the colours
// at `colour`, in blocks of the unit C (eachBlock).
template <class C, class From, class To>
[[gnu::always_inline]] inline void copyBlocks(uint8_t* to, int count, const uint8_t* colour) {
  using FromC = typename From::template Of<C>;
  using ToC = typename To::template Of<C>;
  eachBlock<kLanes<C>, To::bytes>(to, count, [&](int i) {
    ToC::store(to + i * To::bytes, ToC::copy(FromC::load(colour + i * From::bytes), C::zero()));
  });
}

// A stretch of count pels at `to` from the colours at `colour`.
template <class V, class From, class To>
[[gnu::always_inline]] inline void copyStretch(uint8_t* to, int count, const uint8_t* colour) {
  static_assert(kMasked<V>);
  if (count < kLanes<V>) {
    To::storeFirst(to, To::copy(From::loadFirst(colour, count), V::zero()), count);
    return;
  }
  if (From::bytes == 3 && count >= kLongStretch)
    copyBlocks<V, From, To>(to, count, colour);
  else
    copyBlocks<CopyUnit<V, To>, From, To>(to, count, colour);
}

// The unit of the view's blocks of 32 bytes (16 on SSE2).
template <class V>
using ViewUnit = std::conditional_t<(V::bytes > 32), typename V::Half, V>;

// Two copies of N bytes, the first n (N to 2N) bytes from s to d.
template <int N>
[[gnu::always_inline]] inline void copyEnds(uint8_t* d, const uint8_t* s, uint32_t n) {
  uint8_t head[N], tail[N];
  std::memcpy(head, s, N);
  std::memcpy(tail, s + n - N, N);
  std::memcpy(d, head, N);
  std::memcpy(d + n - N, tail, N);
}

// The first n bytes (N to 2N blocks of the unit C) from s to d: N blocks
// from the start, N ending with the n bytes, all loaded before any store.
template <class C, int N>
[[gnu::always_inline]] inline void copyFromEnds(uint8_t* d, const uint8_t* s, uint32_t n) {
  constexpr uint32_t B = C::bytes;
  typename C::T head[N], tail[N];
  for (int i = 0; i < N; ++i) {
    head[i] = C::load(s + i * B);
    tail[i] = C::load(s + n - (N - i) * B);
  }
  for (int i = 0; i < N; ++i) {
    C::store(d + i * B, head[i]);
    C::store(d + n - (N - i) * B, tail[i]);
  }
}

// 32 bytes 0xFF, then 32 bytes 0: from kFirstBytes + 32 - n on, the mask
// of the first n bytes (0 to 32) of a block.
alignas(64) constexpr uint8_t kFirstBytes[64] = {
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

// n bytes (1 or more) from s to d, neither overlapping the other; `room`
// bytes of the row lie from d on (n or more), and the view's colours have
// alphaCopyView::kPadding bytes after their last. Shorter than a block and
// with a block's room: one block of the destination's bytes, the first n
// taken from s (the others written back as they were).
template <class V>
[[gnu::always_inline]] inline void copyBytes(uint8_t* d, const uint8_t* s, uint32_t n, int64_t room) {
  using C = ViewUnit<V>;
  constexpr uint32_t B = C::bytes;
  static_assert(B <= 32 && B <= alphaCopyView::kPadding);
  if (n >= B && n <= 8 * B) {
    // Up to eight blocks, as many from each end: all loaded, then stored.
    if (n <= 2 * B) {
      copyFromEnds<C, 1>(d, s, n);
    } else if (n <= 4 * B) {
      copyFromEnds<C, 2>(d, s, n);
    } else {
      copyFromEnds<C, 4>(d, s, n);
    }
  } else if (n >= B) {
    C::store(d, C::load(s));
    uint32_t i = B - uint32_t(uintptr_t(d) % B);
    for (; i + B < n - B; i += 2 * B) {
      const auto a = C::load(s + i), b = C::load(s + i + B);
      C::store(d + i, a);
      C::store(d + i + B, b);
    }
    if (i < n - B) C::store(d + i, C::load(s + i));
    C::store(d + n - B, C::load(s + n - B));
  } else if constexpr (kMasked<V>) {
    V::storeFirst(d, V::loadFirst(s, int(n)), int(n));
  } else if (room >= B) {
    C::store(d, select<C>(C::load(kFirstBytes + 32 - n), C::load(s), C::load(d)));
  } else {
    if (B > 16 && n >= 16) copyEnds<16>(d, s, n);
    else if (n >= 8) copyEnds<8>(d, s, n);
    else if (n >= 4) copyEnds<4>(d, s, n);
    else if (n >= 2) copyEnds<2>(d, s, n);
    else *d = *s;
  }
}

// Eight of the view's three-byte colours from p, widened to X8R8G8B8 pels
// (the fourth byte 255) in one load: that of the 32 bytes from p - 4, whose
// first half holds the first four colours in its bytes 4-15 and whose
// second half the next four in its bytes 0-11. And the first n (0 to 7)
// of eight pels stored. For the 32-byte unit C of the files compiled for
// AVX2 and for AVX-512 (whose masked stores the second takes).
template <class C>
typename C::T widenEight(const uint8_t* p);
template <class C>
void storeFirstEight(uint8_t* p, typename C::T pels, int n);

#if defined(__AVX2__)
template <class C>
[[gnu::always_inline]] inline typename C::T widenEight(const uint8_t* p) {
  const __m256i spread = _mm256_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1,  //
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  return _mm256_or_si256(_mm256_shuffle_epi8(C::load(p - 4), spread), _mm256_set1_epi32(int(0xFF000000u)));
}
#endif
#if defined(__AVX512VL__)
template <class C>
[[gnu::always_inline]] inline void storeFirstEight(uint8_t* p, typename C::T pels, int n) {
  _mm256_mask_storeu_epi32(p, __mmask8((1u << n) - 1), pels);
}
#endif

// A stretch of count pels (1 or more) onto X8R8G8B8 at `to` from the view's
// three-byte colours at `colour`, `room` pels of the row from `to` on: in
// blocks of 32 bytes of destination (16 on SSE2) placed by eachBlock, of
// eight pels each widened in one load with 32-byte units (widenEight);
// fewer pels than a block in one masked block (AVX-512), or where the row
// has room, one block of which the pels past the stretch are written back
// as they were, else pel by pel. A block reads no more than 4 bytes before
// the stretch's colours (alphaCopyView::kLead) and kPadding after them.
template <class V>
[[gnu::always_inline]] inline void widenStretch(uint8_t* to, int count, const uint8_t* colour, int64_t room) {
  using C = ViewUnit<V>;
  constexpr int L = C::bytes / 4;
  static_assert(L * 3 + 4 <= alphaCopyView::kPadding && alphaCopyView::kLead >= 4);
  auto store = [&](int i, auto pels) { C::store(to + 4 * i, pels); };
  auto widen = [&](int i) {
    if constexpr (C::bytes == 32)
      return widenEight<C>(colour + 3 * i);
    else
      return ToX8<C>::copy(FromR8<C>::load(colour + 3 * i), C::zero());
  };
  if (count >= L) {
    eachBlock<L, 4>(to, count, [&](int i) { store(i, widen(i)); });
  } else if constexpr (kMasked<V>) {
    storeFirstEight<C>(to, widen(0), count);
  } else if (room >= L) {
    store(0, select<C>(C::load(kFirstBytes + 32 - count * 4), widen(0), C::load(to)));
  } else {
    for (int i = 0; i < count; ++i) {
      const uint32_t pel = uint32_t(colour[3 * i]) | uint32_t(colour[3 * i + 1]) << 8 |
                           uint32_t(colour[3 * i + 2]) << 16 | 0xFF000000u;
      std::memcpy(to + 4 * i, &pel, 4);
    }
  }
}

// The h rows of w pels of Copy from the view onto To, the first from d on,
// each `pitch` bytes after the one before: a row's stretches cut to the
// draw's columns, their colours copied (onto R5G6B5) or widened (onto
// X8R8G8B8), those of pels outside the columns passed by.
template <class V, class To>
void copyRows(uint8_t* d, int w, int h, int64_t pitch, const alphaRows::Source& source) {
  constexpr int64_t Bytes = alphaCopyView::kColourBytes[To::bytes == 4];
  const alphaCopyView::View& view = *source.view;
  const uint32_t left = uint32_t(source.x), right = left + uint32_t(w);
  for (int y = source.y; y < source.y + h && y < view.height; ++y, d += pitch) {
    const alphaCopyView::Stretch* stretch = view.stretches + view.rows[y].first;
    const alphaCopyView::Stretch* const end = view.stretches + view.rows[y + 1].first;
    const uint8_t* colour = source.colours + view.rows[y].colour * Bytes;
    for (; stretch != end; colour += int64_t(stretch->count) * Bytes, ++stretch) {
      const uint32_t from = std::max(stretch->start, left), to = std::min(stretch->start + stretch->count, right);
      if (from >= to) continue;
      uint8_t* const at = d + int64_t(from - left) * To::bytes;
      const uint8_t* const first = colour + int64_t(from - stretch->start) * Bytes;
      if constexpr (To::bytes == 2)
        copyBytes<V>(at, first, (to - from) * 2, int64_t(right - from) * 2);
      else
        widenStretch<V>(at, int(to - from), first, int64_t(right - from));
    }
  }
}

// Copy's colours for the view (alphaCopyView::ConvertFn): count colours
// from `from` to `to` in the view's form. Onto R5G6B5 the words Copy writes,
// in whole blocks, the last pels on copies; onto X8R8G8B8 the three bytes
// of each colour, as R8G8B8 storage holds them.
template <class V, class From, class To>
void convertColours(const uint8_t* from, uint8_t* to, int64_t count) {
  if constexpr (To::bytes == 4) {
    if constexpr (From::bytes == 3) {
      std::memcpy(to, from, size_t(count) * 3);
    } else {
      // Four bytes a colour, the fourth written over by the next (or into
      // the padding).
      for (int64_t i = 0; i < count; ++i) std::memcpy(to + 3 * i, from + 4 * i, 4);
    }
    return;
  }
  constexpr int L = kLanes<V>;
  int64_t i = 0;
  for (; i + L <= count; i += L)
    To::store(to + i * To::bytes, To::copy(From::load(from + i * From::bytes), V::zero()));
  if (i < count) {
    uint8_t colours[L * From::bytes] = {}, pels[L * To::bytes];
    std::memcpy(colours, from + i * From::bytes, size_t(count - i) * From::bytes);
    To::store(pels, To::copy(From::load(colours), V::zero()));
    std::memcpy(to + i * To::bytes, pels, size_t(count - i) * To::bytes);
  }
}

}  // namespace
}  // namespace alphaVector
