// The bilinear row kernels of the blitter: samples along a rotated row
// blended by the smooth rule. Scalar, SSE2 (four pixels a step) and AVX2
// (eight, where the processor has it); every vector path gives exactly the
// scalar rule's result.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/core/image/BlitterPixelMath.h"
#include "engine/core/image/BlitterRoutines.h"
#include "engine/core/image/BlitterSimd.h"

using blit::BlendOver;

namespace {

// ---- Weights of SampleBilinear in 16-bit channel lanes --------------------

// w11 = (fx * fy) >> 8, w10 = fx - w11, w01 = fy - w11, w00 = 256 - fx - fy + w11,
// every weight at most 256 and fx * fy below 65536, so 16-bit lanes hold them.
struct Weights16 {
  __m128i w00, w10, w01, w11;
};

inline Weights16 BilinearWeights(__m128i fx, __m128i fy) {
  const __m128i w11 = _mm_srli_epi16(_mm_mullo_epi16(fx, fy), 8);
  return {_mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(_mm_set1_epi16(256), fx), fy), w11),
          _mm_sub_epi16(fx, w11), _mm_sub_epi16(fy, w11), w11};
}

// (c00 * w00 + c10 * w10 + c01 * w01 + c11 * w11) >> 8 on 16-bit channel lanes:
// the weights sum to 256, so the sum stays below 65536.
inline __m128i Interpolate16(__m128i c00, __m128i c10, __m128i c01, __m128i c11, const Weights16& w) {
  const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c00, w.w00), _mm_mullo_epi16(c10, w.w10)),
                                    _mm_add_epi16(_mm_mullo_epi16(c01, w.w01), _mm_mullo_epi16(c11, w.w11)));
  return _mm_srli_epi16(sum, 8);
}

// Four samples from their four neighbours (one pixel each per 32-bit lane)
// and their fractions (fx, fy in the low 16 bits of each 32-bit lane).
inline __m128i SampleFourSse2(__m128i c00, __m128i c10, __m128i c01, __m128i c11, __m128i fx, __m128i fy) {
  const __m128i zero = _mm_setzero_si128();
  __m128i fxLow, fxHigh, fyLow, fyHigh;
  blit::SpreadToChannels(fx, &fxLow, &fxHigh);
  blit::SpreadToChannels(fy, &fyLow, &fyHigh);
  const Weights16 low = BilinearWeights(fxLow, fyLow), high = BilinearWeights(fxHigh, fyHigh);
  const __m128i sumLow = Interpolate16(_mm_unpacklo_epi8(c00, zero), _mm_unpacklo_epi8(c10, zero),
                                       _mm_unpacklo_epi8(c01, zero), _mm_unpacklo_epi8(c11, zero), low);
  const __m128i sumHigh = Interpolate16(_mm_unpackhi_epi8(c00, zero), _mm_unpackhi_epi8(c10, zero),
                                        _mm_unpackhi_epi8(c01, zero), _mm_unpackhi_epi8(c11, zero), high);
  return _mm_packus_epi16(sumLow, sumHigh);
}

// The smooth rule on four samples: a = (A * g) >> 8, then BlendOver, no skip.
inline __m128i SmoothOverSse2(__m128i sample, __m128i d, __m128i g) {
  const __m128i a = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(sample, 24), g), 8);
  return blit::BlendOverSse2(sample, d, a);
}

// ---- AVX2 ------------------------------------------------------------------

struct Weights16Avx2 {
  __m256i w00, w10, w01, w11;
};

__attribute__((target("avx2"))) inline Weights16Avx2 BilinearWeightsAvx2(__m256i fx, __m256i fy) {
  const __m256i w11 = _mm256_srli_epi16(_mm256_mullo_epi16(fx, fy), 8);
  return {_mm256_add_epi16(_mm256_sub_epi16(_mm256_sub_epi16(_mm256_set1_epi16(256), fx), fy), w11),
          _mm256_sub_epi16(fx, w11), _mm256_sub_epi16(fy, w11), w11};
}

