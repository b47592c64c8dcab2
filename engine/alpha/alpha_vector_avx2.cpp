// The alpha image's vector kernels on AVX2: blocks of 8 pels (the units in
// alpha_vector_avx2.h). The file is compiled for AVX2; its kernels are only
// called where the processor has it.
#include "engine/alpha/alpha_rows.h"

#if defined(__AVX2__)
#include "engine/alpha/alpha_vector_avx2.h"

const alphaRows::Kernels* const alphaRows::avx2Kernels = &alphaVector::kKernels<alphaVector::V256>;

#else

const alphaRows::Kernels* const alphaRows::avx2Kernels = nullptr;

#endif
