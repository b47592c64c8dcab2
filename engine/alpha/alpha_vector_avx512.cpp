// The alpha image's vector kernels on AVX-512: alpha_vector.h's kernels over
// blocks of 16 pels, one 32-bit lane each, the last pels of a run in the
// AVX2 blocks of 8 (alpha_vector_avx2.h). The file is compiled for AVX-512
// (F, BW, VL); its kernels are only called where the processor has it.
#include "engine/alpha/alpha_rows.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__)
// GCC 12's AVX-512 intrinsics fill their unused operand with a value
// initialised from itself (GCC bug 105593), which -Wuninitialized and
// -Wmaybe-uninitialized report wherever they are inlined.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "engine/alpha/alpha_vector_avx2.h"

namespace alphaVector {
namespace {

struct V512 : talvo::g::simd::V512 {
  using Half = V256;
  static __m128i quarter(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static T words(const uint8_t* p) {
    return _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  static void storeWords(uint8_t* p, T v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm512_cvtepi32_epi16(v));
  }
  static T widen8(const uint8_t* p) { return _mm512_cvtepu8_epi32(quarter(p)); }
  static T kinds(const uint8_t* p) { return _mm512_cvtepi8_epi32(quarter(p)); }
  static uint32_t signs(T v) { return _mm512_cmplt_epi32_mask(v, zero()); }
  // Bytes 0-47, from the loads of bytes 0-31 and 16-47 (spread3).
  static T colours3(const uint8_t* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
    return spread3(_mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1),
                   _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 12, 0, 13, 14, 15, 0));
  }
  // colours3 of bytes 0-47 of v.
  static T colours3Of(T v) { return spread3(v, _mm512_setr_epi32(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0)); }
  // Colours of 3 bytes from the 32-bit words of v that `words` names, three
  // to a 128-bit lane (bytes 0-11, 12-23, 24-35, 36-47 of the colours),
  // then each lane's bytes to the colours' lanes.
  static T spread3(T v, T words) {
    const __m128i bytes = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    return _mm512_shuffle_epi8(_mm512_permutexvar_epi32(words, v), _mm512_broadcast_i32x4(bytes));
  }
  // The first n bytes (0 to 63) from p, the rest 0; the bytes past them are
  // not read. And back: the first n bytes of v to p.
  static __mmask64 firstBytes(int n) { return (__mmask64(1) << n) - 1; }
  static T loadFirst(const uint8_t* p, int n) { return _mm512_maskz_loadu_epi8(firstBytes(n), p); }
  static void storeFirst(uint8_t* p, T v, int n) { _mm512_mask_storeu_epi8(p, firstBytes(n), v); }
  // The first n (0 to 15) of storeWords's words.
  static void storeWordsFirst(uint8_t* p, T v, int n) {
    _mm256_mask_storeu_epi16(p, __mmask16((1u << n) - 1), _mm512_cvtepi32_epi16(v));
  }
  static T expand(T v, uint32_t bits) { return _mm512_maskz_expand_epi32(__mmask16(bits), v); }
  static T expandAlphas(const uint8_t* p, uint32_t bits, T) {
    const T a = expand(widen8(p), bits);
    return or_(a, slli32<16>(a));
  }
};

}  // namespace
}  // namespace alphaVector

const alphaRows::Kernels* const alphaRows::avx512Kernels = &alphaVector::kKernels<alphaVector::V512>;

#else

const alphaRows::Kernels* const alphaRows::avx512Kernels = nullptr;

#endif
