// The alpha image's draw: the kernels onto A8R8G8B8, R5G6B5, X1R5G5B5 and
// A1R5G5B5 by their worked values, the draw entry points and the kernel
// table.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>

#include "alpha_fixture.h"
#include "engine/alpha/alpha_kernel_list.h"
#include "engine/alpha/alpha_rows.h"
#include "img/VectorLevel.h"

using namespace alpha_test;
namespace vector_level = talvo::g::vector_level;

namespace {

using AlphaDraw = engine_test::ImagesTest;

Bytes words(std::initializer_list<uint16_t> list) {
  Bytes out;
  for (uint16_t v : list) out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
  return out;
}
uint16_t x1(int r, int g, int b, int bit = 0) { return uint16_t(bit << 15 | r << 10 | g << 5 | b); }

// Every vector level, forced in turn (one above the processor's runs at its
// best).
constexpr int kLevels[] = {vector_level::portable, vector_level::sse2, vector_level::avx2, vector_level::avx512};

// A transparent, a translucent and an opaque pel.
Pels tlo(const A8R8G8B8& translucent, const A8R8G8B8& opaque) { return {{9, 9, 9, 0}, translucent, opaque}; }

}  // namespace

TEST_F(AlphaDraw, WorkedValues) {
  const A8R8G8B8 white128{255, 255, 255, 128}, white{255, 255, 255, 255};
  struct Case {
    const char* what;
    Pels pels;  // 3 x 1: the destination's three pels under them
    Coding how;
    int mode;
    int K;
    int format;
    Bytes before, after;
  } cases[] = {
      // Table A: A8R8G8B8.
      {"SrcAlpha: white at 128 onto clear black, white at 254 onto white", tlo(white128, {255, 255, 255, 254}), {},
       pel_OP_SRCALPHA, 0, pel_FMT_A8R8G8B8, {1, 2, 3, 4, 0, 0, 0, 0, 255, 255, 255, 255},
       {1, 2, 3, 4, 127, 127, 127, 128, 254, 254, 254, 254}},
      {"SrcAlpha of an opaque pel writes alpha 255", tlo({0, 0, 0, 1}, {10, 20, 30, 255}), {}, pel_OP_SRCALPHA, 0,
       pel_FMT_A8R8G8B8, Bytes(12, 0), {0, 0, 0, 0, 0, 0, 0, 1, 10, 20, 30, 255}},
      {"Add moves A from 200 to 255 and keeps it under opaque pels", tlo({0, 0, 0, 100}, {5, 5, 5, 255}), {},
       pel_OP_ADD, 0, pel_FMT_A8R8G8B8, {0, 0, 0, 0, 1, 1, 1, 200, 1, 1, 1, 7}, {0, 0, 0, 0, 1, 1, 1, 255, 6, 6, 6, 7}},
      {"Add moves A from 100 to 200", tlo({0, 0, 0, 100}, white), {}, pel_OP_ADD, 0, pel_FMT_A8R8G8B8,
       {0, 0, 0, 0, 1, 1, 1, 100, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 200, 255, 255, 255, 1}},
      {"Copy writes a translucent pel unblended with its alpha", tlo({10, 20, 30, 40}, white), {}, pel_OP_COPY, 0,
       pel_FMT_A8R8G8B8, Bytes(12, 99), {99, 99, 99, 99, 10, 20, 30, 40, 255, 255, 255, 255}},
      {"an R5G6B5 white copies as 248, 252, 248 with alpha 255", tlo({0, 0, 0, 1}, white),
       {.storage = pel_FMT_R5G6B5}, pel_OP_COPY, 0, pel_FMT_A8R8G8B8, Bytes(12, 0),
       {0, 0, 0, 0, 0, 0, 0, 1, 248, 252, 248, 255}},
      {"premultiplied 200 at 128 copies as 200 with alpha 128", tlo({200, 200, 200, 128}, white),
       {.premultiplied = true}, pel_OP_COPY, 0, pel_FMT_A8R8G8B8, Bytes(12, 0),
       {0, 0, 0, 0, 200, 200, 200, 128, 255, 255, 255, 255}},
      {"premultiplied R5G6B5 red 248 at 128 copies as 240", tlo({0, 0, 248, 128}, white),
       {.storage = pel_FMT_R5G6B5, .premultiplied = true}, pel_OP_COPY, 0, pel_FMT_A8R8G8B8, Bytes(12, 0),
       {0, 0, 0, 0, 0, 0, 240, 128, 248, 252, 248, 255}},
      {"SrcAlphaK at 0: 255 becomes 254, A under a translucent pel too", tlo(white128, white), {}, pel_OP_SRCALPHAK,
       0, pel_FMT_A8R8G8B8, Bytes(12, 255), {255, 255, 255, 255, 254, 254, 254, 254, 254, 254, 254, 255}},
      // Table B: R5G6B5.
      {"an X1R5G5B5 white onto R5G6B5 is 31, 62, 31", tlo({0, 0, 0, 1}, white), {.storage = pel_FMT_X1R5G5B5},
       pel_OP_COPY, 0, pel_FMT_R5G6B5, words({7, 7, 7}), words({7, 0, 31 << 11 | 62 << 5 | 31})},
      {"premultiplied R5G6B5 red 248 at 128 is the field 30", tlo({0, 0, 248, 128}, {0, 0, 0, 255}),
       {.storage = pel_FMT_R5G6B5, .premultiplied = true}, pel_OP_COPY, 0, pel_FMT_R5G6B5, words({7, 7, 7}),
       words({7, 30 << 11, 0})},
      {"SrcAlphaK at 0 onto R5G6B5: 31 becomes 30, 63 becomes 62", tlo(white128, white), {}, pel_OP_SRCALPHAK, 0,
       pel_FMT_R5G6B5, words({0xFFFF, 0xFFFF, 0xFFFF}), words({0xFFFF, 0xF7DE, 0xF7DE})},
      // The field table: X1R5G5B5 and A1R5G5B5.
      {"SrcAlpha of white at 128 onto black with bit 15 set: 0xBDEF", tlo(white128, white), {}, pel_OP_SRCALPHA, 0,
       pel_FMT_X1R5G5B5, words({0x8000, 0x8000, 0}), words({0x8000, 0xBDEF, 0x7FFF})},
      {"the same onto A1R5G5B5 with bit 15 clear sets it", tlo(white128, white), {}, pel_OP_SRCALPHA, 0,
       pel_FMT_A1R5G5B5, words({0, 0, 0}), words({0, 0xBDEF, 0xFFFF})},
      {"at 127 the fields are 15 again and bit 15 clear", tlo({255, 255, 255, 127}, white), {}, pel_OP_SRCALPHA, 0,
       pel_FMT_A1R5G5B5, words({0, 0x8000, 0}), words({0, 0x3DEF, 0xFFFF})},
      {"X8R8G8B8 green 128 is the field 16, green 255 31", tlo({0, 128, 0, 1}, {0, 255, 0, 255}),
       {.storage = pel_FMT_X8R8G8B8}, pel_OP_COPY, 0, pel_FMT_X1R5G5B5, words({0, 0x8000, 0x8000}),
       words({0, x1(0, 16, 0, 1), x1(0, 31, 0, 1)})},
      {"an R5G6B5 white is 31, 31, 31; green 1 is 0", tlo({0, 4, 0, 100}, white), {.storage = pel_FMT_R5G6B5},
       pel_OP_COPY, 0, pel_FMT_A1R5G5B5, words({0, 0, 0}), words({0, 0, 0xFFFF})},
      {"premultiplied 200 at 128 copies as 25 with bit 15 set", tlo({200, 200, 200, 128}, {0, 0, 0, 255}),
       {.premultiplied = true}, pel_OP_COPY, 0, pel_FMT_A1R5G5B5, words({0, 0, 0}),
       words({0, x1(25, 25, 25, 1), 0x8000})},
      {"premultiplied X1R5G5B5 red 248 at 128 is the field 30, bit 15 kept", tlo({0, 0, 248, 128}, white),
       {.storage = pel_FMT_X1R5G5B5, .premultiplied = true}, pel_OP_COPY, 0, pel_FMT_X1R5G5B5,
       words({0, 0x8000, 0x8000}), words({0, x1(30, 0, 0, 1), 0x7FFF})},
      {"Add saturates at 8-bit scale: 20 + 200, 10 + 100", tlo({200, 100, 0, 1}, {0, 0, 0, 255}), {}, pel_OP_ADD, 0,
       pel_FMT_X1R5G5B5, words({0, x1(0, 10, 20), 0}), words({0, x1(0, 22, 31), 0})},
      {"X1R5G5B5 storage: 20 + 15 and 10 + 12", tlo({120, 96, 0, 1}, {0, 0, 0, 255}),
       {.storage = pel_FMT_X1R5G5B5}, pel_OP_ADD, 0, pel_FMT_X1R5G5B5, words({0, x1(0, 10, 20), 0}),
       words({0, x1(0, 22, 31), 0})},
      // The bit-15 table.
      {"Add never clears bit 15; a at 100 leaves it clear", tlo({0, 0, 0, 100}, {0, 0, 0, 255}), {}, pel_OP_ADD, 0,
       pel_FMT_A1R5G5B5, words({0, 0, 0}), words({0, 0, 0})},
      {"Add with a at 200 sets bit 15; an opaque pel keeps a set one", tlo({0, 0, 0, 200}, {0, 0, 0, 255}), {},
       pel_OP_ADD, 0, pel_FMT_A1R5G5B5, words({0, 0, 0x8000}), words({0, 0x8000, 0x8000})},
      {"SrcAlphaK at 0 onto A1R5G5B5: translucent clears bit 15, opaque keeps it", tlo(white128, white), {},
       pel_OP_SRCALPHAK, 0, pel_FMT_A1R5G5B5, words({0xFFFF, 0xFFFF, 0xFFFF}), words({0xFFFF, 0x7BDE, 0xFBDE})},
      {"X1R5G5B5 storage copies its words whole onto X1R5G5B5", tlo({255, 255, 255, 1}, white),
       {.storage = pel_FMT_X1R5G5B5}, pel_OP_COPY, 0, pel_FMT_X1R5G5B5, words({5, 0x8000, 0x8000}),
       words({5, 0x7FFF, 0x7FFF})},
  };
  const rectCTy r{0, 0, 3, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image image = coded(3, 1, c.pels, c.how);
    const size_t size = size_t(pelBytes(c.format));
    ASSERT_EQ(c.before.size(), 3 * size);
    Destination dst(c.format, 3, 1, 3);
    std::memcpy(dst.pel(0, 0), c.before.data(), 3 * size);
    imgDrawParams p = imgDrawParamsOf(c.mode);
    p.alpha = c.K;
    imgRowCTy* target = dst.at(r);
    target->Unlock();
    image->DrawEx(target, 0, 0, &r, &p);
    EXPECT_EQ(Bytes(dst.pel(0, 0), dst.pel(0, 0) + 3 * size), c.after);
    EXPECT_TRUE(dst.guardsIntact());
  }
}

