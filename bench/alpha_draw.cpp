// The alpha image's draw (imgAlpha::DrawEx) of whole 800x600 pictures beside
// pixman's and SDL2's blits of the same picture. Every row reports its rate
// as "pixels=...M/s" (Mpixels/s of the picture) and is named by who draws,
// the picture, the operation and both ends: "Ours/sheet/Copy/R8G8B8_onto_
// R5G6B5" is ours drawing the sheet with Copy from R8G8B8 storage onto an
// R5G6B5 destination. The rows run in interleaved rounds (main), and a
// table of ours over each peer doing the same work ends the output.
//
// Pictures:
//   sprite       soft-edged discs: about 35 % transparent, 15 % translucent
//                and 50 % opaque pels, in runs (what the game draws);
//   translucent  every pel translucent with a random alpha (the most work
//                per pel);
//   mixed        runs of every length from 1 to 32 pels, the kind changing
//                from run to run: a third of the pels transparent;
//   alternating  the kind changes at every pel (the most run codes);
//   short        runs of every length, the kind changing from run to run,
//                about equal shares of the pels in runs of 1, 2, 3-4, 5-8,
//                ..., 65-128 pels (anti-aliased edges, particles, text);
//   sheet        a sprite sheet: transparent gaps of 0 to 99 pels between
//                shapes of 20 to 139 opaque pels with 1 to 12 translucent
//                pels at each edge.
// Ours: the picture coded as an imgAlpha with R8G8B8 storage (what new
// images use) and with X8R8G8B8 storage, drawn with SrcAlpha, Add,
// SrcAlphaK and Copy onto R5G6B5 (the game's screen) and X8R8G8B8.
// pixman: OVER of the premultiplied a8r8g8b8 picture, through a solid mask
// for SrcAlphaK, and ADD. SDL2: the ARGB8888 picture blended, blended with
// RLEACCEL, added, with alpha modulation, and colour-keyed for Copy
// (transparent pels hold the key, the rest are opaque): keyed from ARGB8888,
// and keyed with RLEACCEL from the picture converted to the destination's
// format first (SDL2 codes colour-keyed runs only when the two formats
// match). SDL2 has a path of its own for the modulation 128, so the weighted
// rows run at 128 and at 100. memcpy: glibc's copy of the translucent
// picture's rows, converted beforehand, beside Copy (every pel is visible,
// so those are the bytes Copy moves).
//
// Checks, once per row outside the timed loop: ours at the timed vector
// level gives the portable code's pels; SDL's RLE rows took the RLE path;
// a peer's pels agree with ours as far as the two formulas agree (see
// agree() and the comment beside each row).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/check.h"
#include "bench/formats.h"
#include "bench/picture.h"
#include "engine/alpha/img_alpha.h"
#include "engine/img_row.h"
#include "img/VectorLevel.h"

