// The vector level of the image library's row kernels.
#include "img/VectorLevel.h"

#include <atomic>

namespace talvo::g::vector_level {
namespace {

// The forced level, or -1 while none is forced.
std::atomic<int> forced{-1};

Level detect() {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"))
    return avx512;
  if (__builtin_cpu_supports("avx2")) return avx2;
  if (__builtin_cpu_supports("sse2")) return sse2;
#endif
  return portable;
}

}  // namespace

Level supported() {
  // Detected on the first call only; the initialization of the local static is thread-safe.
  static const Level best = detect();
  return best;
}

Level current() {
  const int f = forced.load(std::memory_order_relaxed);
  // A forced value at or above the processor's best gives that best: forced 2 (AVX2) where
  // detect() found 1 (SSE2) runs at 1.
  return f < 0 || f >= supported() ? supported() : Level(f);
}

void force(int level) { forced.store(level, std::memory_order_relaxed); }

}  // namespace talvo::g::vector_level
