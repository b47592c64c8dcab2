// The rows the unscaled walk (alpha_walk.h) hands the vector kernel of a
// cell (alpha_vector.h): all the destination rows of a draw in one call,
// with the place the walk stands in the source's coded pels at the first,
// which the kernel moves on from row to row.
//
// Which cells have vector kernels, and at which level, is pick()'s answer;
// the tables live in alpha_vector_sse2.cpp, alpha_vector_avx2.cpp and
// alpha_vector_avx512.cpp, each compiled for its own instruction set.
#pragma once

#include <cstdint>

#include "engine/alpha/alpha_copy_view.h"
#include "engine/alpha/img_alpha.h"

namespace alphaRows {

// Where the walk stands in the source's coded pels.
struct Row {
  const imgAlphaRun* run;  // the current run (end: past the coded pels)
  const imgAlphaRun* end;
  uint32_t left;           // its pels not yet passed (0: used up)
  const uint8_t* colour;   // the colour of the next visible pel
  const uint8_t* alpha;    // the alpha byte of the next translucent pel
  uint8_t shortRuns;       // what short runs to look for: the kernel's guess, from the row before
};

// Row::shortRuns.
enum : uint8_t { noShortRuns, shortRuns, singlePelRuns };

// The steps of every walk over the runs, the portable code's (alpha_walk.h)
// and the vector kernels' alike. Internal linkage: each file that includes
// them compiles its own copy for its own instruction set, so that no
// vector level's copy serves the portable code on a processor without it.
namespace {

// Passes n pels (none for n <= 0) from where `at` stands, a run at a step:
// from a run with pels left, a used-up one or the end of the runs. `at` is
// then on the run of the next pel, with pels of it left, or at the end.
template <int ColourBytes>
inline void pass(Row& at, int64_t n) {
  while (at.run != at.end) {
    if (at.left == 0) {
      if (++at.run != at.end) at.left = *at.run >> 2;
      continue;
    }
    if (n <= 0) return;
    const uint32_t taken = n < at.left ? uint32_t(n) : at.left;
    const int kind = *at.run & 3;
    if (kind == imgAlphaTranslucent) at.alpha += taken;
    if (kind == imgAlphaTranslucent || kind == imgAlphaOpaque) at.colour += taken * ColourBytes;
    at.left -= taken;
    n -= taken;
  }
}

// The h rows of an unscaled draw, the first from where `at` stands: row i
// drawn by draw(at, i), which moves `at` past the pels it draws; `skip`
// pels passed between two rows. The rows past the end of the runs are
// transparent: none of them is drawn.
template <int ColourBytes, class DrawRow>
[[gnu::always_inline]] inline void eachRow(Row at, int h, int64_t skip, DrawRow&& draw) {
  for (int i = 0; i < h; ++i) {
    if (i) pass<ColourBytes>(at, skip);
    if (at.run == at.end) return;
    draw(at, i);
  }
}

}  // namespace

// What every row of a draw shares: where the source's arrays end (a kernel
// reads nothing past them) and the weight K of SrcAlphaK (0 to 255); for
// Copy, where the level draws from it (convertOf), the source's view, its
// colours for the destination's format and the first column and row of the
// draw: the kernel then draws from the view and does not look at `at`.
struct Source {
  const uint8_t* coloursEnd;
  const uint8_t* alphasEnd;
  int K;
  const alphaCopyView::View* view = nullptr;
  const uint8_t* colours = nullptr;
  int x = 0, y = 0;
};

// Draws h rows of w pels (w, h > 0), the first from d on, each `pitch`
// bytes after the one before; between two rows the source's pels pass by
// `skip` (its width less w). Past the end of the runs the pels are
// transparent.
using DrawFn = void (*)(Row at, uint8_t* d, int w, int h, int64_t pitch, int64_t skip, const Source& source);

// A level's kernels: draws[Op: Copy, SrcAlpha, Add, SrcAlphaK][Store:
// R8G8B8, X8R8G8B8][Dst: R5G6B5, X8R8G8B8], and the colours of Copy's view,
// converts[Store][Dst].
struct Kernels {
  DrawFn draws[4][2][2];
  alphaCopyView::ConvertFn converts[2][2];
};
extern const Kernels* const sse2Kernels;    // null where the build has no SSE2
extern const Kernels* const avx2Kernels;    // null where the build has no AVX2
extern const Kernels* const avx512Kernels;  // null where the build has no AVX-512

// The kernel of a cell at the vector level (img/VectorLevel.h),
// or null: portable level, or a cell without one.
DrawFn pick(int op, int store, int dst);

// The level's writer of the colours of Copy's view from storage `store`
// onto `dst`, as pick's indices; null at the portable level, which draws
// Copy from the runs.
alphaCopyView::ConvertFn convertOf(int store, int dst);

}  // namespace alphaRows
