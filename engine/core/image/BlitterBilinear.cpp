// The bilinear row kernels of the blitter: samples along a rotated row
// blended by the smooth rule, and the rows of a bilinear resample. Scalar, SSE2 (four pixels a step) and AVX2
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

// Four (left, right) pixel pairs, one per 64-bit load, as the lefts and the
// rights of the four samples.
inline void SplitPairs(const __m128i pairs[4], __m128i* left, __m128i* right) {
  const __m128 a = _mm_castsi128_ps(_mm_unpacklo_epi64(pairs[0], pairs[1]));
  const __m128 b = _mm_castsi128_ps(_mm_unpacklo_epi64(pairs[2], pairs[3]));
  *left = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  *right = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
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

// Scaled rows take their neighbours in pairs (one 64-bit load gives a pixel
// and its right neighbour) and multiply-add each channel's pair with its
// pair of weights; no gathers, which are slow on some processors.
//
// The weights of eight samples in 16-bit lanes, as (w00, w10) and (w01, w11)
// pairs per sample: top[k] = w00 | w10 << 16 of sample k (k < 4 in the first
// register, the rest in the second), likewise bottom.
inline void ScaleWeights(__m128i fx, int fy, __m128i top[2], __m128i bottom[2]) {
  const Weights16 w = BilinearWeights(fx, _mm_set1_epi16(static_cast<short>(fy)));
  top[0] = _mm_unpacklo_epi16(w.w00, w.w10);
  top[1] = _mm_unpackhi_epi16(w.w00, w.w10);
  bottom[0] = _mm_unpacklo_epi16(w.w01, w.w11);
  bottom[1] = _mm_unpackhi_epi16(w.w01, w.w11);
}

// Two 64-bit loads in one register.
inline __m128i TwoPairs(const uint32_t* a, const uint32_t* b) {
  return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                                       reinterpret_cast<const double*>(b)));
}

// Four samples' pairs from one row, samples 0 and 1 in the low lane and 2
// and 3 in the high, the bytes of each pair's left and right pixel taken in
// turn so that each channel's two values sit side by side.
__attribute__((target("avx2"))) inline __m256i ScalePairsAvx2(const uint32_t* row, const int* x) {
  const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1,
                                              5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(TwoPairs(row + x[0], row + x[1])),
                                               TwoPairs(row + x[2], row + x[3]), 1);
  return _mm256_shuffle_epi8(both, interleave);
}

// The 32-bit channel sums of four samples' pairs with their weights: `pick`
// chooses each lane's sample's pair among the eight of `wt` and `wb`.
__attribute__((target("avx2"))) inline __m256i ScaleSumAvx2(__m256i top, __m256i bottom, __m256i wt,
                                                            __m256i wb, __m256i pick) {
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(top, _mm256_permutevar8x32_epi32(wt, pick)),
                                            _mm256_madd_epi16(bottom, _mm256_permutevar8x32_epi32(wb, pick))),
                           8);
}

// Sample k's weight pair in the low 128-bit half, sample k + 4's in the high.
__attribute__((target("avx2"))) inline __m256i PickSample(int k) {
  return _mm256_setr_epi32(k, k, k, k, k + 4, k + 4, k + 4, k + 4);
}

// Eight samples whose pairs all lie within eight source pixels from the
// first one's: both rows read whole, each sample's pixel and right
// neighbour picked from the registers. pick[k] holds sample k's weight-pair
// index k in every lane of the 128-bit half it lands in.
__attribute__((target("avx2"))) inline __m256i ScaleEightNearAvx2(const uint32_t* row0, const uint32_t* row1,
                                                                  const int* xs, const __m128i top[2],
                                                                  const __m128i bottom[2]) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i first = _mm256_set1_epi32(xs[0]);
  const __m256i left = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(xs)), first);
  const __m256i right = _mm256_add_epi32(left, _mm256_set1_epi32(1));
  const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + xs[0]));
  const __m256i r1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + xs[0]));
  // Per 128-bit half: samples 0 1 | 4 5 interleaved (lo) and 2 3 | 6 7 (hi).
  const __m256i t =
      _mm256_unpacklo_epi8(_mm256_permutevar8x32_epi32(r0, left), _mm256_permutevar8x32_epi32(r0, right));
  const __m256i tHigh =
      _mm256_unpackhi_epi8(_mm256_permutevar8x32_epi32(r0, left), _mm256_permutevar8x32_epi32(r0, right));
  const __m256i b =
      _mm256_unpacklo_epi8(_mm256_permutevar8x32_epi32(r1, left), _mm256_permutevar8x32_epi32(r1, right));
  const __m256i bHigh =
      _mm256_unpackhi_epi8(_mm256_permutevar8x32_epi32(r1, left), _mm256_permutevar8x32_epi32(r1, right));
  const __m256i wt = _mm256_inserti128_si256(_mm256_castsi128_si256(top[0]), top[1], 1);
  const __m256i wb = _mm256_inserti128_si256(_mm256_castsi128_si256(bottom[0]), bottom[1], 1);
  const __m256i s0 =
      ScaleSumAvx2(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero), wt, wb, PickSample(0));
  const __m256i s1 =
      ScaleSumAvx2(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero), wt, wb, PickSample(1));
  const __m256i s2 = ScaleSumAvx2(_mm256_unpacklo_epi8(tHigh, zero), _mm256_unpacklo_epi8(bHigh, zero), wt,
                                  wb, PickSample(2));
  const __m256i s3 = ScaleSumAvx2(_mm256_unpackhi_epi8(tHigh, zero), _mm256_unpackhi_epi8(bHigh, zero), wt,
                                  wb, PickSample(3));
  return _mm256_packus_epi16(_mm256_packs_epi32(s0, s1), _mm256_packs_epi32(s2, s3));
}