TEST_F(AlphaDraw, ScaleOneDrawsAsUnscaledForEveryKernel) {
  for (int format : {pel_FMT_A8R8G8B8, pel_FMT_R5G6B5, pel_FMT_X1R5G5B5, pel_FMT_A1R5G5B5})
    expectScaleOneIsUnscaled(format);
}

TEST_F(AlphaDraw, TheTableServesEveryCellOnceButTheTwoWordCopies) {
  std::vector<imgAlphaDrawFn> kernels;
  for (int format = pel_FMT_R8G8B8; format <= pel_FMT_A1R5G5B5; ++format)
    for (bool premultiplied : {false, true})
      for (bool scaled : {false, true})
        for (int op = cellCopy; op <= cellSrcAlphaK; ++op)
          for (int storage : kStorages) {
            const imgAlphaDrawFn k = imgAlphaKernelOf(format, premultiplied, scaled, op, storage);
            EXPECT_NE(k, nullptr);
            kernels.push_back(k);
          }
  EXPECT_EQ(kernels.size(), 384u);
  std::sort(kernels.begin(), kernels.end());
  EXPECT_EQ(std::unique(kernels.begin(), kernels.end()) - kernels.begin(), 382);
  for (bool scaled : {false, true})
    EXPECT_EQ(imgAlphaKernelOf(pel_FMT_X1R5G5B5, false, scaled, cellCopy, pel_FMT_X1R5G5B5),
              imgAlphaKernelOf(pel_FMT_R5G6B5, false, scaled, cellCopy, pel_FMT_R5G6B5));
  for (auto [format, op, storage] : {std::tuple{0, 0, 1}, {7, 0, 1}, {9, 0, 1}, {1, -1, 1}, {1, 4, 1}, {1, 0, 3},
                                      {1, 0, 6}, {1, 0, 0}})
    EXPECT_EQ(imgAlphaKernelOf(format, false, false, op, storage), nullptr);
}

