// The vector level the image library's row kernels run at: the portable
// code (the reference every vector kernel matches bit for bit), SSE2, AVX2,
// or AVX-512 (its foundation with the byte and word operations and the
// 128- and 256-bit forms: F, BW, VL). The level is the processor's best,
// read once; force() picks a lower one, so that tests (and benchmarks) can
// run every path. A level serves every row that has no kernel of its own
// with the kernel of the level below: code that picks by level asks for
// "at least".
#pragma once

namespace talvo::g::vector_level {

enum Level : int { portable = 0, sse2 = 1, avx2 = 2, avx512 = 3 };

// The level the kernels run at now.
Level current();
// The processor's best level.
Level supported();
// Forces a level; one above the processor's is taken down to it, and a
// negative value goes back to the processor's own.
void force(int level);

}  // namespace talvo::g::vector_level