namespace {

namespace vector_level = talvo::g::vector_level;

using bench_picture::count_pixels;
using bench_picture::H;
using bench_picture::W;

enum Picture { sprite, translucent, mixed, alternating, shortRuns, sheet };
constexpr int kPictures = 6;

// The picture's pels, B, G, R, A (straight alpha).
std::vector<A8R8G8B8> makePels(Picture picture) {
  std::mt19937 rng(picture + 1);
  std::vector<A8R8G8B8> pels(size_t(W) * H);
  auto colour = [&](uint8_t a) {
    const uint32_t c = rng();
    return A8R8G8B8{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), a};
  };
  auto alpha = [&] { return uint8_t(1 + rng() % 254); };
  if (picture == sprite) {
    // Discs of radius 34 with a soft edge of 4 pels on a 75-pel grid,
    // jittered: the edge holds the translucent pels.
    std::vector<float> alphas(pels.size(), 0.0f);
    std::vector<uint32_t> colours(pels.size(), 0);
    for (int cy = 0; cy < H + 75; cy += 75)
      for (int cx = 0; cx < W + 75; cx += 75) {
        const float x0 = float(cx) + float(rng() % 15), y0 = float(cy) + float(rng() % 15), r = 34.0f;
        const uint32_t c = rng();
        for (int y = std::max(0, int(y0 - r)); y < std::min(H, int(y0 + r) + 1); ++y)
          for (int x = std::max(0, int(x0 - r)); x < std::min(W, int(x0 + r) + 1); ++x) {
            const float d = std::hypot(float(x) - x0, float(y) - y0);
            const float a = std::clamp((r - d) / 4.0f, 0.0f, 1.0f);
            const size_t i = size_t(y) * W + size_t(x);
            if (a > alphas[i]) {
              alphas[i] = a;
              colours[i] = c ^ (uint32_t(x * 7 + y * 3) & 0x0F0F0F);
            }
          }
      }
    for (size_t i = 0; i < pels.size(); ++i) {
      const uint32_t c = colours[i];
      pels[i] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(std::lround(alphas[i] * 255.0f))};
    }
  } else if (picture == mixed) {
    // Each run takes one of the two kinds its predecessor has not.
    int kind = 0;
    for (size_t i = 0; i < pels.size();) {
      kind = (kind + 1 + int(rng() % 2)) % 3;
      for (size_t end = std::min(pels.size(), i + 1 + rng() % 32); i < end; ++i)
        pels[i] = colour(kind == 0 ? 0 : kind == 1 ? alpha() : 255);
    }
  } else if (picture == shortRuns) {
    // Runs of 1, 2, 3-4, ..., 65-128 pels, each band drawn as often as it
    // takes to give it an equal share of the pels: band b (lengths 2^(b-1)
    // + 1 to 2^b) in proportion to 1 / its mean length.
    constexpr int kBands = 8;
    double weights[kBands];
    for (int b = 0; b < kBands; ++b) weights[b] = b == 0 ? 1.0 : 2.0 / ((1 << (b - 1)) + 1 + (1 << b));
    std::discrete_distribution<int> band(weights, weights + kBands);
    int kind = 0;
    for (size_t i = 0; i < pels.size();) {
      kind = (kind + 1 + int(rng() % 2)) % 3;
      const int b = band(rng), shortest = b == 0 ? 1 : (1 << (b - 1)) + 1;
      const size_t length = size_t(shortest) + rng() % uint32_t((1 << b) - shortest + 1);
      for (size_t end = std::min(pels.size(), i + length); i < end; ++i)
        pels[i] = colour(kind == 0 ? 0 : kind == 1 ? alpha() : 255);
    }
  } else if (picture == sheet) {
    auto put = [&](size_t& i, size_t count, auto alphaOf) {
      for (const size_t end = std::min(pels.size(), i + count); i < end; ++i) pels[i] = colour(alphaOf());
    };
    for (size_t i = 0; i < pels.size();) {
      put(i, rng() % 100, [] { return uint8_t(0); });
      put(i, 1 + rng() % 12, alpha);
      put(i, 20 + rng() % 120, [] { return uint8_t(255); });
      put(i, 1 + rng() % 12, alpha);
    }
  } else {
    for (size_t i = 0; i < pels.size(); ++i)
      pels[i] = colour(picture == translucent ? alpha() : i % 3 == 0 ? 0 : i % 3 == 1 ? alpha() : 255);
  }
  return pels;
}

const std::vector<A8R8G8B8>& pelsOf(Picture picture) {
  static const std::vector<A8R8G8B8> all[kPictures] = {makePels(sprite),      makePels(translucent),
                                                       makePels(mixed),       makePels(alternating),
                                                       makePels(shortRuns),   makePels(sheet)};
  return all[picture];
}

// 0 transparent, 1 translucent, 2 opaque, as the coder sorts them.
int kindOf(const A8R8G8B8& p) { return p.a == 0 ? 0 : p.a == 255 ? 2 : 1; }

// The picture coded as an imgAlpha with the storage form.
imgAlpha& coded(Picture picture, int storage) {
  static std::unique_ptr<imgAlpha> images[kPictures][6];
  auto& image = images[picture][storage];
  if (!image) {
    image.reset(new imgAlpha);
    image->SetSize(W, H, nullptr);
    image->storageFormat = storage;
    image->Encode(reinterpret_cast<const uint8_t*>(pelsOf(picture).data()));
  }
  return *image;
}

// A destination of the random pels every row starts from.
struct Target {
  bench_picture::Pels pels;
  imgRowCTy image;
  explicit Target(int format) : pels(pelBytes(format)) {
    pelFmtDesc d;
    d.Set(format, nullptr);
    image.desc = d;
    image.width = W;
    image.height = H;
    image.buffer = pels.bytes();
    image.rowLength = W;
  }
  ~Target() { image.buffer = nullptr; }
};

constexpr int kPortable = vector_level::portable;
// The level the rows of ours run at unless they name one.
const int kTimed = bench_check::timed_level;