namespace {

// The kernel the rules choose for a cell, called by name.
template <class Store, class Dst, class Op>
void byName(imgAlpha& image, imgCTy* d, const rectCTy& r, bool premultiplied, bool scaled, float sx, float sy,
            const Op& op) {
  if (scaled && premultiplied)
    image.imgAlphaDrawScaledPremul<Store, Dst, Op>(d, r, sx, sy, op, op);
  else if (scaled)
    image.imgAlphaDrawScaled<Store, Dst, Op>(d, r, sx, sy, op, op);
  else if (premultiplied)
    image.imgAlphaDrawPremul<Store, Dst, Op>(d, r, op, op);
  else
    image.imgAlphaDraw<Store, Dst, Op>(d, r, op, op);
}

template <class Store, class Dst>
void byNameOp(imgAlpha& image, imgCTy* d, const rectCTy& r, bool premultiplied, bool scaled, int op, int K) {
  constexpr bool x1OntoX1 = std::is_same_v<Store, X1R5G5B5> && std::is_same_v<Dst, X1R5G5B5>;
  switch (op) {
    case cellCopy:
      if constexpr (x1OntoX1) {
        // The straight word copy of X1R5G5B5 onto X1R5G5B5 is R5G6B5's kernel.
        const alphaOp::Copy c;
        if (!premultiplied)
          byName<R5G6B5, R5G6B5>(image, d, r, false, scaled, 1.0f, 1.0f, c);
        else if (scaled)
          image.imgAlphaDrawScaledPremul<Store, Dst, alphaOp::Copy>(d, r, 1.0f, 1.0f, c, c);
        else
          image.imgAlphaDrawPremul<Store, Dst, alphaOp::Copy>(d, r, c, c);
      } else {
        byName<Store, Dst>(image, d, r, premultiplied, scaled, 1.0f, 1.0f, alphaOp::Copy{});
      }
      break;
    case cellSrcAlpha: byName<Store, Dst>(image, d, r, premultiplied, scaled, 1.0f, 1.0f, alphaOp::SrcAlpha{}); break;
    case cellAdd: byName<Store, Dst>(image, d, r, premultiplied, scaled, 1.0f, 1.0f, alphaOp::Add{}); break;
    default: byName<Store, Dst>(image, d, r, premultiplied, scaled, 1.0f, 1.0f, alphaOp::SrcAlphaK{K}); break;
  }
}

template <class Dst>
void byNameStore(imgAlpha& image, imgCTy* d, const rectCTy& r, bool premultiplied, bool scaled, int op, int K) {
  switch (image.storageFormat) {
    case pel_FMT_R8G8B8: byNameOp<R8G8B8, Dst>(image, d, r, premultiplied, scaled, op, K); break;
    case pel_FMT_X8R8G8B8: byNameOp<X8R8G8B8, Dst>(image, d, r, premultiplied, scaled, op, K); break;
    case pel_FMT_R5G6B5: byNameOp<R5G6B5, Dst>(image, d, r, premultiplied, scaled, op, K); break;
    default: byNameOp<X1R5G5B5, Dst>(image, d, r, premultiplied, scaled, op, K); break;
  }
}

void byNameDst(imgAlpha& image, imgCTy* d, const rectCTy& r, bool premultiplied, bool scaled, int op, int K) {
  switch (d->PelFormat()) {
    case pel_FMT_R8G8B8: byNameStore<R8G8B8>(image, d, r, premultiplied, scaled, op, K); break;
    case pel_FMT_X8R8G8B8: byNameStore<X8R8G8B8>(image, d, r, premultiplied, scaled, op, K); break;
    case pel_FMT_A8R8G8B8: byNameStore<A8R8G8B8>(image, d, r, premultiplied, scaled, op, K); break;
    case pel_FMT_R5G6B5: byNameStore<R5G6B5>(image, d, r, premultiplied, scaled, op, K); break;
    case pel_FMT_X1R5G5B5: byNameStore<X1R5G5B5>(image, d, r, premultiplied, scaled, op, K); break;
    default: byNameStore<A1R5G5B5>(image, d, r, premultiplied, scaled, op, K); break;
  }
}

// The Op a mode draws with; -1 for none.
int opOfMode(int mode) {
  switch (mode) {
    case pel_OP_COPY: return cellCopy;
    case pel_OP_ADD: return cellAdd;
    case pel_OP_STRETCH:
    case pel_OP_SRCALPHA: return cellSrcAlpha;
    case pel_OP_SRCALPHAK: return cellSrcAlphaK;
    default: return -1;
  }
}

struct DispatchCase {
  int format;     // 1 to 6, or pel_FMT_P8
  bool palette;   // with pel_FMT_P8
  bool premultiplied;
  bool scaled;
};

std::string caseName(const ::testing::TestParamInfo<DispatchCase>& info) {
  const DispatchCase& c = info.param;
  return "format" + std::to_string(c.format) + (c.palette ? "_palette" : "") + (c.premultiplied ? "_premul" : "") +
         (c.scaled ? "_scaled" : "");
}

class AlphaDispatch : public engine_test::ImagesTest, public ::testing::WithParamInterface<DispatchCase> {};

std::vector<DispatchCase> dispatchCases() {
  std::vector<DispatchCase> out;
  for (bool premultiplied : {false, true})
    for (bool scaled : {false, true}) {
      for (int format = pel_FMT_R8G8B8; format <= pel_FMT_A1R5G5B5; ++format)
        out.push_back({format, false, premultiplied, scaled});
      out.push_back({pel_FMT_P8, false, premultiplied, scaled});
      out.push_back({pel_FMT_P8, true, premultiplied, scaled});
    }
  return out;
}

}  // namespace