__attribute__((target("avx2"))) inline __m256i Interpolate16Avx2(__m256i c00, __m256i c10, __m256i c01,
                                                                 __m256i c11, const Weights16Avx2& w) {
  const __m256i sum =
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(c00, w.w00), _mm256_mullo_epi16(c10, w.w10)),
                       _mm256_add_epi16(_mm256_mullo_epi16(c01, w.w01), _mm256_mullo_epi16(c11, w.w11)));
  return _mm256_srli_epi16(sum, 8);
}

__attribute__((target("avx2"))) inline __m256i SampleEightAvx2(__m256i c00, __m256i c10, __m256i c01,
                                                               __m256i c11, __m256i fx, __m256i fy) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i fxLow, fxHigh, fyLow, fyHigh;
  blit::SpreadToChannelsAvx2(fx, &fxLow, &fxHigh);
  blit::SpreadToChannelsAvx2(fy, &fyLow, &fyHigh);
  const Weights16Avx2 low = BilinearWeightsAvx2(fxLow, fyLow), high = BilinearWeightsAvx2(fxHigh, fyHigh);
  const __m256i sumLow =
      Interpolate16Avx2(_mm256_unpacklo_epi8(c00, zero), _mm256_unpacklo_epi8(c10, zero),
                        _mm256_unpacklo_epi8(c01, zero), _mm256_unpacklo_epi8(c11, zero), low);
  const __m256i sumHigh =
      Interpolate16Avx2(_mm256_unpackhi_epi8(c00, zero), _mm256_unpackhi_epi8(c10, zero),
                        _mm256_unpackhi_epi8(c01, zero), _mm256_unpackhi_epi8(c11, zero), high);
  return _mm256_packus_epi16(sumLow, sumHigh);
}

__attribute__((target("avx2"))) inline __m256i SmoothOverAvx2(__m256i sample, __m256i d, __m256i g) {
  const __m256i a = _mm256_srli_epi32(_mm256_mullo_epi16(_mm256_srli_epi32(sample, 24), g), 8);
  return blit::BlendOverAvx2(sample, d, a);
}

// The step's eight source positions: lane k holds p + k * dp (mod 2^32; the
// positions themselves lie in 0 .. 2^32 - 1).
__attribute__((target("avx2"))) inline __m256i Positions8(int64_t p, int64_t dp) {
  const __m256i k = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  return _mm256_add_epi32(
      _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(p))),
      _mm256_mullo_epi32(k, _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(dp)))));
}

__attribute__((target("avx2"))) void RotateSmoothRowAvx2Impl(uint32_t* dest, const uint32_t* base,
                                                             ptrdiff_t pitch, int64_t u, int64_t v,
                                                             int64_t du, int64_t dv, int count, uint32_t g) {
  const __m256i byte = _mm256_set1_epi32(255);
  const __m256i weight = _mm256_set1_epi32(static_cast<int>(g));
  const __m256i pitchLanes = _mm256_set1_epi32(static_cast<int>(pitch));
  const __m256i stepU = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(8 * du)));
  const __m256i stepV = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(8 * dv)));
  const int* right = reinterpret_cast<const int*>(base + 1);
  const int* below = reinterpret_cast<const int*>(base + pitch);
  const int* belowRight = reinterpret_cast<const int*>(base + pitch + 1);
  __m256i us = Positions8(u, du), vs = Positions8(v, dv);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i x = _mm256_srli_epi32(us, 16), y = _mm256_srli_epi32(vs, 16);
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y, pitchLanes), x);
    const __m256i c00 = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), at, 4);
    const __m256i c10 = _mm256_i32gather_epi32(right, at, 4);
    const __m256i c01 = _mm256_i32gather_epi32(below, at, 4);
    const __m256i c11 = _mm256_i32gather_epi32(belowRight, at, 4);
    const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(us, 8), byte);
    const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(vs, 8), byte);
    const __m256i sample = SampleEightAvx2(c00, c10, c01, c11, fx, fy);
    auto* out = reinterpret_cast<__m256i*>(dest + i);
    _mm256_storeu_si256(out, SmoothOverAvx2(sample, _mm256_loadu_si256(out), weight));
    us = _mm256_add_epi32(us, stepU);
    vs = _mm256_add_epi32(vs, stepV);
  }
  RotateSmoothRowSse2(dest + i, base, pitch, u + i * du, v + i * dv, du, dv, count - i, g);
}

}  // namespace