__attribute__((target("avx2"))) void BilinearScaleRowAvx2Impl(const uint32_t* row0, const uint32_t* row1,
                                                              const int* xs, const uint16_t* fxs, int fy,
                                                              int count, uint32_t* out) {
  const __m256i zero = _mm256_setzero_si256();
  // unpacklo takes samples 0 and 2 of a four, unpackhi 1 and 3.
  const __m256i evenSamples = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2);
  const __m256i oddSamples = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
  // Every pair of the call is read, so row[xs[count - 1] + 1] is the last
  // pixel a whole-row read may touch.
  const int lastReadable = count > 0 ? xs[count - 1] + 1 : 0;
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    __m128i top[2], bottom[2];
    ScaleWeights(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fxs + i)), fy, top, bottom);
    if (xs[i + 7] - xs[i] <= 6 && xs[i] + 7 <= lastReadable) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                          ScaleEightNearAvx2(row0, row1, xs + i, top, bottom));
      continue;
    }
    __m256i sums[4];
    for (int half = 0; half < 2; ++half) {
      const __m256i t = ScalePairsAvx2(row0, xs + i + 4 * half), b = ScalePairsAvx2(row1, xs + i + 4 * half);
      const __m256i wt = _mm256_castsi128_si256(top[half]), wb = _mm256_castsi128_si256(bottom[half]);
      sums[2 * half] =
          ScaleSumAvx2(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero), wt, wb, evenSamples);
      sums[2 * half + 1] =
          ScaleSumAvx2(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero), wt, wb, oddSamples);
    }
    // Bytes of samples 0 1 4 5 in the low lane and 2 3 6 7 in the high, put
    // back in order.
    const __m256i packed =
        _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]), _mm256_packs_epi32(sums[2], sums[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xD8));
  }
  BilinearScaleRowSse2(row0, row1, xs + i, fxs + i, fy, count - i, out + i);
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
    __m128i c00, c10, c01, c11;
    SplitPairs(top, &c00, &c10);
    SplitPairs(bottom, &c01, &c11);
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

// Sample i of the row: SampleBilinear of row0[xs[i]], row0[xs[i] + 1],
// row1[xs[i]], row1[xs[i] + 1] with fractions fxs[i] and fy.
void BilinearScaleRowScalar(const uint32_t* row0, const uint32_t* row1, const int* xs, const uint16_t* fxs,
                            int fy, int count, uint32_t* out) {
  for (int i = 0; i < count; ++i) {
    const uint32_t* top = row0 + xs[i];
    const uint32_t* bottom = row1 + xs[i];
    out[i] = SampleBilinear(top[0], top[1], bottom[0], bottom[1], fxs[i], fy);
  }
}

void BilinearScaleRowSse2(const uint32_t* row0, const uint32_t* row1, const int* xs, const uint16_t* fxs,
                          int fy, int count, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128();
  // A pixel and its right neighbour, each channel's two values side by side
  // in 16-bit lanes.
  auto pair = [&](const uint32_t* p) {
    const __m128i both = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm_unpacklo_epi8(_mm_unpacklo_epi8(both, _mm_srli_si128(both, 4)), zero);
  };
  auto sample = [&](int x, __m128i topWeights, __m128i bottomWeights) {
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(pair(row0 + x), topWeights),
                                      _mm_madd_epi16(pair(row1 + x), bottomWeights));
    return _mm_srli_epi32(sum, 8);
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    __m128i top[2], bottom[2];
    ScaleWeights(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(fxs + i)), fy, top, bottom);
    const __m128i s0 = sample(xs[i], _mm_shuffle_epi32(top[0], 0x00), _mm_shuffle_epi32(bottom[0], 0x00));
    const __m128i s1 = sample(xs[i + 1], _mm_shuffle_epi32(top[0], 0x55), _mm_shuffle_epi32(bottom[0], 0x55));
    const __m128i s2 = sample(xs[i + 2], _mm_shuffle_epi32(top[0], 0xAA), _mm_shuffle_epi32(bottom[0], 0xAA));
    const __m128i s3 = sample(xs[i + 3], _mm_shuffle_epi32(top[0], 0xFF), _mm_shuffle_epi32(bottom[0], 0xFF));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3)));
  }
  BilinearScaleRowScalar(row0, row1, xs + i, fxs + i, fy, count - i, out + i);
}

void BilinearScaleRowAvx2(const uint32_t* row0, const uint32_t* row1, const int* xs, const uint16_t* fxs,
                          int fy, int count, uint32_t* out) {
  BilinearScaleRowAvx2Impl(row0, row1, xs, fxs, fy, count, out);
}

void BilinearScaleRow(const uint32_t* row0, const uint32_t* row1, const int* xs, const uint16_t* fxs, int fy,
                      int count, uint32_t* out) {
  if (GetBlitVectors() == BlitVectors::kAvx2)
    BilinearScaleRowAvx2Impl(row0, row1, xs, fxs, fy, count, out);
  else
    BilinearScaleRowSse2(row0, row1, xs, fxs, fy, count, out);
}