// A 3 x 1 image (transparent, translucent, opaque) drawn at x 1 into a row of
// five pels, in every mode and storage form: the cells of the table draw what
// their kernel called by name draws, on the covered pels only; the others
// leave the row; the destination ends unlocked, locked or not before.
TEST_P(AlphaDispatch, EveryModeAndStorage) {
  const DispatchCase& c = GetParam();
  palCTy palette;
  engine_test::setColours(palette, {0xFF000000, 0xFFFFFFFF});
  const Pels pels = {{1, 2, 3, 0}, {200, 100, 50, 140}, {10, 250, 90, 255}};
  const rectCTy r{0, 0, 3, 1};
  for (int storage = 1; storage <= 6; ++storage) {
    for (int mode = -1; mode <= 16; ++mode) {
      SCOPED_TRACE(::testing::Message() << "storage " << storage << " mode " << mode);
      const bool valid = storage != 3 && storage != 6;
      Image image = coded(3, 1, pels, {.storage = valid ? storage : pel_FMT_R8G8B8, .premultiplied = c.premultiplied});
      image->storageFormat = storage;
      Destination got(c.format, 5, 1, 5, 0x5A), want(c.format, 5, 1, 5, 0x5A);
      imgRowCTy* target = got.at({0, 0, 5, 1});
      if (c.palette) target->SharePalette(&palette);
      if (mode % 2) target->Unlock();  // the other half comes locked
      imgDrawParams p{};
      p.mode = mode;
      p.scaled = c.scaled;
      p.alpha = 100;
      p.scaleX = p.scaleY = 1.0f;
      image->DrawEx(target, 1, 0, &r, &p);
      EXPECT_EQ(target->data, nullptr);
      const int op = opOfMode(mode);
      const bool drawn = c.format <= pel_FMT_A1R5G5B5 && valid && op >= 0;
      if (drawn)
        byNameDst(*image, want.at({1, 0, 3, 1}), r, c.premultiplied, c.scaled || mode == pel_OP_STRETCH, op, 100);
      EXPECT_EQ(got.bytes(), want.bytes());
      const Bytes untouched = Destination(c.format, 5, 1, 5, 0x5A).bytes();
      EXPECT_EQ(got.bytes() != untouched, drawn) << "the translucent and opaque pels change where a kernel draws";
      EXPECT_EQ(reported("imgCTy::Draw: This is not impelmetned yet"), c.palette ? 1 : 0);
      if (c.palette) target->SharePalette(nullptr);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, AlphaDispatch, ::testing::ValuesIn(dispatchCases()), caseName);

TEST_F(AlphaDraw, NullRectangleDrawsTheBounds) {
  // Visible pels in {10, 20, 5, 4} of 30 x 40, drawn at (3, 2).
  Pels pels(30 * 40, A8R8G8B8{0, 0, 0, 0});
  const Pels inside = randomPels(20, 21);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) pels[size_t((20 + y) * 30 + 10 + x)] = {uint8_t(x), uint8_t(y), 77, 255};
  pels[size_t(21 * 30 + 11)].a = 0;
  pels[size_t(22 * 30 + 12)].a = 100;
  Image image = coded(30, 40, pels);
  ASSERT_EQ(image->bounds.x, 10);
  ASSERT_EQ(image->bounds.h, 4);
  Destination got(pel_FMT_X8R8G8B8, 40, 30, 40), want(pel_FMT_X8R8G8B8, 40, 30, 40);
  image->Draw(got.at({0, 0, 40, 30}), 3, 2, nullptr);
  const rectCTy bounds{10, 20, 5, 4};
  const alphaOp::SrcAlpha op;
  image->imgAlphaDraw<R8G8B8, X8R8G8B8, alphaOp::SrcAlpha>(want.at({13, 22, 5, 4}), bounds, op, op);
  EXPECT_EQ(got.bytes(), want.bytes());

  // Nothing visible: the one pel the bounds cover is transparent.
  Image clear = coded(4, 4, Pels(16, A8R8G8B8{5, 5, 5, 0}));
  Destination none(pel_FMT_X8R8G8B8, 8, 8, 8);
  const Bytes before = none.bytes();
  clear->Draw(none.at({0, 0, 8, 8}), 2, 2, nullptr);
  EXPECT_EQ(none.bytes(), before);
}

TEST_F(AlphaDraw, ImagesWithoutCodedPelsDrawNothing) {
  Destination dst(pel_FMT_R5G6B5, 4, 4, 4);
  const Bytes before = dst.bytes();
  imgDrawParams p = imgDrawParamsOf(pel_OP_COPY);
  // No pels at all: bounds {0, 0, 1, 1}, no runs.
  Image empty = coded(0, 0, {});
  empty->DrawEx(dst.at({0, 0, 4, 4}), 1, 1, nullptr, &p);
  // New, with a size.
  Image bare(new imgAlpha);
  bare->SetSize(2, 2, nullptr);
  const rectCTy r{0, 0, 2, 2};
  bare->DrawEx(dst.at({0, 0, 4, 4}), 0, 0, &r, &p);
  // Refused by ReadData.
  Image refused = coded(2, 2, randomPels(4, 3));
  Bytes stream = stored(*refused);
  stream[28] = pel_FMT_A8R8G8B8;  // the storage format, after the 20 bytes of the image header and two flags
  refused = readBack(stream);
  EXPECT_EQ(reported("Data error"), 1);
  refused->DrawEx(dst.at({0, 0, 4, 4}), 0, 0, &r, &p);
  EXPECT_EQ(dst.bytes(), before);
}

TEST_F(AlphaDraw, DrawAlphaWeighsByTheFactorClamped) {
  const Pels pels = randomPels(8 * 3, 4);
  Image image = coded(8, 3, pels);
  const rectCTy r{0, 0, 8, 3};
  struct Case {
    float factor;
    int K;
  } cases[] = {{0.5f, 128},
               {0.999f, 255},
               {1.0f, 255},
               {-1.0f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {1e30f, 255},
               {-1e30f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    Destination got(pel_FMT_R5G6B5, 8, 3, 8), want(pel_FMT_R5G6B5, 8, 3, 8);
    image->DrawAlpha(got.at({0, 0, 8, 3}), 0, 0, &r, c.factor);
    const alphaOp::SrcAlphaK op{c.K};
    image->imgAlphaDraw<R8G8B8, R5G6B5, alphaOp::SrcAlphaK>(want.at({0, 0, 8, 3}), r, op, op);
    EXPECT_EQ(got.bytes(), want.bytes());
  }
}

TEST_F(AlphaDraw, CopiedOntoAnAlphaImageGivesBackItsPels) {
  const Pels pels = randomPels(6 * 5, 8);
  for (int storage : kStorages) {
    SCOPED_TRACE(storage);
    Image source = coded(6, 5, pels, {.storage = storage});
    imgAlpha glyphs;
    glyphs.SetSize(9, 7, nullptr);
    source->DrawEx(&glyphs, 2, 1, nullptr, nullptr);  // no parameters: nothing
    EXPECT_EQ(glyphs.runs, nullptr);
    const imgDrawParams p = imgDrawParamsOf(pel_OP_COPY);
    const rectCTy whole{0, 0, 6, 5};
    source->DrawEx(&glyphs, 2, 1, &whole, &p);
    EXPECT_EQ(glyphs.data, nullptr);
    const Pels expected = decoded(*source), got = decoded(glyphs);
    int wrong = 0;
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) {
        const A8R8G8B8& g = got[size_t(y * 9 + x)];
        const bool under = x >= 2 && x < 8 && y >= 1 && y < 6;
        const A8R8G8B8 e = under ? expected[size_t((y - 1) * 6 + x - 2)] : A8R8G8B8{0, 0, 0, 0};
        wrong += e.a == 0 ? g.a != 0 : pelRaw(g) != pelRaw(e);
      }
    EXPECT_EQ(wrong, 0);
  }
}

// The vector spans against the per-pel operations: a row of a transparent
// lead-in of 0 to 15 pels (every place in a block of 16, the widest), then
// n pels of one kind, then transparent pels, drawn at every level onto
// random destination pels. The span's colours end the colour array, so a
// read past them is an ASan fault.
TEST_F(AlphaDraw, VectorSpansDrawAsThePerPelOperations) {
  std::mt19937 rng(31);
  int compared = 0;
  for (int storage : kStorages)
    for (int format : {pel_FMT_R5G6B5, pel_FMT_X8R8G8B8})
      for (int op = cellCopy; op <= cellSrcAlphaK; ++op)
        for (bool translucent : {false, true})
          for (int n = 0; n <= 70; ++n)
            for (int lead = 0; lead < 16; ++lead) {
              const int w = lead + n + 3;
              Pels pels(size_t(w), A8R8G8B8{0, 0, 0, 0});
              for (int i = 0; i < n; ++i) {
                const uint32_t v = rng();
                pels[size_t(lead + i)] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                                          uint8_t(translucent ? 1 + v % 254 : 255)};
              }
              Image image = coded(w, 1, pels, {.storage = storage});
              const int K = int(rng() % 256);
              Bytes first;
              for (int level : kLevels) {
                vector_level::force(level);
                Destination dst(format, w, 1, w, 0);
                uint8_t* p = dst.pel(0, 0);
                std::mt19937 fill{uint32_t(n)};
                for (int i = 0; i < w * pelBytes(format); ++i) p[i] = uint8_t(fill());
                imgDrawParams params{};
                params.scaleX = params.scaleY = 1.0f;
                const rectCTy r{0, 0, w, 1};
                imgAlphaKernelOf(format, false, false, op, storage)(*image, dst.at(r), r, params, K);
                if (first.empty())
                  first = dst.bytes();
                else
                  EXPECT_EQ(dst.bytes(), first) << "storage " << storage << " onto " << format << " op " << op
                                                << " n " << n << " lead " << lead << " level " << level;
                ++compared;
              }
            }
  vector_level::force(-1);
  EXPECT_EQ(compared, 4 * 2 * 4 * 2 * 71 * 16 * int(std::size(kLevels)));
}

// A destination of w x h pels in a buffer of exactly that many: a write or
// read past the last pel is an ASan fault.
struct TightDestination {
  Bytes pels;
  imgRowCTy image;
  TightDestination(int format, int w, int h) : pels(size_t(w) * h * size_t(pelBytes(format))) {
    pelFmtDesc d;
    d.Set(format, nullptr);
    image.SetSize(w, h, &d);
    memHooks.free(image.buffer);
    image.buffer = pels.data();
    image.ownsBuffer = 0;
  }
  ~TightDestination() {
    image.Unlock();
    image.buffer = nullptr;
  }
  imgRowCTy* at(const rectCTy& r) {
    image.Unlock();
    image.Lock(&r, img_LOCK_READWRITE);
    return &image;
  }
};

namespace {

// Pels in runs whose lengths `length` draws (the kinds random) for each row
// in turn, runs carried across the ends of rows; with `changing`, each run's
// kind differs from the one before (the coder joins runs of one kind).
Pels runsOf(int w, int h, std::mt19937& rng, bool changing, const std::function<int(int row)>& length) {
  Pels pels;
  int kind = 0;
  while (pels.size() < size_t(w * h)) {
    kind = changing ? (kind + 1 + int(rng() % 2)) % 3 : int(rng() % 3);
    const int n = length(int(pels.size()) / w);
    for (int i = 0; i < n; ++i) {
      const uint32_t v = rng();
      pels.push_back({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16),
                      uint8_t(kind == 0 ? 0 : kind == 2 ? 255 : 1 + v % 254)});
    }
  }
  pels.resize(size_t(w * h));
  return pels;
}

// What a stream may hold and the coder never makes, with the same pels: a
// run of no pels before every fifth run, transparent runs coded as kind 3;
// and alpha bytes of 0 and 255 in every seventh translucent pel.
void makeHostile(imgAlpha& image) {
  std::vector<imgAlphaRun> runs;
  for (int i = 0; i < image.runCount; ++i) {
    const imgAlphaRun run = image.runs[i];
    if (i % 5 == 0) runs.push_back(imgAlphaRun(i % 3));
    runs.push_back((run & 3) == imgAlphaTransparent && i % 2 ? imgAlphaRun(run | 3) : run);
  }
  memHooks.free(image.runs);
  image.runs = static_cast<imgAlphaRun*>(memAlloc(runs.size() * sizeof(imgAlphaRun)));
  std::memcpy(image.runs, runs.data(), runs.size() * sizeof(imgAlphaRun));
  image.runCount = int(runs.size());
  for (int i = 0; i < image.alphaCount; i += 7) image.alphas[i] = uint8_t(i % 2 ? 255 : 0);
}

// The kernel's draw of the source rectangle r with K at every level against
// the portable code's: onto a destination of w x h random pels (from
// `seed`, rows w + 3 apart) locked at `to`, where it must write nothing
// outside its rows; then onto one of exactly w x h pels locked at the
// rectangle that ends it, past which a write is an ASan fault.
void expectEveryLevelDrawsAsPortable(imgAlphaDrawFn kernel, imgAlpha& image, int format, const rectCTy& r, int K,
                                     int w, int h, const rectCTy& to, uint32_t seed) {
  imgDrawParams params{};
  params.scaleX = params.scaleY = 1.0f;
  Bytes portable;
  for (int level : kLevels) {
    vector_level::force(level);
    Destination dst(format, w, h, w + 3);
    std::mt19937 fill{seed};
    for (uint8_t* p = dst.pel(0, 0); p != dst.pel(0, h); ++p) *p = uint8_t(fill());
    kernel(image, dst.at(to), r, params, K);
    EXPECT_TRUE(dst.guardsIntact());
    if (portable.empty())
      portable = dst.bytes();
    else
      EXPECT_EQ(dst.bytes(), portable) << "level " << level;
    TightDestination tight(format, w, h);
    kernel(image, tight.at({w - r.w, h - r.h, r.w, r.h}), r, params, K);
  }
  vector_level::force(-1);
}

}  // namespace

