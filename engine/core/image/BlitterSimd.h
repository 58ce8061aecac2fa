// The vector forms of the blitter's colour arithmetic (BlitterPixelMath.h),
// shared by its kernel files: SSE2 on four pixels, AVX2 on eight. Each gives
// exactly the scalar formula's result.
#pragma once

#include <immintrin.h>

namespace blit {

// ---- SSE2 ------------------------------------------------------------------

inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

// (x * w + y * (255 - w)) >> 8 on 16-bit lanes; the sum stays below 65536.
inline __m128i Mix16(__m128i x, __m128i y, __m128i w) {
  const __m128i full = _mm_set1_epi16(255);
  __m128i sum = _mm_add_epi16(_mm_mullo_epi16(x, w), _mm_mullo_epi16(y, _mm_sub_epi16(full, w)));
  return _mm_srli_epi16(sum, 8);
}

// BlendOver on four pixels with a, the weight of each source pixel, in the
// low byte of its 32-bit lane (and nothing above it):
//   D = 0: d = s, D = a; else d = (s * a + d * (255 - a)) >> 8, D = max(a, D).
inline __m128i BlendOverSse2(__m128i s, __m128i d, __m128i a) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i destAlpha = _mm_srli_epi32(d, 24);
  // a in every 16-bit lane of its pixel.
  const __m128i a2 = _mm_or_si128(a, _mm_slli_epi32(a, 16));
  const __m128i mixLow =
      Mix16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi32(a2, a2));
  const __m128i mixHigh =
      Mix16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi32(a2, a2));
  const __m128i mixed = _mm_packus_epi16(mixLow, mixHigh);
  const __m128i colour = Select(_mm_cmpeq_epi32(destAlpha, zero), s, mixed);
  const __m128i alpha = _mm_slli_epi32(_mm_max_epi16(a, destAlpha), 24);
  return _mm_or_si128(_mm_and_si128(colour, _mm_set1_epi32(0x00FFFFFF)), alpha);
}

// Each 32-bit lane's low 16 bits (a value below 32768) in all four 16-bit
// lanes of a pixel's channels, for the pixels that unpacklo_epi8 (first) and
// unpackhi_epi8 (second) of a pixel vector hold.
inline void SpreadToChannels(__m128i w, __m128i* low, __m128i* high) {
  const __m128i packed = _mm_packs_epi32(w, w);              // w0 w1 w2 w3 w0 w1 w2 w3
  const __m128i pairs = _mm_unpacklo_epi16(packed, packed);  // w0 w0 w1 w1 w2 w2 w3 w3
  *low = _mm_unpacklo_epi32(pairs, pairs);
  *high = _mm_unpackhi_epi32(pairs, pairs);
}

// ---- AVX2 ------------------------------------------------------------------

// Mix16 on 16 lanes.
__attribute__((target("avx2"))) inline __m256i Mix16Avx2(__m256i x, __m256i y, __m256i w) {
  const __m256i full = _mm256_set1_epi16(255);
  __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(x, w), _mm256_mullo_epi16(y, _mm256_sub_epi16(full, w)));
  return _mm256_srli_epi16(sum, 8);
}

// BlendOverSse2 on eight pixels; the 128-bit lanes unpack and pack on their
// own, so pixel order is kept.
__attribute__((target("avx2"))) inline __m256i BlendOverAvx2(__m256i s, __m256i d, __m256i a) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i destAlpha = _mm256_srli_epi32(d, 24);
  const __m256i a2 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
  const __m256i mixLow =
      Mix16Avx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi32(a2, a2));
  const __m256i mixHigh =
      Mix16Avx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi32(a2, a2));
  const __m256i colour =
      _mm256_blendv_epi8(_mm256_packus_epi16(mixLow, mixHigh), s, _mm256_cmpeq_epi32(destAlpha, zero));
  const __m256i alpha = _mm256_slli_epi32(_mm256_max_epi16(a, destAlpha), 24);
  return _mm256_or_si256(_mm256_and_si256(colour, _mm256_set1_epi32(0x00FFFFFF)), alpha);
}

// SpreadToChannels within each 128-bit lane.
__attribute__((target("avx2"))) inline void SpreadToChannelsAvx2(__m256i w, __m256i* low, __m256i* high) {
  const __m256i packed = _mm256_packs_epi32(w, w);
  const __m256i pairs = _mm256_unpacklo_epi16(packed, packed);
  *low = _mm256_unpacklo_epi32(pairs, pairs);
  *high = _mm256_unpackhi_epi32(pairs, pairs);
}

}  // namespace blit