// The sample of position (u, v): pixel (u >> 16, v >> 16) and the fractions
// (u >> 8) & 255, (v >> 8) & 255, by SampleBilinear; then the smooth rule:
// a = (sample alpha * g) >> 8, D = 0: d = sample, D = a; else
// d = (sample * a + d * (255 - a)) >> 8, D = max(a, D).
void RotateSmoothRowScalar(uint32_t* dest, const uint32_t* base, ptrdiff_t pitch, int64_t u, int64_t v,
                           int64_t du, int64_t dv, int count, uint32_t g) {
  for (int i = 0; i < count; ++i, u += du, v += dv) {
    const uint32_t* p = base + (v >> 16) * pitch + (u >> 16);
    const uint32_t sample =
        SampleBilinear(p[0], p[1], p[pitch], p[pitch + 1], static_cast<int>((u >> 8) & 255),
                       static_cast<int>((v >> 8) & 255));
    dest[i] = BlendOver(dest[i], sample, ((sample >> 24) * g) >> 8);
  }
}

// SSE2 has no gather: the four neighbours of each sample come as two 64-bit
// loads (left and right pixel of the row and of the row below).
void RotateSmoothRowSse2(uint32_t* dest, const uint32_t* base, ptrdiff_t pitch, int64_t u, int64_t v,
                         int64_t du, int64_t dv, int count, uint32_t g) {
  const __m128i byte = _mm_set1_epi32(255);
  const __m128i weight = _mm_set1_epi32(static_cast<int>(g));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i top[4], bottom[4];
    uint32_t us[4], vs[4];
    for (int k = 0; k < 4; ++k) {
      const int64_t pu = u + (i + k) * du, pv = v + (i + k) * dv;
      const uint32_t* p = base + (pv >> 16) * pitch + (pu >> 16);
      top[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      bottom[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + pitch));
      us[k] = static_cast<uint32_t>(pu);
      vs[k] = static_cast<uint32_t>(pv);
    }
    // [left0 right0 left1 right1] and [left2 right2 left3 right3], then the
    // lefts and the rights of the four samples.
    auto split = [](const __m128i pairs[4], __m128i* left, __m128i* rightOut) {
      const __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(pairs[0], pairs[1]));
      const __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(pairs[2], pairs[3]));
      *left = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      *rightOut = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    };
    __m128i c00, c10, c01, c11;
    split(top, &c00, &c10);
    split(bottom, &c01, &c11);
    const __m128i fx =
        _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(us)), 8), byte);
    const __m128i fy =
        _mm_and_si128(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(vs)), 8), byte);
    const __m128i sample = SampleFourSse2(c00, c10, c01, c11, fx, fy);
    auto* out = reinterpret_cast<__m128i*>(dest + i);
    _mm_storeu_si128(out, SmoothOverSse2(sample, _mm_loadu_si128(out), weight));
  }
  RotateSmoothRowScalar(dest + i, base, pitch, u + i * du, v + i * dv, du, dv, count - i, g);
}

void RotateSmoothRowAvx2(uint32_t* dest, const uint32_t* base, ptrdiff_t pitch, int64_t u, int64_t v,
                         int64_t du, int64_t dv, int count, uint32_t g) {
  RotateSmoothRowAvx2Impl(dest, base, pitch, u, v, du, dv, count, g);
}

void RotateSmoothRow(uint32_t* dest, const uint32_t* base, ptrdiff_t pitch, int64_t u, int64_t v, int64_t du,
                     int64_t dv, int count, uint32_t g) {
  if (GetBlitVectors() == BlitVectors::kAvx2)
    RotateSmoothRowAvx2Impl(dest, base, pitch, u, v, du, dv, count, g);
  else
    RotateSmoothRowSse2(dest, base, pitch, u, v, du, dv, count, g);
}