// The vector kernels' runs and stretches against the per-pel operations:
// pictures of runs of every length (streaks of one-pel runs, runs crossing
// the ends of rows, rows longer than a stage, rows of short runs and of long
// ones by turns, so that a row is drawn otherwise than the one before, rows
// of runs of 1 to 32 pels, which SrcAlpha and SrcAlphaK stage whole),
// whose last pels are a visible one, ten transparent ones and a visible one,
// so that the colours or the alpha bytes end a few pels before the draw
// does; each picture also as a stream may hold it (makeHostile). Drawn whole
// and by rectangles that start and end inside runs, at every level onto
// random pels of rows longer than the rectangle, and once more onto a
// destination that ends with the rectangle. Reads past the source's arrays
// and past the destination are ASan faults; other writes outside the
// rectangle show in the bytes around it.
TEST_F(AlphaDraw, RunsOfEveryLengthDrawAsThePerPelOperations) {
  std::mt19937 rng(57);
  // Half the runs one pel long, the rest up to 80.
  auto halfOnes = [&](int) { return rng() % 2 ? 1 : 1 + int(rng() % 80); };
  // Runs of 1 to 128 pels, about equal shares of the pels in runs of 1, 2,
  // 3-4, ..., 65-128 (each band as often as 1 / its mean length).
  const double shares[] = {1.0, 1 / 2.0, 1 / 3.5, 1 / 6.5, 1 / 12.5, 1 / 24.5, 1 / 48.5, 1 / 96.5};
  std::discrete_distribution<int> band(std::begin(shares), std::end(shares));
  auto bands = [&](int) {
    const int b = band(rng), shortest = b == 0 ? 1 : (1 << (b - 1)) + 1;
    return shortest + int(rng() % uint32_t((1 << b) - shortest + 1));
  };
  // Rows of runs of 1 to 3 pels and of 20 to 59 by turns.
  auto turns = [&](int row) { return row % 2 ? 20 + int(rng() % 40) : 1 + int(rng() % 3); };
  struct Picture {
    int w, h;
    int lastAlpha;  // of the visible pels at the end: 255 opaque, else translucent
    Pels pels;
  } pictures[] = {
      {70, 5, 255, runsOf(70, 5, rng, false, halfOnes)},
      {131, 3, 77, runsOf(131, 3, rng, false, halfOnes)},
      {19, 7, 200, runsOf(19, 7, rng, false, halfOnes)},
      {300, 6, 255, runsOf(300, 6, rng, true, bands)},
      {97, 4, 77, runsOf(97, 4, rng, true, [](int) { return 1; })},
      {90, 8, 200, runsOf(90, 8, rng, true, turns)},
      {300, 6, 77, runsOf(300, 6, rng, true, [&](int) { return 1 + int(rng() % 32); })},
  };
  for (Picture& picture : pictures) {
    const int w = picture.w, h = picture.h;
    Pels& pels = picture.pels;
    for (size_t i = pels.size() - 12; i < pels.size(); ++i)
      pels[i].a = uint8_t(i == pels.size() - 12 || i == pels.size() - 1 ? picture.lastAlpha : 0);
    const rectCTy rects[] = {{0, 0, w, h}, {1, 0, w - 1, h}, {0, 1, w - 2, h - 1}, {w / 3, 1, w / 2, h - 2},
                             {w - 1, 0, 1, h}, {2, h - 1, w - 2, 1}};
    for (bool hostile : {false, true})
      for (int storage : {pel_FMT_R8G8B8, pel_FMT_X8R8G8B8}) {
        Image image = coded(w, h, pels, {.storage = storage});
        if (hostile) makeHostile(*image);
        for (int format : {pel_FMT_R5G6B5, pel_FMT_X8R8G8B8})
          for (int op = cellCopy; op <= cellSrcAlphaK; ++op)
            for (const rectCTy& r : rects) {
              SCOPED_TRACE(::testing::Message() << w << "x" << h << (hostile ? " hostile" : "") << " storage "
                                                << storage << " onto " << format << " op " << op << " rect " << r.x
                                                << "," << r.y << " " << r.w << "x" << r.h);
              const int K = int(rng() % 256);
              const uint32_t seed = rng();
              expectEveryLevelDrawsAsPortable(imgAlphaKernelOf(format, false, false, op, storage), *image, format,
                                              r, K, w, h, r, seed);
            }
      }
  }
}

namespace {

// Soft-edged discs of radius 9 on a 20-pel grid: each disc's row a run of
// translucent pels, one of opaque ones and one of translucent ones again.
Pels discs(int w, int h) {
  Pels pels(size_t(w) * size_t(h), A8R8G8B8{0, 0, 0, 0});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int cx = x / 20 * 20 + 10, cy = y / 20 * 20 + 10;
      const float d = std::hypot(float(x - cx), float(y - cy));
      const int a = std::clamp(int(std::lround((9.0f - d) / 3.0f * 255.0f)), 0, 255);
      pels[size_t(y) * w + x] = {uint8_t(x * 7), uint8_t(y * 5), uint8_t(x ^ y), uint8_t(a)};
    }
  return pels;
}

}  // namespace