// What ours draws.
struct Draw {
  Picture picture;
  int storage, format, mode, K;
};

imgDrawParams paramsOf(const Draw& draw) {
  imgDrawParams p{};
  p.mode = draw.mode;
  p.alpha = draw.K;
  p.scaleX = p.scaleY = 1.0f;
  return p;
}

// The destination's pels after one draw at the level.
bench_check::Words drawnOnce(const Draw& draw, int level) {
  vector_level::force(level);
  Target dst(draw.format);
  const imgDrawParams p = paramsOf(draw);
  const rectCTy whole{0, 0, W, H};
  coded(draw.picture, draw.storage).DrawEx(&dst.image, 0, 0, &whole, &p);
  vector_level::force(kTimed);
  return dst.pels.words;
}

void Ours(benchmark::State& state, Draw draw, int level) {
  const bench_check::Words fast = drawnOnce(draw, level), portable = drawnOnce(draw, kPortable);
  if (fast != portable) state.SkipWithError("the output differs from the portable code's");
  bench_check::written(state, Target(draw.format).pels.words, fast);
  vector_level::force(level);
  imgAlpha& source = coded(draw.picture, draw.storage);
  Target dst(draw.format);
  const imgDrawParams p = paramsOf(draw);
  const rectCTy whole{0, 0, W, H};
  for (auto _ : state) {
    source.DrawEx(&dst.image, 0, 0, &whole, &p);
    benchmark::DoNotOptimize(dst.pels.words.data());
  }
  vector_level::force(kTimed);
  count_pixels(state);
}

// Ours drawing the picture just coded again: the first draw of a new image,
// with whatever it makes at its first draw (Copy's view); the coding itself
// is not timed.
void OursFirst(benchmark::State& state, Draw draw) {
  imgAlpha& source = coded(draw.picture, draw.storage);
  Target dst(draw.format);
  const imgDrawParams p = paramsOf(draw);
  const rectCTy whole{0, 0, W, H};
  const auto* pels = reinterpret_cast<const uint8_t*>(pelsOf(draw.picture).data());
  for (auto _ : state) {
    state.PauseTiming();
    source.Encode(pels);
    state.ResumeTiming();
    source.DrawEx(&dst.image, 0, 0, &whole, &p);
    benchmark::DoNotOptimize(dst.pels.words.data());
  }
  count_pixels(state);
}

// How far a peer's colour field (bench_check::fields: 8 bits onto
// X8R8G8B8, 5 and 6 onto R5G6B5) may lie from ours under a source pel of
// each kind (transparent, translucent, opaque); -1: not compared, the
// formulas differ by design.
struct Tolerance {
  int kind[3];
};
constexpr Tolerance kSame{{0, 0, 0}};

// The row fails unless the peer's pels lie within the tolerance of what
// ours draws for the picture's pel kinds.
void agree(benchmark::State& state, const Draw& draw, const bench_check::Words& peer, Tolerance tolerance) {
  const bench_check::Words ours = drawnOnce(draw, kPortable);
  const auto& pels = pelsOf(draw.picture);
  const talvo::g::PelType type = draw.format == pel_FMT_R5G6B5 ? rgb565.ours : rgbx8888.ours;
  int worst[3] = {0, 0, 0};
  for (size_t i = 0; i < pels.size(); ++i) {
    int a[3], b[3];
    bench_check::fields(type, ours, i, a);
    bench_check::fields(type, peer, i, b);
    const int kind = kindOf(pels[i]);
    for (int c = 0; c < 3; ++c) worst[kind] = std::max(worst[kind], std::abs(a[c] - b[c]));
  }
  for (int kind = 0; kind < 3; ++kind)
    if (tolerance.kind[kind] >= 0 && worst[kind] > tolerance.kind[kind]) {
      static const char* const names[3] = {"transparent", "translucent", "opaque"};
      const std::string error = std::string("the peer's pels differ from ours under ") + names[kind] +
                                " pels by " + std::to_string(worst[kind]);
      state.SkipWithError(error.c_str());
    }
}

