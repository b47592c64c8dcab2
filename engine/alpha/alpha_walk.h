// The run walk every alpha image kernel shares, unscaled and scaled, over a
// per-pel policy. The walk stands on a run (counting its pels not yet
// passed) and on the positions in the alpha bytes and the colours
// (alphaRows::Row); alphaRows::pass(n) passes n pels, whole runs in one
// step each. Past the last run the pels read as transparent.
//
// A policy gives the destination's pel size (dstBytes), the colour size
// (colourBytes) and what happens to a destination pel under a visible
// source pel:
//   Opaque(dst, colour)              Translucent(dst, colour, alphaByte)
//   OpaqueSpan(dst, colours, n)      TranslucentSpan(dst, colours, alphas, n)
// (alphaKernel::Policy gives the spans as loops over the single pels.)
//
// Unscaled: the rectangle r is in source pels. Pass to its first pel, then
// per row draw span by span (a span ends where the row or the run ends;
// transparent spans only move the destination) and pass width - r.w pels
// to the next row (alphaRows::eachRow). UnscaledJoined hands the same rows
// to a vector kernel, which draws them row by row, each whole, over the
// same steps (alpha_rows.h).
//
// Scaled: r is in destination pels; destination pel (i, j) takes the source
// pel at row ((r.y + i) * stepY) >> 16 and column ((r.x + j) * stepX) >>
// 16, step = 65536.0 / scale truncated, without filtering. Positions are
// kept in 64 bits. The walk never moves backwards: a row that starts before
// the walk's position walks again from the first run. A column at or past
// the width reads on into the next row.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/alpha/alpha_coded.h"
#include "engine/alpha/alpha_rows.h"

namespace alphaWalk {

// The walk at the image's first pel (at the end when it has no runs), with
// a vector kernel's first guess: look for short runs.
inline alphaRows::Row First(const imgAlpha& image) {
  const imgAlphaRun* end = image.runs + (image.runs ? image.runCount : 0);
  return {image.runs, end, image.runs != end ? alphaCoded::length(*image.runs) : 0, image.colors, image.alphas,
          alphaRows::shortRuns};
}

// The kind of the pel the walk stands on, once alphaRows::pass has put it
// on a run with pels left or at the end.
inline int Kind(const alphaRows::Row& at) {
  return at.run == at.end ? imgAlphaTransparent : alphaCoded::kind(*at.run);
}

template <class Policy>
void Unscaled(const imgAlpha& source, imgCTy* destination, const rectCTy& r, const Policy& policy) {
  if (!source.runs || !destination->data) return;
  constexpr int colourBytes = Policy::colourBytes;
  alphaRows::Row first = First(source);
  alphaRows::pass<colourBytes>(first, int64_t(source.width) * r.y + r.x);
  uint8_t* const rows = destination->data;
  const int64_t rowBytes = int64_t(destination->pitch) * Policy::dstBytes;
  alphaRows::eachRow<colourBytes>(first, r.h, int64_t(source.width) - r.w, [&](alphaRows::Row& row, int i) {
    alphaRows::Row at = row;  // kept in registers: the stores through `d` may alias `row`
    uint8_t* d = rows + i * rowBytes;
    for (int rem = r.w; rem > 0;) {
      if (at.left == 0) {
        if (++at.run == at.end) break;
        at.left = alphaCoded::length(*at.run);
        continue;
      }
      const int count = uint32_t(rem) < at.left ? rem : int(at.left);
      switch (alphaCoded::kind(*at.run)) {
        case imgAlphaTranslucent:
          policy.TranslucentSpan(d, at.colour, at.alpha, count);
          at.alpha += count;
          at.colour += count * colourBytes;
          break;
        case imgAlphaOpaque:
          policy.OpaqueSpan(d, at.colour, count);
          at.colour += count * colourBytes;
          break;
        default:
          break;
      }
      d += count * Policy::dstBytes;
      at.left -= uint32_t(count);
      rem -= count;
    }
    row = at;
  });
}

// The unscaled walk for a vector kernel (alpha_rows.h): the pass to the
// first pel, then every row handed to `draw` at once; with Copy's view, no
// walk at all.
template <int ColourBytes, int DstBytes>
void UnscaledJoined(const imgAlpha& source, imgCTy* destination, const rectCTy& r, alphaRows::DrawFn draw, int K,
                    const alphaCopyView::View* view) {
  if (!source.runs || !destination->data || r.w <= 0 || r.h <= 0) return;
  const alphaRows::Source arrays{source.colors + int64_t(source.colorCount) * ColourBytes,
                                  source.alphas + source.alphaCount, K, view,
                                  view ? view->colours[DstBytes == 4] : nullptr, r.x, r.y};
  const int64_t pitch = int64_t(destination->pitch) * DstBytes, skip = int64_t(source.width) - r.w;
  if (view) {
    draw(alphaRows::Row{}, destination->data, r.w, r.h, pitch, skip, arrays);
    return;
  }
  alphaRows::Row at = First(source);
  alphaRows::pass<ColourBytes>(at, int64_t(source.width) * r.y + r.x);
  if (at.run == at.end) return;  // past the coded pels: transparent
  draw(at, destination->data, r.w, r.h, pitch, skip, arrays);
}

// 65536.0 / scale truncated, into *step; false for scales of 0 or below, not
// finite, or whose step leaves int32.
inline bool Step(float scale, int32_t* step) {
  if (!(scale > 0.0f) || !std::isfinite(scale)) return false;
  const double s = 65536.0 / double(scale);
  if (!(s < 2147483648.0)) return false;
  *step = int32_t(s);
  return true;
}

template <class Policy>
void Scaled(const imgAlpha& source, imgCTy* destination, const rectCTy& r, float scaleX, float scaleY,
            const Policy& policy) {
  int32_t stepX, stepY;
  if (!Step(scaleX, &stepX) || !Step(scaleY, &stepY)) return;
  if (r.h <= 0 || !source.runs || !destination->data) return;
  constexpr int colourBytes = Policy::colourBytes;
  alphaRows::Row at = First(source);
  int64_t index = 0;  // of the source pel the walk stands on
  int64_t rowAcc = int64_t(r.y) * stepY;
  uint8_t* row = destination->data;
  const int64_t rowBytes = int64_t(destination->pitch) * Policy::dstBytes;
  for (int i = 0; i < r.h; ++i, row += rowBytes, rowAcc += stepY) {
    const int64_t start = (rowAcc >> 16) * source.width;
    if (start < index) {
      at = First(source);
      alphaRows::pass<colourBytes>(at, start);
    } else {
      alphaRows::pass<colourBytes>(at, start - index);
    }
    index = start;
    uint8_t* d = row;
    int64_t colAcc = int64_t(r.x) * stepX, prev = 0;
    for (int j = 0; j < r.w; ++j, d += Policy::dstBytes, colAcc += stepX) {
      const int64_t col = colAcc >> 16;
      alphaRows::pass<colourBytes>(at, col - prev);
      index += col - prev;
      prev = col;
      const int kind = Kind(at);
      if (kind == imgAlphaTranslucent)
        policy.Translucent(d, at.colour, *at.alpha);
      else if (kind == imgAlphaOpaque)
        policy.Opaque(d, at.colour);
    }
  }
}

}  // namespace alphaWalk