// Copy writes every visible pel's colour alike, translucent or opaque, and
// leaves the pels under transparent ones; the vector kernels draw the
// visible runs that follow each other as one stretch, at the first Copy
// from the runs, at the second from the image's view of its stretches (but
// where they are too short). Pictures of the kinds the draw meets, 800 pels
// wide: soft-edged discs; runs of 1 to 32 pels of changing kinds; a kind
// changing at every pel (drawn from the runs); runs of every length in
// bands; every pel translucent (the coder's runs of 16383 pels, one after
// another, cross the rows). Each also as a stream may hold it
// (makeHostile). Drawn twice at every level (an image of its own each) from
// both 8-bit storage forms onto R5G6B5 and X8R8G8B8 rows that start at every
// place before a 32-byte boundary, against the pels themselves.
TEST_F(AlphaDraw, CopyDrawsTheVisiblePelsOfEveryKindAlike) {
  constexpr int w = 800, h = 24;
  std::mt19937 rng(91);
  const double shares[] = {1.0, 1 / 2.0, 1 / 3.5, 1 / 6.5, 1 / 12.5, 1 / 24.5, 1 / 48.5, 1 / 96.5};
  std::discrete_distribution<int> band(std::begin(shares), std::end(shares));
  auto bands = [&](int) {
    const int b = band(rng), shortest = b == 0 ? 1 : (1 << (b - 1)) + 1;
    return shortest + int(rng() % uint32_t((1 << b) - shortest + 1));
  };
  Pels allTranslucent = runsOf(w, h, rng, false, [](int) { return 1; });
  for (A8R8G8B8& p : allTranslucent) p.a = uint8_t(1 + p.r % 254);
  const struct {
    const char* name;
    Pels pels;
  } pictures[] = {
      {"discs", discs(w, h)},
      {"runs of 1 to 32", runsOf(w, h, rng, true, [&](int) { return 1 + int(rng() % 32); })},
      {"alternating", runsOf(w, h, rng, true, [](int) { return 1; })},
      {"bands", runsOf(w, h, rng, true, bands)},
      {"translucent", allTranslucent},
  };
  constexpr int kShift = 11;  // the rows' pitch past w: each row starts elsewhere before a boundary
  int compared = 0;
  for (const auto& picture : pictures)
    for (bool hostile : {false, true})
      for (int storage : {pel_FMT_R8G8B8, pel_FMT_X8R8G8B8})
        for (int format : {pel_FMT_R5G6B5, pel_FMT_X8R8G8B8})
          for (int level : kLevels) {
            Image image = coded(w, h, picture.pels, {.storage = storage});
            if (hostile) makeHostile(*image);
            vector_level::force(level);
            for (int draw = 1; draw <= 2; ++draw) {
              SCOPED_TRACE(::testing::Message() << picture.name << (hostile ? " hostile" : "") << " storage "
                                                << storage << " onto " << format << " level " << level << " draw "
                                                << draw);
              Destination dst(format, w, h, w + kShift);
              std::mt19937 fill{uint32_t(compared)};
              for (uint8_t* p = dst.pel(0, 0); p != dst.pel(0, h); ++p) *p = uint8_t(fill());
              const Bytes before = dst.bytes();
              imgDrawParams params{};
              params.scaleX = params.scaleY = 1.0f;
              const rectCTy r{0, 0, w, h};
              imgAlphaKernelOf(format, false, false, cellCopy, storage)(*image, dst.at(r), r, params, 0);
              // Each pel as it was, or its colour where the source's is visible.
              Bytes want = before;
              for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                  const A8R8G8B8& s = picture.pels[size_t(y) * w + x];
                  if (s.a == 0) continue;
                  uint8_t* p = want.data() + (dst.pel(x, y) - dst.bytes().data());
                  if (format == pel_FMT_X8R8G8B8) {
                    p[0] = s.b, p[1] = s.g, p[2] = s.r, p[3] = 255;
                  } else {
                    const int word = (s.r >> 3) << 11 | (s.g >> 2) << 5 | s.b >> 3;
                    p[0] = uint8_t(word), p[1] = uint8_t(word >> 8);
                  }
                }
              EXPECT_EQ(dst.bytes(), want);
              EXPECT_TRUE(dst.guardsIntact());
              ++compared;
            }
          }
  vector_level::force(-1);
  EXPECT_EQ(compared, 5 * 2 * 2 * 2 * int(std::size(kLevels)) * 2);
}

namespace {

// The colours' bytes of B, G, R turned over, in a new block; the old one is
// still held when it is allocated.
uint8_t* otherColours(const imgAlpha& image) {
  const int bytes = imgAlphaColourBytes(image.storageFormat);
  auto* fresh = static_cast<uint8_t*>(memAlloc(size_t(image.colorCount) * size_t(bytes)));
  for (int64_t i = 0; i < int64_t(image.colorCount) * bytes; ++i)
    fresh[i] = bytes == 4 && i % 4 == 3 ? image.colors[i] : uint8_t(~image.colors[i]);
  return fresh;
}

}  // namespace

// Copy at the vector levels draws from a view of the image's stretches and
// of its colours per destination format, made at its second Copy onto each
// (the first walks the runs): after each way the coded pels, their storage
// format or the size change, the view is gone, and Copy onto either format
// draws what the portable code draws of the image as it is then, from the
// runs and then from the view. Code that gives the image a new colours block
// of the same count itself is seen at the next Copy; so are new blocks in
// the old ones' places after FreeData, and a conversion of the colours to
// another storage format and back, whose last block may lie where the
// first did.
TEST_F(AlphaDraw, CopyFollowsThePelsAfterTheyChange) {
  constexpr int w = 40, h = 6;
  std::mt19937 rng(17);
  const Pels first = runsOf(w, h, rng, true, [&](int) { return 1 + int(rng() % 12); });
  const Pels second = runsOf(w, h, rng, true, [&](int) { return 1 + int(rng() % 12); });
  const Bytes secondStored = stored(*coded(w, h, second, {.storage = pel_FMT_X8R8G8B8}));
  const A8R8G8B8 keyed = *std::find_if(first.begin(), first.end(), [](const A8R8G8B8& p) { return p.a == 255; });
  const struct {
    const char* name;
    std::function<void(imgAlpha&)> change;
    bool seenAtTheNextCopy = false;  // written past the image's members: the view stays until then
  } changes[] = {
      {"Encode", [&](imgAlpha& image) { image.Encode(reinterpret_cast<const uint8_t*>(second.data())); }},
      {"SetColorKeyRGB",
       [&](imgAlpha& image) { image.SetColorKeyRGB(uint32_t(keyed.b | keyed.g << 8 | keyed.r << 16 | 0xFF << 24)); }},
      {"a lock written",
       [](imgAlpha& image) {
         image.Lock(nullptr, img_LOCK_READWRITE);
         auto* pels = reinterpret_cast<A8R8G8B8*>(image.data);
         for (int i = 0; i < w * h; i += 7) pels[i].a = uint8_t(i % 3 == 0 ? 0 : 255);
         image.Unlock();
       }},
      {"Read", [&](imgAlpha& image) {
         ExactStream s(secondStored);
         image.Read(&s.stream);
       }},
      {"FreeData", [](imgAlpha& image) { image.FreeData(); }},
      {"SetSize", [](imgAlpha& image) { image.SetSize(w / 2, h * 2, nullptr); }},
      {"ConvertColors to R5G6B5",
       [](imgAlpha& image) {
         const int to = pel_FMT_R5G6B5;
         image.ConvertColors(&to);
       }},
      {"a new colours block of the same count",
       [](imgAlpha& image) {
         uint8_t* fresh = otherColours(image);
         memHooks.free(image.colors);
         image.colors = fresh;
       },
       true},
      {"FreeData, then the runs again with new colours in new blocks",
       [](imgAlpha& image) {
         const std::vector<imgAlphaRun> runs(image.runs, image.runs + image.runCount);
         const Bytes alphas(image.alphas, image.alphas + image.alphaCount);
         uint8_t* colours = otherColours(image);
         const int64_t colourBytes = int64_t(image.colorCount) * imgAlphaColourBytes(image.storageFormat);
         const Bytes newColours(colours, colours + colourBytes);
         memHooks.free(colours);
         const int runCount = image.runCount, alphaCount = image.alphaCount, colorCount = image.colorCount;
         image.FreeData();
         image.runs = static_cast<imgAlphaRun*>(memAlloc(runs.size() * sizeof(imgAlphaRun)));
         std::copy(runs.begin(), runs.end(), image.runs);
         image.alphas = static_cast<uint8_t*>(memAlloc(alphas.size()));
         std::copy(alphas.begin(), alphas.end(), image.alphas);
         image.colors = static_cast<uint8_t*>(memAlloc(newColours.size()));
         std::copy(newColours.begin(), newColours.end(), image.colors);
         image.runCount = runCount;
         image.alphaCount = alphaCount;
         image.colorCount = colorCount;
       }},
  };
  const int formats[] = {pel_FMT_R5G6B5, pel_FMT_X8R8G8B8};
  vector_level::force(-1);
  const bool viewed = vector_level::current() != vector_level::portable;  // the processor has a vector level
  for (const auto& c : changes)
    for (int storage : {pel_FMT_R8G8B8, pel_FMT_X8R8G8B8}) {
      SCOPED_TRACE(::testing::Message() << c.name << " storage " << storage);
      Image image = coded(w, h, first, {.storage = storage});
      auto drawn = [&](int format, int level) {
        vector_level::force(level);
        const rectCTy r{0, 0, image->width, image->height};
        Destination dst(format, r.w, r.h, r.w + 3);
        imgDrawParams params{};
        params.scaleX = params.scaleY = 1.0f;
        imgAlphaKernelOf(format, false, false, cellCopy, storage)(*image, dst.at(r), r, params, 0);
        return dst.bytes();
      };
      for (int format : formats)
        for (int level : kLevels) EXPECT_EQ(drawn(format, level), drawn(format, vector_level::portable));
      EXPECT_EQ(image->CopyViewBytes() > 0, viewed);
      c.change(*image);
      EXPECT_EQ(image->CopyViewBytes() > 0, viewed && c.seenAtTheNextCopy);
      // Read leaves X8R8G8B8; the other conversion comes back.
      if (image->storageFormat != storage) image->ConvertColors(&storage);
      for (int format : formats) {
        SCOPED_TRACE(::testing::Message() << "onto " << format);
        for (int level : kLevels) EXPECT_EQ(drawn(format, level), drawn(format, vector_level::portable)) << level;
      }
    }
  vector_level::force(-1);
}

