// The vector kernels of the alpha image's most drawn cells: straight
// storage of 8-bit colours (R8G8B8, X8R8G8B8) onto R5G6B5 (the game's
// screen) and X8R8G8B8, with each of the four operations, unscaled. They
// draw the rows the walk hands them (alpha_rows.h) and compute exactly what
// the cells' per-pel operations compute (alpha_vector_ops.h; the tests
// force each level and compare).
//
// A block is L pels, one 32-bit lane each (L = 16 on AVX-512, 8 on AVX2, 4
// on SSE2). The rows of a draw are drawn one after the other in one call
// (drawRows), each as the row before suggests. A row goes run by run:
//   - a run is drawn in whole blocks, its last pels in one more block (of
//     half the lanes where they fit) whose other lanes stay as they were;
//     where drawing a pel twice draws it once (copies) the last block ends
//     with the run instead. For Copy and Add, which draw translucent pels
//     as opaque ones, visible runs that follow each other are drawn as one;
//   - but a stretch of short runs is staged: their pels' kinds written out,
//     then drawn a block at a time as a per-pel compositor draws (see
//     "Stretches of short runs");
//   - and Copy draws from the image's view of its stretches where it has
//     one, walking no run, and on AVX-512 copies the stretches of the runs
//     in masked or aligned blocks (alpha_vector_copy.h).
// A block reaches past its run or stretch into the rest of the row (those
// lanes are written back as they were); at the end of the row, or of the
// source's colours or alpha bytes, it works on copies of what is left.
//
// Included by the file of each level with its vector unit V, which adds to
// img/VectorUnits.h's:
//   words(p), storeWords(p, v)  L 16-bit words, one a lane, and back
//   widen8(p)                   L bytes, one a lane
//   colours3(p)                 L 3-byte colours, one a lane
//   kinds(p)                    L bytes sign-extended, one a lane
//   signs(v)                    bit i: the top bit of lane i
//   expand(v, bits)             lane i takes lane popcount(bits below i)
//   expandAlphas(p, bits, lanes)
//                               the alpha bytes from p spread to the lanes of
//                               bits (as expand), in both 16-bit halves of
//                               each, 0 outside the lanes (their mask)
//   Half                        the unit of L / 2 lanes, or void
// and where the unit has masked loads and stores (AVX-512):
//   loadFirst(p, n)             the first n bytes from p, the rest 0
//   storeFirst(p, v, n)         the first n bytes of v to p
//   storeWordsFirst(p, v, n)    the first n of storeWords's words
//   colours3Of(v)               colours3 of the bytes of v
// Everything here has internal linkage, as the vector units have.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/alpha/alpha_rows.h"
#include "engine/alpha/alpha_vector_copy.h"
#include "engine/alpha/alpha_vector_ops.h"
#include "img/VectorUnits.h"