// The picture premultiplied, as pixman's a8r8g8b8 takes it.
struct PixmanSource {
  std::vector<uint32_t> words;
  pixman_image_t* image;
  explicit PixmanSource(Picture picture) : words(size_t(W) * H) {
    const auto& pels = pelsOf(picture);
    for (size_t i = 0; i < words.size(); ++i) {
      const A8R8G8B8& p = pels[i];
      const uint32_t a = p.a;
      words[i] = a << 24 | (p.r * a / 255) << 16 | (p.g * a / 255) << 8 | (p.b * a / 255);
    }
    image = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, words.data(), W * 4);
  }
  ~PixmanSource() { pixman_image_unref(image); }
};

// pixman's composite of the picture with the operator (through a solid mask
// of alpha k for k >= 0); the first one's pels are checked against ours.
void Pixman(benchmark::State& state, Draw draw, Formats dst_f, pixman_op_t op, int k, Tolerance tolerance) {
  PixmanSource src(draw.picture);
  bench_picture::Pels dst(PIXMAN_FORMAT_BPP(dst_f.pixman) / 8);
  pixman_image_t* d = pixman_image_create_bits(dst_f.pixman, W, H, dst.words.data(), dst.pitch());
  pixman_image_t* mask = nullptr;
  if (k >= 0) {
    const pixman_color_t weight{0, 0, 0, uint16_t(k * 0x101)};
    mask = pixman_image_create_solid_fill(&weight);
  }
  pixman_image_composite32(op, src.image, mask, d, 0, 0, 0, 0, 0, 0, W, H);
  agree(state, draw, dst.words, tolerance);
  for (auto _ : state) {
    pixman_image_composite32(op, src.image, mask, d, 0, 0, 0, 0, 0, 0, W, H);
    benchmark::DoNotOptimize(dst.words.data());
  }
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(d);
  count_pixels(state);
}

enum class SdlMode { blend, blendRle, add, alphaMod, key, keyRle };

// A colour the picture's visible pels do not take once `convert` has
// brought them to a format: the key of the keyed rows.
template <class Convert>
uint32_t unusedColour(Picture picture, Convert convert) {
  std::vector<uint32_t> used;
  for (const A8R8G8B8& p : pelsOf(picture))
    if (p.a) used.push_back(convert(p));
  std::sort(used.begin(), used.end());
  uint32_t key = 0;
  while (std::binary_search(used.begin(), used.end(), key)) ++key;
  return key;
}

uint32_t argb(const A8R8G8B8& p) { return uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b; }
uint32_t to565(const A8R8G8B8& p) { return uint32_t(p.r >> 3) << 11 | uint32_t(p.g >> 2) << 5 | uint32_t(p.b >> 3); }

// The SDL2 source surface of the picture for the mode; its words in
// `words`.
SDL_Surface* sdlSource(Picture picture, Formats dst_f, SdlMode mode, std::vector<uint32_t>& words) {
  const auto& pels = pelsOf(picture);
  words.assign(size_t(W) * H, 0);
  if (mode == SdlMode::keyRle && dst_f.sdl == SDL_PIXELFORMAT_RGB565) {
    const uint32_t key = unusedColour(picture, to565);
    auto* to = reinterpret_cast<uint16_t*>(words.data());
    for (size_t i = 0; i < pels.size(); ++i) to[i] = uint16_t(pels[i].a ? to565(pels[i]) : key);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(words.data(), W, H, 16, W * 2, dst_f.sdl);
    SDL_SetColorKey(s, SDL_TRUE, key);
    return s;
  }
  const bool keyed = mode == SdlMode::key || mode == SdlMode::keyRle;
  const uint32_t key = keyed ? unusedColour(picture, argb) : 0;
  for (size_t i = 0; i < pels.size(); ++i) {
    const A8R8G8B8& p = pels[i];
    words[i] = keyed ? (p.a ? argb(p) | 0xFF000000 : key) : uint32_t(p.a) << 24 | argb(p);
  }
  // Keyed RLE onto X8R8G8B8: the same words in the destination's format.
  const uint32_t format = mode == SdlMode::keyRle ? dst_f.sdl : uint32_t(SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(words.data(), W, H, 32, W * 4, format);
  if (keyed) SDL_SetColorKey(s, SDL_TRUE, key);
  return s;
}

// SDL2's blit of the picture in the mode (k: the alpha modulation); the
// first one's pels are checked against ours, and the RLE rows that SDL took
// its RLE path.
void SDL(benchmark::State& state, Draw draw, Formats dst_f, SdlMode mode, int k, Tolerance tolerance) {
  std::vector<uint32_t> words;
  SDL_Surface* s = sdlSource(draw.picture, dst_f, mode, words);
  bench_picture::Pels dst(SDL_BYTESPERPIXEL(dst_f.sdl));
  SDL_Surface* d = SDL_CreateRGBSurfaceWithFormatFrom(dst.bytes(), W, H, 8 * dst.size, dst.pitch(), dst_f.sdl);
  const bool rle = mode == SdlMode::blendRle || mode == SdlMode::keyRle;
  switch (mode) {
    case SdlMode::blend:
    case SdlMode::blendRle: SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND); break;
    case SdlMode::add: SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_ADD); break;
    case SdlMode::alphaMod:
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
      SDL_SetSurfaceAlphaMod(s, Uint8(k));
      break;
    case SdlMode::key:
    case SdlMode::keyRle: SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE); break;
  }
  if (rle) SDL_SetSurfaceRLE(s, 1);
  if (SDL_BlitSurface(s, nullptr, d, nullptr) != 0)  // RLE surfaces are coded at the first blit
    state.SkipWithError(SDL_GetError());
  else if (rle && !(s->flags & SDL_RLEACCEL))
    state.SkipWithError("SDL did not take its RLE path");
  else
    agree(state, draw, dst.words, tolerance);
  time_sdl_blits(state, s, d);
  count_pixels(state);
}