namespace {

// Each row's stretches of visible pels as {row, first column, pels, index of
// the first one's colour}.
using Stretches = std::vector<std::array<int64_t, 4>>;

// The stretches of the view.
Stretches ofView(const alphaCopyView::View& view) {
  Stretches out;
  for (int y = 0; y < view.height; ++y)
    for (int64_t i = view.rows[y].first, colour = view.rows[y].colour; i < view.rows[y + 1].first; ++i) {
      out.push_back({y, view.stretches[i].start, view.stretches[i].count, colour});
      colour += view.stretches[i].count;
    }
  return out;
}

// The stretches of the runs, pel by pel: kinds 1 and 2 visible, the pels
// past the runs transparent.
Stretches ofRuns(const imgAlpha& image) {
  std::vector<bool> visible;
  for (int i = 0; i < image.runCount; ++i)
    visible.insert(visible.end(), image.runs[i] >> 2, (image.runs[i] & 3) == 1 || (image.runs[i] & 3) == 2);
  visible.resize(size_t(image.width) * size_t(image.height), false);
  Stretches out;
  int64_t colour = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      if (!visible[size_t(y) * image.width + x]) continue;
      if (x > 0 && visible[size_t(y) * image.width + x - 1])
        ++out.back()[2];
      else
        out.push_back({y, x, 1, colour});
      ++colour;
    }
  return out;
}

}  // namespace

