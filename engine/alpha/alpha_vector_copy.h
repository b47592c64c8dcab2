// Copy's vector kernels where the unit has masked loads and stores
// (AVX-512): the stretches of visible pels copied in masked or aligned
// blocks, from the image's view of its stretches (alpha_copy_view.h), which
// walks no run, or where the image has no view (its stretches too short,
// or a rectangle reaching out of it) from the runs, as alpha_vector.h walks
// them. Elsewhere alpha_vector.h draws a stretch as a run of opaque pels.
//
// Copy draws a translucent pel as an opaque one and reads nothing of the
// destination: the visible runs that follow each other, whatever their
// kinds, are one stretch of colours to copy. A stretch shorter than a block
// is one masked block; a longer one goes in blocks of 32 bytes of
// destination (8 pels of X8R8G8B8, 16 of R5G6B5): one where it starts, the
// next ones on 32-byte boundaries, the last one ending with the stretch
// (copying a pel twice copies it once). Blocks on 32-byte boundaries never
// straddle two cache lines; on the processors measured (Zen 4) they copy
// faster than blocks of 64 bytes, but for long stretches of R8G8B8 storage
// (kLongStretch pels or more), whose colours take more work to widen: those
// go in the unit's own blocks of 16 pels.
//
// Included by alpha_vector.h, with its vector unit V (see there); internal
// linkage, as the vector units have.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "engine/alpha/alpha_rows.h"
#include "engine/alpha/alpha_vector_ops.h"

namespace alphaVector {
namespace {

template <class V>
constexpr bool kMasked = requires(const uint8_t* p) { V::loadFirst(p, 0); };

// The unit of Copy's blocks of 32 bytes of destination.
template <class V, class To>
using CopyUnit = std::conditional_t<To::bytes == 4, typename V::Half, V>;

constexpr int kLongStretch = 64;

// The count pels (at least a block) of a stretch at `to` from the colours
// at `colour`, in blocks of the unit C: the first where it starts, the next
// on the boundaries of C's blocks, the last where it ends.
template <class C, class From, class To>
[[gnu::always_inline]] inline void copyBlocks(uint8_t* to, int count, const uint8_t* colour) {
  using FromC = typename From::template Of<C>;
  using ToC = typename To::template Of<C>;
  constexpr int L = kLanes<C>;
  auto block = [&](int i) {
    ToC::store(to + i * To::bytes, ToC::copy(FromC::load(colour + i * From::bytes), C::zero()));
  };
  block(0);
  for (int i = L - int(uintptr_t(to) / To::bytes % L); i < count - L; i += L) block(i);
  block(count - L);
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

// The h rows of w pels of Copy from the view, the first from d on, each
// `pitch` bytes after the one before: a row's stretches cut to the draw's
// columns, each copied, the colours of pels outside the columns passed by.
template <class V, class From, class To>
void copyRows(uint8_t* d, int w, int h, int64_t pitch, const alphaRows::Source& source) {
  const alphaCopyView::View& view = *source.view;
  const uint32_t left = uint32_t(source.x), right = left + uint32_t(w);
  for (int y = source.y; y < source.y + h && y < view.height; ++y, d += pitch) {
    const alphaCopyView::Stretch* stretch = view.stretches + view.rows[y].first;
    const alphaCopyView::Stretch* const end = view.stretches + view.rows[y + 1].first;
    const uint8_t* colour = source.colours + view.rows[y].colour * From::bytes;
    for (; stretch != end; colour += int64_t(stretch->count) * From::bytes, ++stretch) {
      const uint32_t from = std::max(stretch->start, left), to = std::min(stretch->start + stretch->count, right);
      if (from < to)
        copyStretch<V, From, To>(d + int64_t(from - left) * To::bytes, int(to - from),
                                 colour + int64_t(from - stretch->start) * From::bytes);
    }
  }
}

}  // namespace
}  // namespace alphaVector