// glibc's memcpy of each row of the picture converted to the destination's
// format beforehand (the keyed RLE rows' source): for a picture whose pels
// are all visible, the bytes Copy moves, in rows as it moves them, with no
// run to read, the floor any Copy of it runs on.
void Memcpy(benchmark::State& state, Draw draw, Formats dst_f) {
  std::vector<uint32_t> words;
  SDL_Surface* s = sdlSource(draw.picture, dst_f, SdlMode::keyRle, words);
  bench_picture::Pels dst(SDL_BYTESPERPIXEL(dst_f.sdl));
  const auto* from = static_cast<const uint8_t*>(s->pixels);
  const size_t bytes = size_t(W) * size_t(dst.size);
  auto rows = [&] {
    for (int y = 0; y < H; ++y)
      std::memcpy(dst.bytes() + size_t(y) * size_t(dst.pitch()), from + size_t(y) * size_t(s->pitch), bytes);
  };
  rows();
  agree(state, draw, dst.words, kSame);
  for (auto _ : state) {
    rows();
    benchmark::DoNotOptimize(dst.words.data());
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(s);
  count_pixels(state);
}

// The share of each pel kind, printed once with the rows.
void Kinds(benchmark::State& state, Picture picture) {
  int counts[3] = {};
  for (const A8R8G8B8& p : pelsOf(picture)) ++counts[kindOf(p)];
  for (auto _ : state) benchmark::DoNotOptimize(counts);
  const double all = double(W) * H;
  state.counters["transparent%"] = 100.0 * counts[0] / all;
  state.counters["translucent%"] = 100.0 * counts[1] / all;
  state.counters["opaque%"] = 100.0 * counts[2] / all;
}

const int r8 = pel_FMT_R8G8B8, x8 = pel_FMT_X8R8G8B8;
const int srcAlpha = pel_OP_SRCALPHA, add = pel_OP_ADD, srcAlphaK = pel_OP_SRCALPHAK, copy = pel_OP_COPY;

// Tolerances of the peers (see agree()). Under transparent pels nothing is
// drawn. Under opaque pels OVER and BLEND copy the colour (onto R5G6B5
// truncated, as ours is) and the keyed blits copy every visible pel, as our
// Copy does. Blends differ by design in their rounding: pixman blends
// premultiplied colours (rounded products / 255) over a destination it
// widens by replicating bits and narrows by truncating; SDL2 weighs by
// alpha / 255; ours weighs by a and 255 - a and shifts right by 8, so a
// blended channel lies up to 2 from the peers', and 3 through a weight.
constexpr Tolerance kOver{{0, 2, 0}};
constexpr Tolerance kWeighed{{0, 3, 2}};
// ADD: pixman adds premultiplied colours and SDL2 the colour weighed by its
// alpha, where ours adds the whole colour of a translucent pel (not
// compared); under opaque pels all add the colour, onto R5G6B5 to a
// destination field the peers widen by replicating its bits (1 apart).
constexpr Tolerance kAddX8{{0, -1, 0}};
constexpr Tolerance kAdd565{{0, -1, 1}};
constexpr Tolerance kKeyed = kSame;

// A row's name: who draws, the picture, the operation and both ends
// ("Ours/sprite/Copy/R8G8B8_onto_R5G6B5").
std::string nameOf(const std::string& who, const std::string& picture, const std::string& operation,
                   const std::string& from, const std::string& onto) {
  return who + "/" + picture + "/" + operation + "/" + from + "_onto_" + onto;
}

template <class Fn, class... Args>
std::string row(const std::string& name, Fn fn, Args... args) {
  benchmark::RegisterBenchmark(name.c_str(), fn, args...);
  return name;
}

// The table printed after the rounds: ours over each peer of the same work.
struct Pair {
  std::string ours, peer;
};
std::vector<Pair>& pairs() {
  static std::vector<Pair> all;
  return all;
}
void compare(const std::string& ours, std::initializer_list<std::string> peers) {
  for (const std::string& peer : peers) pairs().push_back({ours, peer});
}

const char* const kPictureNames[kPictures] = {"sprite", "translucent", "mixed", "alternating", "short", "sheet"};
const char* const kStorageNames[] = {"", "R8G8B8", "X8R8G8B8"};

// The rows, each destination's side by side: ours, pixman, SDL2.
void registerAll() {
  const struct {
    const char* name;
    int format;
    Formats peer;
    Tolerance add;
  } targets[] = {{"R5G6B5", pel_FMT_R5G6B5, rgb565, kAdd565}, {"X8R8G8B8", x8, rgbx8888, kAddX8}};
  for (Picture picture : {sprite, translucent, mixed, alternating, shortRuns, sheet})
    benchmark::RegisterBenchmark((std::string("Kinds/") + kPictureNames[picture]).c_str(), Kinds, picture)
        ->Iterations(1);
  // pixman takes the picture premultiplied; SDL2 blends and adds it as it
  // is (ARGB8888).
  const std::string premultiplied = "a8r8g8b8_premultiplied", argb = "ARGB8888";

  // SrcAlpha beside OVER and BLEND (with RLEACCEL where SDL2 codes runs), on
  // every picture, from both storage forms.
  for (Picture picture : {sprite, translucent, mixed, alternating, shortRuns, sheet})
    for (const auto& t : targets) {
      const std::string name = kPictureNames[picture], on = t.name;
      const Draw draw{picture, r8, t.format, srcAlpha, 0};
      const std::string over = row(nameOf("Pixman", name, "Over", premultiplied, on), Pixman, draw, t.peer,
                                   PIXMAN_OP_OVER, -1, kOver);
      const std::string blend = row(nameOf("SDL", name, "Blend", argb, on), SDL, draw, t.peer, SdlMode::blend, 0, kOver);
      const std::string blendRle = picture == translucent ? "" : row(nameOf("SDL", name, "BlendRle", argb, on), SDL,
                                                                       draw, t.peer, SdlMode::blendRle, 0, kOver);
      for (int storage : {r8, x8}) {
        const std::string ours = row(nameOf("Ours", name, "SrcAlpha", kStorageNames[storage], on), Ours,
                                     Draw{picture, storage, t.format, srcAlpha, 0}, kTimed);
        compare(ours, {over, blend});
        if (!blendRle.empty()) compare(ours, {blendRle});
      }
      if (picture == sprite || picture == mixed || picture == shortRuns)
        row(nameOf("Ours", name, "SrcAlpha_portable", "R8G8B8", on), Ours, draw, kPortable);
    }

  // The sprite with the other operations.
  for (const auto& t : targets) {
    const std::string on = t.name;
    const Draw sum{sprite, r8, t.format, add, 0};
    const std::string pixman = row(nameOf("Pixman", "sprite", "Add", premultiplied, on), Pixman, sum, t.peer,
                                   PIXMAN_OP_ADD, -1, t.add);
    const std::string sdl = row(nameOf("SDL", "sprite", "Add", argb, on), SDL, sum, t.peer, SdlMode::add, 0, t.add);
    for (int storage : {r8, x8})
      compare(row(nameOf("Ours", "sprite", "Add", kStorageNames[storage], on), Ours,
                  Draw{sprite, storage, t.format, add, 0}, kTimed),
              {pixman, sdl});
  }
  for (const auto& t : targets)
    for (int k : {128, 100}) {
      const std::string on = t.name, weight = std::to_string(k);
      const Draw weighed{sprite, r8, t.format, srcAlphaK, k};
      const std::string pixman = row(nameOf("Pixman", "sprite", "OverMask" + weight, premultiplied, on), Pixman,
                                     weighed, t.peer, PIXMAN_OP_OVER, k, kWeighed);
      const std::string sdl = row(nameOf("SDL", "sprite", "AlphaMod" + weight, argb, on), SDL, weighed, t.peer,
                                  SdlMode::alphaMod, k, kWeighed);
      for (int storage : {r8, x8})
        compare(row(nameOf("Ours", "sprite", "SrcAlphaK" + weight, kStorageNames[storage], on), Ours,
                    Draw{sprite, storage, t.format, srcAlphaK, k}, kTimed),
                {pixman, sdl});
    }

  // Copy beside the keyed blits, on every picture: SDL2's keyed RLE of the
  // picture converted to the destination's format beforehand (what an SDL
  // program blits), and on the sprite the keyed blit without RLE, which
  // reads every pel whatever the picture.
  for (Picture picture : {sprite, translucent, mixed, alternating, shortRuns, sheet})
    for (const auto& t : targets) {
      const std::string name = kPictureNames[picture], on = t.name;
      const Draw copied{picture, r8, t.format, copy, 0};
      const std::string keyRle = row(nameOf("SDL", name, "KeyRle", on, on), SDL, copied, t.peer, SdlMode::keyRle, 0,
                                     kKeyed);
      const std::string key = picture == sprite ? row(nameOf("SDL", name, "Key", argb, on), SDL, copied, t.peer,
                                                      SdlMode::key, 0, kKeyed)
                                                : "";
      // Every pel of the translucent picture is visible: beside the keyed
      // RLE, the plain copy of its rows.
      const std::string rows = picture == translucent
                                   ? row(nameOf("memcpy", name, "Rows", on, on), Memcpy, copied, t.peer)
                                   : "";
      for (int storage : {r8, x8}) {
        const std::string ours = row(nameOf("Ours", name, "Copy", kStorageNames[storage], on), Ours,
                                     Draw{picture, storage, t.format, copy, 0}, kTimed);
        compare(ours, {keyRle});
        if (!key.empty()) compare(ours, {key});
        if (!rows.empty()) compare(ours, {rows});
      }
      if (picture == sprite || picture == sheet)
        for (int mode : {copy, srcAlpha})
          row(nameOf("Ours", name, mode == copy ? "FirstCopy" : "FirstSrcAlpha", "R8G8B8", on), OursFirst,
              Draw{picture, r8, t.format, mode, 0});
    }
}

// The console's rows, and each row's time per draw in every round.
class Rounds : public benchmark::ConsoleReporter {
 public:
  Rounds() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        times_[run.benchmark_name()].push_back(run.GetAdjustedCPUTime());
  }
  // Per pair: ours over the peer (the peer's time over ours) in each round,
  // their median and spread. By processor time: on a shared machine the
  // wall clock counts the other programs' turns.
  void printTable(int rounds) const {
    static const char* const levels[] = {"portable", "SSE2", "AVX2", "AVX-512"};
    std::printf("\nOurs over the peer (speed: the peer's processor time over ours), %d interleaved rounds, vector level %s:\n",
                rounds, levels[vector_level::current()]);
    std::printf("%-46s %-58s %7s %7s %7s\n", "ours", "peer", "median", "min", "max");
    for (const Pair& pair : pairs()) {
      const auto ours = times_.find(pair.ours), peer = times_.find(pair.peer);
      if (ours == times_.end() || peer == times_.end()) continue;  // filtered out, or failed
      std::vector<double> ratios;
      for (size_t i = 0; i < ours->second.size() && i < peer->second.size(); ++i)
        ratios.push_back(peer->second[i] / ours->second[i]);
      if (ratios.empty()) continue;
      std::sort(ratios.begin(), ratios.end());
      const size_t n = ratios.size();
      const double median = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
      std::printf("%-46s %-58s %7.2f %7.2f %7.2f\n", pair.ours.c_str(), pair.peer.c_str(), median, ratios.front(),
                  ratios.back());
    }
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

// --rounds=N (4 unless given): every row runs once a round, in the order
// registered (ours beside its peers), and the table compares them round by
// round.
int main(int argc, char** argv) {
  int rounds = 4;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0)
      rounds = std::max(1, std::atoi(argv[i] + 9));
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Rounds reporter;
  for (int round = 0; round < rounds; ++round) benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printTable(rounds);
  benchmark::Shutdown();
  return 0;
}