// Copy's view lists each row's stretches of visible pels with the index of
// their colours: runs that cross the ends of rows, streams with runs of no
// pels and of kind 3, a picture wholly transparent (a view without
// stretches); and there is none where the stretches are under 4 pels on
// average (a kind changing at every pel, an image 1 pel wide) or there are
// no pels. The view is made without vector code: this holds everywhere.
TEST_F(AlphaDraw, CopyViewListsEachRowsStretches) {
  std::mt19937 rng(5);
  const struct {
    const char* name;
    int w, h;
    Pels pels;
    bool hostile, viewed;
  } cases[] = {
      {"runs across rows", 37, 9, runsOf(37, 9, rng, true, [&](int) { return 1 + int(rng() % 60); }), false, true},
      {"a hostile stream", 37, 9, runsOf(37, 9, rng, true, [&](int) { return 1 + int(rng() % 60); }), true, true},
      {"opaque", 5, 3, Pels(15, A8R8G8B8{1, 2, 3, 255}), false, true},
      {"transparent", 8, 4, Pels(32, A8R8G8B8{1, 2, 3, 0}), false, true},
      {"alternating", 40, 3, runsOf(40, 3, rng, true, [](int) { return 1; }), false, false},
      {"1 pel wide", 1, 30, Pels(30, A8R8G8B8{1, 2, 3, 255}), false, false},
      {"no pels", 0, 0, Pels{}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Image image = coded(c.w, c.h, c.pels);
    if (c.hostile) makeHostile(*image);
    const alphaCopyView::ConvertFn none = [](const uint8_t*, uint8_t*, int64_t) {};
    EXPECT_EQ(image->CopyView({0, 0, c.w, c.h}, 0, none), nullptr);  // the first Copy walks the runs
    const alphaCopyView::View* view = image->CopyView({0, 0, c.w, c.h}, 0, none);
    ASSERT_EQ(view != nullptr, c.viewed);
    if (view) {
      EXPECT_EQ(ofView(*view), ofRuns(*image));
    }
  }
}

// Copy's view serves only rectangles inside the image (callers keep draws
// there): a kernel called with one that reaches past its top, left, right or
// bottom walks the runs at every level as the portable code does, where the
// view would have read rows it does not have; one inside draws from the view.
TEST_F(AlphaDraw, CopyOfARectangleReachingOutTheImageIsWalkedOverTheRuns) {
  constexpr int w = 30, h = 5;
  std::mt19937 rng(23);
  const Pels pels = runsOf(w, h, rng, true, [&](int) { return 4 + int(rng() % 20); });
  // The last: past the last row's end, then the bottom.
  const rectCTy rects[] = {{0, -1, w, 3}, {-3, 1, 12, 2}, {5, 0, w, 2},
                           {0, 3, w, 4},  {2, 1, 20, 3},  {w - 4, h - 1, 10, 2}};
  for (int storage : {pel_FMT_R8G8B8, pel_FMT_X8R8G8B8})
    for (int format : {pel_FMT_R5G6B5, pel_FMT_X8R8G8B8})
      for (const rectCTy& r : rects) {
        SCOPED_TRACE(::testing::Message() << "storage " << storage << " onto " << format << " rectangle " << r.x
                                          << ", " << r.y << ", " << r.w << ", " << r.h);
        Image image = coded(w, h, pels, {.storage = storage});
        auto drawn = [&](int level) {
          vector_level::force(level);
          Destination dst(format, r.w, r.h, r.w + 5);
          imgDrawParams params{};
          params.scaleX = params.scaleY = 1.0f;
          imgAlphaKernelOf(format, false, false, cellCopy, storage)(*image, dst.at({0, 0, r.w, r.h}), r, params, 0);
          EXPECT_TRUE(dst.guardsIntact());
          return dst.bytes();
        };
        const Bytes portable = drawn(vector_level::portable);
        for (int level : kLevels) EXPECT_EQ(drawn(level), portable) << "level " << level;
      }
  vector_level::force(-1);
}

// Every operation's vector walk against the portable walk over rectangles
// inside the image and reaching past each of its edges: left, right, top,
// bottom, and past the last row's end (the runs end inside the row) then
// the bottom. Pictures of one run of each kind (so that every row ends at
// the runs' end), long runs and single pels; both 8-bit storage forms onto
// both destinations, at every level. The source's runs end their array: a
// step past them is an ASan fault, as is a write past a destination that
// ends with the rectangle.
TEST_F(AlphaDraw, EveryLevelWalksRectanglesReachingOutAsThePortableCode) {
  std::mt19937 rng(67);
  auto one = [](int w, int h, uint8_t a) { return Pels(size_t(w) * h, A8R8G8B8{40, 90, 200, a}); };
  const struct {
    const char* name;
    int w, h;
    Pels pels;
  } pictures[] = {
      {"one opaque run", 24, 6, one(24, 6, 255)},
      {"one translucent run", 17, 5, one(17, 5, 99)},
      {"one transparent run", 9, 4, one(9, 4, 0)},
      {"long runs", 45, 7, runsOf(45, 7, rng, true, [&](int) { return 20 + int(rng() % 100); })},
      {"single pels", 23, 5, runsOf(23, 5, rng, true, [](int) { return 1; })},
  };
  for (const auto& picture : pictures) {
    const int w = picture.w, h = picture.h;
    std::vector<rectCTy> rects = {{w - 4, h - 1, 10, 2}, {-3, 1, 8, 2},    {w - 5, 1, 9, 3}, {2, -2, w - 3, 4},
                                  {1, h - 2, w - 2, 5},  {-2, -1, w + 4, h + 2}, {0, 0, w, h}, {3, 1, w - 5, h - 2}};
    while (rects.size() < 24) {
      const int x = int(rng() % uint32_t(2 * w + 4)) - w, y = int(rng() % uint32_t(2 * h + 3)) - h;
      rects.push_back({x, y, 1 + int(rng() % uint32_t(2 * w)), 1 + int(rng() % uint32_t(h + 3))});
    }
    for (int storage : {pel_FMT_R8G8B8, pel_FMT_X8R8G8B8}) {
      Image image = coded(w, h, picture.pels, {.storage = storage});
      for (int format : {pel_FMT_R5G6B5, pel_FMT_X8R8G8B8})
        for (int op = cellCopy; op <= cellSrcAlphaK; ++op)
          for (const rectCTy& r : rects) {
            SCOPED_TRACE(::testing::Message() << picture.name << " storage " << storage << " onto " << format
                                              << " op " << op << " rectangle " << r.x << ", " << r.y << ", " << r.w
                                              << ", " << r.h);
            const int K = int(rng() % 256);
            const uint32_t seed = rng();
            expectEveryLevelDrawsAsPortable(imgAlphaKernelOf(format, false, false, op, storage), *image, format, r,
                                            K, r.w, r.h, {0, 0, r.w, r.h}, seed);
          }
    }
  }
}

namespace {

// Allocations fail from the nth call on (counted from 1) while it lives.
class FailingFrom {
 public:
  explicit FailingFrom(int n) : saved_(memHooks) {
    calls() = 0;
    failFrom() = n;
    saved() = saved_.alloc;
    memHooks.alloc = [](size_t size) { return ++calls() >= failFrom() ? nullptr : saved()(size); };
  }
  ~FailingFrom() { memHooks = saved_; }
  FailingFrom(const FailingFrom&) = delete;
  FailingFrom& operator=(const FailingFrom&) = delete;
  static int& calls() {
    static int n = 0;
    return n;
  }

 private:
  static int& failFrom() {
    static int n = 0;
    return n;
  }
  static void* (*&saved())(size_t) {
    static void* (*alloc)(size_t) = nullptr;
    return alloc;
  }
  memHookTable saved_;
};

}  // namespace

// Where the memory of Copy's view (four blocks: the view, its rows, its
// stretches, the colours for the destination's format) cannot be had, at
// any of its blocks, the second Copy draws from the runs as the first did
// and frees what it had (a leak fails the sanitizer build); the next Copy
// with the memory makes the view.
TEST_F(AlphaDraw, CopyWithoutMemoryForItsViewDrawsFromTheRuns) {
  constexpr int w = 50, h = 6;
  std::mt19937 rng(29);
  const Pels pels = runsOf(w, h, rng, true, [&](int) { return 4 + int(rng() % 20); });
  const rectCTy r{0, 0, w, h};
  for (int format : {pel_FMT_R5G6B5, pel_FMT_X8R8G8B8})
    for (int failing = 1; failing <= 4; ++failing) {
      SCOPED_TRACE(::testing::Message() << "onto " << format << ", allocation " << failing << " failing");
      Image image = coded(w, h, pels);
      auto drawn = [&](int level, int failingFrom) {
        vector_level::force(level);
        Destination dst(format, w, h, w + 1);
        imgDrawParams params{};
        params.scaleX = params.scaleY = 1.0f;
        imgRowCTy* locked = dst.at(r);
        {
          const FailingFrom hooks(failingFrom);
          imgAlphaKernelOf(format, false, false, cellCopy, pel_FMT_R8G8B8)(*image, locked, r, params, 0);
        }
        return dst.bytes();
      };
      drawn(vector_level::avx512, INT32_MAX);
      const Bytes withoutView = drawn(vector_level::avx512, failing);
      const int dst = format == pel_FMT_X8R8G8B8;
      const alphaCopyView::ConvertFn convert = alphaRows::convertOf(0, dst);  // null: the processor has no vector level
      EXPECT_EQ(FailingFrom::calls() >= failing, convert != nullptr);  // the failing allocation was asked for
      EXPECT_EQ(withoutView, drawn(vector_level::portable, INT32_MAX));
      if (convert) {
        vector_level::force(-1);
        EXPECT_NE(image->CopyView(r, dst, convert), nullptr);
      }
    }
  vector_level::force(-1);
}

// Copy's view, made at the second Copy onto a format, takes 16 bytes a row
// and one more, 8 a stretch, and for each destination format Copy has drawn
// onto twice the visible pels' colours, 2 bytes a pel onto R5G6B5 (the word
// Copy writes) and 3 onto X8R8G8B8 (the bytes B, G, R), and the bytes a
// block may read before and after them; each level's colours are those.
// The picture: three rows with a stretch of 6 pels, one with 5, one
// transparent (23 visible pels: no level's blocks fit them whole).
TEST_F(AlphaDraw, CopyViewHoldsEachFormatsColoursInCountedBytes) {
  constexpr int w = 7, h = 5;
  Pels pels(size_t(w) * h, A8R8G8B8{1, 2, 3, 0});
  std::mt19937 rng(41);
  for (int y = 0; y < 4; ++y)
    for (int x = y < 3 ? 1 : 0; x < (y < 3 ? 7 : 5); ++x) {
      const uint32_t c = rng();
      pels[size_t(y) * w + x] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(x == 2 ? 77 : 255)};
    }
  constexpr int64_t visible = 23, pad = alphaCopyView::kLead + alphaCopyView::kPadding;
  const int64_t shared = int64_t(sizeof(alphaCopyView::View)) + (h + 1) * int64_t(sizeof(alphaCopyView::Row)) +
                         4 * int64_t(sizeof(alphaCopyView::Stretch));
  // The colours of each format, in pel order.
  Bytes want[2];
  for (const A8R8G8B8& p : pels) {
    if (!p.a) continue;
    const int word = (p.r >> 3) << 11 | (p.g >> 2) << 5 | p.b >> 3;
    want[0].insert(want[0].end(), {uint8_t(word), uint8_t(word >> 8)});
    want[1].insert(want[1].end(), {p.b, p.g, p.r});
  }
  const struct {
    const char* name;
    std::vector<int> formats;  // 0 R5G6B5, 1 X8R8G8B8, in the order drawn
    int64_t bytes;
  } cases[] = {
      {"none", {}, 0},
      {"once onto each", {0, 1}, 0},
      {"R5G6B5 twice", {0, 0}, shared + visible * 2 + pad},
      {"X8R8G8B8 twice", {1, 1}, shared + visible * 3 + pad},
      {"R5G6B5 three times", {0, 0, 0}, shared + visible * 2 + pad},
      {"both twice", {1, 0, 1, 0}, shared + visible * 5 + 2 * pad},
  };
  for (int level : {vector_level::sse2, vector_level::avx2, vector_level::avx512})
    for (int storage : {pel_FMT_R8G8B8, pel_FMT_X8R8G8B8})
      for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " level " << level << " storage " << storage);
        vector_level::force(level);
        if (vector_level::current() != level) continue;  // the processor has no such level
        Image image = coded(w, h, pels, {.storage = storage});
        const alphaCopyView::View* view = nullptr;
        for (int format : c.formats)
          view = image->CopyView({0, 0, w, h}, format, alphaRows::convertOf(storage == pel_FMT_X8R8G8B8, format));
        EXPECT_EQ(image->CopyViewBytes(), c.bytes);
        if (c.bytes == 0) continue;
        ASSERT_NE(view, nullptr);
        for (int format : c.formats)
          EXPECT_EQ(Bytes(view->colours[format], view->colours[format] + want[format].size()), want[format]);
      }
  vector_level::force(-1);
}