namespace alphaVector {
namespace {

// Lane i all ones where bit i of `bits` is set.
template <class V>
typename V::T laneMask(uint32_t bits) {
  alignas(64) static constexpr uint32_t each[16] = {1,   2,    4,    8,    16,   32,    64,    128,
                                                    256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
  const auto bit = V::load(reinterpret_cast<const uint8_t*>(each));
  return V::cmpeq32(V::and_(V::set32(bits), bit), bit);
}

// --- Blocks ------------------------------------------------------------------------

// A block of L pels of one kind at d, its colours and alpha bytes as they
// lie; its `visible` lanes are written, the rest stay as they were.
template <class V, class From, class To, class Op, Kind kind>
[[gnu::always_inline]] inline void drawBlock(uint8_t* d, const uint8_t* colours, const uint8_t* alphas,
                                             uint32_t visible, int K) {
  static_assert(kind != mixedBlock);
  constexpr uint32_t all = (1u << kLanes<V>) - 1;
  Block<V> b;
  b.old = To::load(d);
  b.s = From::load(colours);
  b.a = b.visible = b.translucent = V::zero();
  if constexpr (Op::alphas && kind == translucentBlock) b.a = V::widen8(alphas);
  auto out = Op::template apply<V, To, kind>(b, K);
  if (visible != all) out = select<V>(laneMask<V>(visible), out, b.old);
  To::store(d, out);
}

// p, or a zero-padded copy of the bytes from p to end when N bytes from p
// reach past it.
template <int N>
const uint8_t* within(const uint8_t* p, const uint8_t* end, uint8_t (&copy)[N]) {
  if (end - p >= N) return p;
  std::memset(copy, 0, N);
  if (end > p) std::memcpy(copy, p, size_t(end - p));
  return copy;
}

// A block with `room` pels left in the row (fewer than L), or whose colours
// or alpha bytes reach past the source's: drawn on copies.
template <class V, class From, class To, class Op, Kind kind>
[[gnu::noinline]] void drawCopied(uint8_t* to, int room, const uint8_t* colour, const uint8_t* alpha,
                                  uint32_t visible, const alphaRows::Source& source) {
  constexpr int L = kLanes<V>;
  uint8_t pels[L * To::bytes] = {}, colours[L * From::bytes], alphas[L];
  const int pelCount = room < L ? room : L;
  std::memcpy(pels, to, size_t(pelCount) * To::bytes);
  drawBlock<V, From, To, Op, kind>(pels, within(colour, source.coloursEnd, colours),
                                   within(alpha, source.alphasEnd, alphas), visible, source.K);
  std::memcpy(to, pels, size_t(pelCount) * To::bytes);
}

// A block at `to` with `room` pels left in the row, on the source's arrays
// where everything it reads lies inside them.
template <class V, class From, class To, class Op, Kind kind>
[[gnu::always_inline]] inline void drawBlockIn(uint8_t* to, int room, const uint8_t* colour, const uint8_t* alpha,
                                               uint32_t visible, const alphaRows::Source& source) {
  constexpr int L = kLanes<V>;
  if (room >= L && source.coloursEnd - colour >= L * From::bytes &&
      (kind != translucentBlock || source.alphasEnd - alpha >= L))
    drawBlock<V, From, To, Op, kind>(to, colour, alpha, visible, source.K);
  else
    drawCopied<V, From, To, Op, kind>(to, room, colour, alpha, visible, source);
}

// --- Runs -------------------------------------------------------------------------

// The count pels of a run of one kind at `to`, `room` pels left in the row
// from `to` on: whole blocks, then one block for the last pels.
template <class V, class From, class To, class Op, Kind kind>
[[gnu::always_inline]] inline void drawSpan(uint8_t* to, int count, int room, const uint8_t* colour,
                                            const uint8_t* alpha, const alphaRows::Source& source) {
  constexpr int L = kLanes<V>;
  constexpr uint32_t all = (1u << L) - 1;
  constexpr bool translucent = kind == translucentBlock;
  if constexpr (Op::template copies<kind>) {
    // Drawing a pel twice draws it once: the last block ends with the run.
    if (count >= L) {
      const int last = count - L;
      for (int i = 0; i < last; i += L)
        drawBlock<V, From, To, Op, kind>(to + i * To::bytes, colour + i * From::bytes, alpha + (translucent ? i : 0),
                                         all, source.K);
      drawBlock<V, From, To, Op, kind>(to + last * To::bytes, colour + last * From::bytes,
                                       alpha + (translucent ? last : 0), all, source.K);
      return;
    }
  }
  uint8_t* const end = to + (count - count % L) * To::bytes;
  for (; to != end; to += L * To::bytes, colour += L * From::bytes, alpha += translucent ? L : 0)
    drawBlock<V, From, To, Op, kind>(to, colour, alpha, all, source.K);
  if (const int rest = count % L) {
    const uint32_t lanes = (1u << rest) - 1;
    room -= count - rest;
    using H = typename V::Half;  // blocks of half as many pels, or void
    if constexpr (!std::is_void_v<H>) {
      if (rest <= kLanes<H>) {
        using FromH = typename From::template Of<H>;
        using ToH = typename To::template Of<H>;
        drawBlockIn<H, FromH, ToH, Op, kind>(to, room, colour, alpha, lanes, source);
        return;
      }
    }
    drawBlockIn<V, From, To, Op, kind>(to, room, colour, alpha, lanes, source);
  }
}

// --- Stretches of short runs ------------------------------------------------------
//
// Where a run and the two after it hold kDenseRuns pels or fewer together,
// or, for the operations that weigh by kind (SrcAlpha, SrcAlphaK), a run
// and the three after it are each shorter than kShortRun, they and the runs
// after them shorter than kShortRun are staged: each run
// writes its pels' kinds into a row of bytes, one a pel (bit 7 opaque, bit 6
// translucent), in one store whatever its kind (the kinds follow each other
// unforeseeably). The bytes are then drawn a block at a time, as a per-pel
// compositor draws: a block of transparent pels is skipped, the others take
// the block's colours and alpha bytes spread out to their visible and
// translucent pels (V::expand, V::expandAlphas) and weigh every lane at once
// (alpha_vector_ops.h).
//
// A row looks for such stretches only where the row before's runs were
// under kShortRow pels long on average (the first row always): among long
// runs the test costs more than it finds. For the operations that weigh by
// kind, also where under one run in kFewLong of the row before was
// kShortRun pels or longer: four runs under kShortRun stage rows of runs
// of every length up to it, whose kinds and lengths no branch foresees.
// The rows of sprites, whose shapes' runs and gaps are long, draw faster
// as spans.

// Runs shorter than this go on a stage.
constexpr int kShortRun = 32;
// A run and the two after it holding this many pels or fewer start a stage.
constexpr int kDenseRuns = 12;
// Rows whose runs are shorter than this on average look for stretches in
// the row after.
constexpr int kShortRow = 8;
// Rows with under one run in this many of kShortRun pels or more look for
// stretches in the row after (SrcAlpha, SrcAlphaK).
constexpr int kFewLong = 8;
// Pels staged at most at once.
constexpr int kStaged = 256;

// The kind bytes of a stage: kStaged pels, the last run's overhang past them
// and the closing transparent pels a block loads.
struct Stage {
  alignas(16) uint8_t kinds[kStaged + kShortRun + 16];
};

// The kind bytes of translucent and opaque pels (transparent: 0).
constexpr uint8_t kTranslucentByte = 0x40, kOpaqueByte = 0x80;

// The kind bytes of N pels of each kind.
template <int N>
struct KindBytes {
  alignas(16) uint8_t of[4][N];
  constexpr KindBytes() : of{} {
    for (int i = 0; i < N; ++i) {
      of[imgAlphaTranslucent][i] = kTranslucentByte;
      of[imgAlphaOpaque][i] = kOpaqueByte;
    }
  }
};

// Where the eight runs from `run` on are one pel each, their kind bytes at
// `to` (16 bytes written) and true.
[[gnu::always_inline]] inline bool eightSingles(const imgAlphaRun* run, uint8_t* to) {
  using U = talvo::g::simd::V128;
  const U::T codes = U::load(reinterpret_cast<const uint8_t*>(run));
  if (U::movemask8(U::cmpeq16(U::and_(codes, U::set16(~3)), U::set16(1 << 2))) != 0xFFFF) return false;
  const U::T translucent = U::cmpeq16(codes, U::set16(1 << 2 | imgAlphaTranslucent));
  const U::T opaque = U::cmpeq16(codes, U::set16(1 << 2 | imgAlphaOpaque));
  const U::T kinds = U::or_(U::and_(translucent, U::set16(kTranslucentByte)), U::and_(opaque, U::set16(kOpaqueByte)));
  U::store(to, U::packus16(kinds, U::zero()));
  return true;
}

// Stages the runs from `at` on (whose first has fewer than kShortRun pels
// left for it) up to `limit` pels (1 to kStaged); stops before a run of
// kShortRun or more pels, at the limit or at the end of the runs. Returns
// the pels staged; `at` moves past them, its colour and alpha positions
// left where they were. Singles: runs of one pel are looked for eight at a
// time.
template <bool Singles>
[[gnu::always_inline]] inline int stageKinds(alphaRows::Row& at, Stage& stage, int limit) {
  // By kind: 0 transparent, 1 translucent, 2 opaque, 3 (never coded) transparent.
  static constexpr KindBytes<kShortRun> bytes;
  const imgAlphaRun* run = at.run;
  uint32_t code = *run;
  // The pels of the current run to stage, and those it keeps.
  uint32_t take = at.left < uint32_t(limit) ? at.left : uint32_t(limit), left = at.left - take;
  uint8_t* to = stage.kinds;
  uint8_t* const stop = stage.kinds + limit;
  for (;;) {
    std::memcpy(to, bytes.of[code & 3], kShortRun);
    to += take;
    if (to >= stop) {
      // The last run staged reaches past the limit: what lies past it stays.
      left += uint32_t(to - stop);
      to = stop;
      break;
    }
    if (++run == at.end) break;
    if constexpr (Singles) {
      while (at.end - run >= 8 && stop - to >= 8 && eightSingles(run, to)) {
        to += 8;
        run += 8;
      }
      if (run == at.end) break;
    }
    code = *run;
    if (code >= uint32_t(kShortRun) << 2) {
      left = code >> 2;
      break;
    }
    take = code >> 2;
  }
  std::memset(to, 0, 16);
  const int n = int(to - stage.kinds);
  at.run = run;
  at.left = left;
  return n;
}

// The L kind bytes from p on, the rest of the vector 0.
template <int L>
[[gnu::always_inline]] inline __m128i kindBytes(const uint8_t* p) {
  if constexpr (L == 16) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  } else if constexpr (L == 8) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  } else {
    int32_t four;
    std::memcpy(&four, p, 4);
    return _mm_cvtsi32_si128(four);
  }
}

// The colours and alpha bytes of a block of mixed kinds spread to its
// `visible` and `translucent` pels (bits, as b's lanes); they move past
// them.
template <class V, class From, class Op, bool Checked>
[[gnu::always_inline]] inline void spreadBlock(Block<V>& b, uint32_t visible, uint32_t translucent,
                                               const uint8_t*& colour, const uint8_t*& alpha,
                                               const alphaRows::Source& source) {
  constexpr int L = kLanes<V>;
  uint8_t colours[L * From::bytes], alphas[L];
  b.s = V::expand(From::load(Checked ? within(colour, source.coloursEnd, colours) : colour), visible);
  if constexpr (Op::alphas)
    b.a = V::expandAlphas(Checked ? within(alpha, source.alphasEnd, alphas) : alpha, translucent, b.translucent);
  colour += __builtin_popcount(visible) * From::bytes;
  alpha += __builtin_popcount(translucent);
}

// The block of staged pels from i on into b (but its destination pels);
// false for a block of transparent pels. The colours and alpha bytes move
// past its visible and translucent pels.
template <class V, class From, class Op, bool Checked>
[[gnu::always_inline]] inline bool kindBlock(const Stage& stage, int i, Block<V>& b, const uint8_t*& colour,
                                             const uint8_t*& alpha, const alphaRows::Source& source) {
  using U = talvo::g::simd::V128;
  constexpr int L = kLanes<V>;
  const U::T kinds = kindBytes<L>(stage.kinds + i);
  const uint32_t opaque = U::movemask8(kinds), translucent = U::movemask8(U::slli16<1>(kinds));
  const uint32_t visible = opaque | translucent;
  if (!visible) return false;
  const auto lanes = V::kinds(stage.kinds + i);
  // Bit 7 of the kind byte (the lane's bit 31 once sign-extended) marks the
  // opaque lanes, bit 6 the translucent ones: each moved to bit 31, spread.
  b.opaque = V::template srai32<31>(lanes);
  b.translucent = V::template srai32<31>(V::template slli32<25>(lanes));
  b.visible = V::or_(b.opaque, b.translucent);
  spreadBlock<V, From, Op, Checked>(b, visible, translucent, colour, alpha, source);
  return true;
}

// Runs of one pel drawn L at a time straight from their codes, from the run
// `at` stands on (a run of one pel, not yet passed) on, while the next L
// runs are one pel each, the block lies inside the row (`room` pels from
// `to` on) and what it reads inside the source's arrays: each block as a
// staged one, without the stage. Returns the pels drawn; `at` moves past
// them.
template <class V, class From, class To, class Op>
[[gnu::always_inline]] inline int drawSingles(alphaRows::Row& at, uint8_t* to, int room,
                                              const alphaRows::Source& source) {
  constexpr int L = kLanes<V>;
  constexpr uint32_t all = (1u << L) - 1;
  // Kept in registers: the stores through `to` may alias `at` and `source`.
  const imgAlphaRun* run = at.run;
  const imgAlphaRun* const end = at.end;
  const uint8_t* colour = at.colour;
  const uint8_t* alpha = at.alpha;
  const uint8_t* const coloursEnd = source.coloursEnd;
  const uint8_t* const alphasEnd = source.alphasEnd;
  const int K = source.K;
  int n = 0;
  for (; room - n >= L && end - run >= L && coloursEnd - colour >= L * From::bytes && alphasEnd - alpha >= L;
       n += L, run += L) {
    // The codes of runs of one pel: 1 << 2 | kind.
    const auto codes = V::words(reinterpret_cast<const uint8_t*>(run));
    if (V::signs(V::cmpeq32(V::and_(codes, V::set32(~3u)), V::set32(1 << 2))) != all) break;
    Block<V> b;
    uint8_t* const d = to + n * To::bytes;
    b.old = To::load(d);
    b.translucent = V::cmpeq32(codes, V::set32(1 << 2 | imgAlphaTranslucent));
    b.opaque = V::cmpeq32(codes, V::set32(1 << 2 | imgAlphaOpaque));
    b.visible = V::or_(b.opaque, b.translucent);
    const uint32_t visible = V::signs(b.visible);
    if (!visible) continue;
    spreadBlock<V, From, Op, false>(b, visible, V::signs(b.translucent), colour, alpha, source);
    To::store(d, Op::template apply<V, To, mixedBlock>(b, K));
  }
  if (n) {
    at.run = run - 1;  // used up
    at.left = 0;
    at.colour = colour;
    at.alpha = alpha;
  }
  return n;
}

// The unit drawSingles draws with: V, but for X8R8G8B8 colours onto
// X8R8G8B8 on AVX-512 the unit of half its lanes. (Measured on SrcAlpha
// of one-pel runs: there the blocks of 16 took 1.5 to 2 times as long as
// the blocks of 8, the time gathering after the colours' loads, for no
// cause found; from R8G8B8 or onto R5G6B5 they took a third less.)
template <class V, class From, class To>
using SinglesUnit = std::conditional_t<kLanes<V> == 16 && From::bytes == 4 && To::bytes == 4, typename V::Half, V>;

// The n staged pels at `to`, `room` pels left in the row from `to` on, from
// the colours and alpha bytes at `at`, which move past them. Checked: a
// block may read past the source's arrays (it then works on copies).
template <class V, class From, class To, class Op, bool Checked>
[[gnu::always_inline]] inline void drawKinds(const Stage& stage, int n, uint8_t* to, int room, alphaRows::Row& at,
                                             const alphaRows::Source& source) {
  constexpr int L = kLanes<V>;
  const uint8_t* colour = at.colour;
  const uint8_t* alpha = at.alpha;
  // Blocks that end inside the row, then one on copies of the row's last pels.
  const int inside = n < room - L + 1 ? n : room - L + 1;
  int i = 0;
  for (; i < inside; i += L, to += L * To::bytes) {
    Block<V> b;
    if (!kindBlock<V, From, Op, Checked>(stage, i, b, colour, alpha, source)) continue;
    b.old = To::load(to);
    To::store(to, Op::template apply<V, To, mixedBlock>(b, source.K));
  }
  if (i < n) {
    Block<V> b;
    if (kindBlock<V, From, Op, Checked>(stage, i, b, colour, alpha, source)) {
      const int last = room - i;
      uint8_t pels[L * To::bytes] = {};
      std::memcpy(pels, to, size_t(last) * To::bytes);
      b.old = To::load(pels);
      To::store(pels, Op::template apply<V, To, mixedBlock>(b, source.K));
      std::memcpy(to, pels, size_t(last) * To::bytes);
    }
  }
  at.colour = colour;
  at.alpha = alpha;
}

// `count` pels of the run `at` stands on (as many as it has left at most)
// at `to`, `room` pels left in the row from `to` on; `at` moves past them.
template <class V, class From, class To, class Op>
[[gnu::always_inline]] inline void drawRun(alphaRows::Row& at, int count, uint8_t* to, int room,
                                           const alphaRows::Source& source) {
  at.left -= uint32_t(count);
  switch (*at.run & 3) {
    case imgAlphaOpaque:
      drawSpan<V, From, To, Op, opaqueBlock>(to, count, room, at.colour, at.alpha, source);
      at.colour += count * From::bytes;
      break;
    case imgAlphaTranslucent:
      drawSpan<V, From, To, Op, translucentBlock>(to, count, room, at.colour, at.alpha, source);
      at.colour += count * From::bytes;
      at.alpha += count;
      break;
    default:  // transparent
      break;
  }
}

// Whether the run `at` stands on, with count pels for the row, and the
// ones after it start a stage (the first is then shorter than kShortRun):
// three holding kDenseRuns pels or fewer, or with Mixed four each shorter
// than kShortRun. Where short runs lie apart among long ones, drawing each
// as a span costs less.
template <bool Mixed>
[[gnu::always_inline]] inline bool denseAhead(const alphaRows::Row& at, int count) {
  static_assert(kDenseRuns < kShortRun && (kShortRun & (kShortRun - 1)) == 0);
  const int64_t ahead = at.end - at.run;
  if (ahead <= 2) return false;
  const uint32_t next = at.run[1] >> 2, after = at.run[2] >> 2;
  if (count + next + after <= uint32_t(kDenseRuns)) return true;
  // All four under kShortRun, a power of two: so is the bits' union.
  return Mixed && ahead > 3 && (uint32_t(count) | next | after | uint32_t(at.run[3] >> 2)) < uint32_t(kShortRun);
}

bool visibleKind(imgAlphaRun run) {
  const int kind = run & 3;
  return kind == imgAlphaTranslucent || kind == imgAlphaOpaque;
}

// The w pels of a row from d on; Stages: whether stretches of short runs are
// looked for, Singles: whether runs of one pel are staged eight at a time.
// Returns how many of the runs drawn one by one were kShortRun pels or
// longer (staged runs are shorter).
template <class V, class From, class To, class Op, bool Stages, bool Singles>
[[gnu::always_inline]] inline int drawRowAs(alphaRows::Row& at, uint8_t* d, int w, const alphaRows::Source& source) {
  constexpr int L = kLanes<V>;
  Stage stage;
  int longRuns = 0;
  for (int pos = 0; pos < w;) {
    if (at.left == 0) {
      if (++at.run == at.end) break;
      at.left = *at.run >> 2;
    }
    const int count = at.left < uint32_t(w - pos) ? int(at.left) : w - pos;
    uint8_t* const to = d + pos * To::bytes;
    const int room = w - pos;
    if constexpr (Singles && !Op::kindBlind) {
      if (at.left == 1 && *at.run >> 2 == 1) {
        using S = SinglesUnit<V, From, To>;
        const int n = drawSingles<S, typename From::template Of<S>, typename To::template Of<S>, Op>(at, to, room,
                                                                                                       source);
        pos += n;
        if (n) continue;
      }
    }
    if (Stages && denseAhead<!Op::kindBlind>(at, count)) {
      const int limit = room < kStaged ? room : kStaged;
      const int n = stageKinds<Singles>(at, stage, limit);
      const bool roomy = source.coloursEnd - at.colour >= (n + L) * From::bytes && source.alphasEnd - at.alpha >= n + L;
      if (roomy)
        drawKinds<V, From, To, Op, false>(stage, n, to, room, at, source);
      else
        drawKinds<V, From, To, Op, true>(stage, n, to, room, at, source);
      pos += n;
      if (at.run == at.end) break;
      continue;
    }
    if constexpr (Op::kindBlind) {
      if (visibleKind(*at.run)) {
        // The visible runs that follow each other, as one.
        const uint8_t* colour = at.colour;
        int stretch = 0;
        for (;;) {
          const int take = at.left < uint32_t(w - pos) ? int(at.left) : w - pos;
          if ((*at.run & 3) == imgAlphaTranslucent) at.alpha += take;
          at.left -= uint32_t(take);
          stretch += take;
          pos += take;
          if (pos == w || at.run + 1 == at.end || !visibleKind(at.run[1])) break;
          at.left = *++at.run >> 2;
        }
        if constexpr (Op::template copies<opaqueBlock> && kMasked<V>)
          copyStretch<V, From, To>(to, stretch, colour);
        else
          drawSpan<V, From, To, Op, opaqueBlock>(to, stretch, room, colour, at.alpha, source);
        at.colour += stretch * From::bytes;
        continue;
      }
    }
    drawRun<V, From, To, Op>(at, count, to, room, source);
    longRuns += count >= kShortRun;
    pos += count;
  }
  return longRuns;
}

// A row as its guess says, and the guess for the next. Not inlined in
// drawRows: the loop over the rows costs the staged rows' registers
// (measured on SrcAlpha's short runs).
template <class V, class From, class To, class Op>
[[gnu::noinline]] void drawRow(alphaRows::Row& row, uint8_t* d, int w, const alphaRows::Source& source) {
  alphaRows::Row at = row;  // kept in registers: the stores through `to` may alias `row`
  int longRuns;
  switch (at.shortRuns) {
    case alphaRows::noShortRuns: longRuns = drawRowAs<V, From, To, Op, false, false>(at, d, w, source); break;
    case alphaRows::shortRuns: longRuns = drawRowAs<V, From, To, Op, true, false>(at, d, w, source); break;
    default: longRuns = drawRowAs<V, From, To, Op, true, true>(at, d, w, source); break;
  }
  // Where its runs were under kShortRow pels long on average (or, weighing
  // by kind, under one in kFewLong long), the next row looks for
  // stretches, and under two pels long for runs of one pel.
  const int64_t runs = at.run - row.run;
  const bool fewLong = !Op::kindBlind && longRuns * int64_t(kFewLong) < runs;
  at.shortRuns = runs * 2 > w                      ? alphaRows::singlePelRuns
                 : runs * kShortRow > w || fewLong ? alphaRows::shortRuns
                                                   : alphaRows::noShortRuns;
  row = at;
}

// The rows of a draw (alphaRows::DrawFn), over the walk's own steps; Copy
// from the image's view where it has one.
template <class V, class From, class To, class Op>
void drawRows(alphaRows::Row at, uint8_t* d, int w, int h, int64_t pitch, int64_t skip,
              const alphaRows::Source& source) {
  if constexpr (Op::template copies<translucentBlock>) {
    if (source.view) {
      copyRows<V, To>(d, w, h, pitch, source);
      return;
    }
  }
  alphaRows::eachRow<From::bytes>(at, h, skip, [&](alphaRows::Row& row, int i) {
    drawRow<V, From, To, Op>(row, d + i * pitch, w, source);
  });
}

template <class V, template <class> class From, template <class> class To, class Op>
constexpr alphaRows::DrawFn kRows = drawRows<V, From<V>, To<V>, Op>;

template <class V, template <class> class From, template <class> class To>
constexpr alphaCopyView::ConvertFn kConvert = convertColours<V, From<V>, To<V>>;

// Which kernel serves which cell, in alphaRows::Kernels's order.
template <class V>
constexpr alphaRows::Kernels kKernels = {
    {
        // Copy: from R8G8B8, then X8R8G8B8 storage; onto R5G6B5, then X8R8G8B8
        {{kRows<V, FromR8, To565, CopyOrAdd<false>>, kRows<V, FromR8, ToX8, CopyOrAdd<false>>},
         {kRows<V, FromX8, To565, CopyOrAdd<false>>, kRows<V, FromX8, ToX8, CopyOrAdd<false>>}},
        // SrcAlpha
        {{kRows<V, FromR8, To565, SrcAlpha>, kRows<V, FromR8, ToX8, SrcAlpha>},
         {kRows<V, FromX8, To565, SrcAlpha>, kRows<V, FromX8, ToX8, SrcAlpha>}},
        // Add
        {{kRows<V, FromR8, To565, CopyOrAdd<true>>, kRows<V, FromR8, ToX8, CopyOrAdd<true>>},
         {kRows<V, FromX8, To565, CopyOrAdd<true>>, kRows<V, FromX8, ToX8, CopyOrAdd<true>>}},
        // SrcAlphaK
        {{kRows<V, FromR8, To565, SrcAlphaK>, kRows<V, FromR8, ToX8, SrcAlphaK>},
         {kRows<V, FromX8, To565, SrcAlphaK>, kRows<V, FromX8, ToX8, SrcAlphaK>}},
    },
    // The colours of Copy's view: from R8G8B8, then X8R8G8B8 storage
    {{kConvert<V, FromR8, To565>, kConvert<V, FromR8, ToX8>}, {kConvert<V, FromX8, To565>, kConvert<V, FromX8, ToX8>}},
};

// expand()'s lane sources: for each mask of L bits, lane i takes the
// number of bits set below bit i.
template <int L>
struct ExpandTable {
  uint8_t lane[1 << L][L];
  constexpr ExpandTable() : lane{} {
    for (int bits = 0; bits < (1 << L); ++bits)
      for (int i = 0, n = 0; i < L; ++i) {
        lane[bits][i] = uint8_t(n);
        n += bits >> i & 1;
      }
  }
};
template <int L>
constexpr ExpandTable<L> kExpand;

}  // namespace
}  // namespace alphaVector
