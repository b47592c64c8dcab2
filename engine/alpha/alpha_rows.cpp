// The vector kernel of a cell at the draw's level.
#include "engine/alpha/alpha_rows.h"

#include "img/VectorLevel.h"

namespace alphaRows {

namespace {

// The kernels of the draw's level; null at the portable level.
const Kernels* current() {
  namespace vector = talvo::g::vector_level;
  const vector::Level level = vector::current();
  return level >= vector::avx512 ? avx512Kernels
         : level >= vector::avx2 ? avx2Kernels
         : level == vector::sse2 ? sse2Kernels
                                 : nullptr;
}

}  // namespace

DrawFn pick(int op, int store, int dst) {
  const Kernels* kernels = current();
  return kernels ? kernels->draws[op][store][dst] : nullptr;
}

alphaCopyView::ConvertFn convertOf(int store, int dst) {
  const Kernels* kernels = current();
  return kernels ? kernels->converts[store][dst] : nullptr;
}

}  // namespace alphaRows
