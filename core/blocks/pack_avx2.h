#pragma once

// The vector operations the block kernels use, four doubles of one channel per AVX register
// (AVX2 for the integer lanes). For blocks_avx2.cpp, which alone is compiled for AVX2 and only run
// where the processor has it. Lane by lane the same IEEE operations as the scalar stage; no fused
// multiply-add is used.

#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "blocks/lanes128.h"

namespace tovrane::blocks {
namespace {

struct Avx2Pack : Lanes128 {
    static constexpr std::size_t width = 4;
    static constexpr bool shiftsStereoGainStores = true; // see the pack of two
    using Doubles = __m256d;
    using Words = __m128i; // four generator words

    static Doubles set(double v) { return _mm256_set1_pd(v); }
    static Doubles load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, Doubles v) { _mm256_storeu_pd(p, v); }
    static Doubles widen(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static Doubles widen(const double* p) { return load(p); }
    static Doubles widenStrided(const float* p, std::size_t stride) {
        return _mm256_cvtps_pd(_mm_setr_ps(p[0], p[stride], p[2 * stride], p[3 * stride]));
    }

    static Doubles add(Doubles a, Doubles b) { return _mm256_add_pd(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return _mm256_sub_pd(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return _mm256_mul_pd(a, b); }
    static Doubles min(Doubles a, Doubles b) { return _mm256_min_pd(a, b); }
    // Comparison results: all-ones lanes in a D.
    using Mask = Doubles;
    static Mask emptyMask() { return _mm256_setzero_pd(); }
    static Doubles orMask(Doubles a, Doubles b) { return _mm256_or_pd(a, b); }
    static Doubles less(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static Doubles greater(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static Doubles unordered(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_UNORD_Q); }
    static Doubles zeros() { return _mm256_setzero_pd(); }
    static int bits(Doubles mask) { return _mm256_movemask_pd(mask); } // lane k in bit k
    static Doubles select(Doubles mask, Doubles ifSet, Doubles ifClear) {
        return _mm256_blendv_pd(ifClear, ifSet, mask);
    }
    // [previous[3], v[0], v[1], v[2]]: v moved up a lane behind the last lane of previous.
    static Doubles shiftIn(Doubles previous, Doubles v) {
        return _mm256_shuffle_pd(_mm256_permute2f128_pd(previous, v, 0x21), v, 0x5);
    }
    static Doubles absolute(Doubles x) {
        return _mm256_and_pd(x, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
    }

    using Floats = __m128;
    static Floats narrow(Doubles v) { return _mm256_cvtpd_ps(v); }
    static void storeFloats(float* p, Floats f) { _mm_storeu_ps(p, f); }
    static bool sameFloats(Floats a, Floats b) { return _mm_movemask_ps(_mm_cmpeq_ps(a, b)) == 15; }
    static Doubles equal(Doubles a, Doubles b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
    static Doubles andNot(Doubles a, Doubles b) { return _mm256_andnot_pd(a, b); }
    static constexpr int allLanes = 15;
    // Whether some lane lies near a float midpoint: see the pack of two.
    static bool nearFloatMidpoint(Doubles v) {
        const __m256i low =
            _mm256_and_si256(_mm256_castpd_si256(v), _mm256_set1_epi64x(0x1FFFFFFF));
        const __m256i offset = _mm256_sub_epi32(low, _mm256_set1_epi64x(0x10000000 - 64));
        const __m256i near =
            _mm256_cmpeq_epi32(_mm256_srli_epi32(offset, 7), _mm256_setzero_si256());
        return (_mm256_movemask_ps(_mm256_castsi256_ps(near)) & 0x55) != 0;
    }

    static void channelWords(const std::uint32_t* interleaved, Words& left, Words& right) {
        const __m256i both = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(interleaved)),
            _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
        left = _mm256_castsi256_si128(both);
        right = _mm256_extracti128_si256(both, 1);
    }
    static Words loadWords(const std::uint32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static Doubles wordsLessHalfRange(Words w) {
        return _mm256_cvtepi32_pd(_mm_xor_si128(w, _mm_set1_epi32(static_cast<int>(0x80000000u))));
    }

    // ditherPower of two channels at once, their eight floats in one register; with
    // TestOrdinary, `ordinary` as ditherExponents tells it, for all eight.
    template <bool TestOrdinary>
    static bool ditherPowers(Doubles oL, Doubles oR, Doubles& powerL, Doubles& powerR,
                             bool& ordinary) {
        const __m256i bits =
            _mm256_castps_si256(_mm256_set_m128(_mm256_cvtpd_ps(oR), _mm256_cvtpd_ps(oL)));
        const __m256i biased =
            _mm256_and_si256(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(0xFF));
        const __m256i zeroExponent = _mm256_cmpeq_epi32(biased, _mm256_setzero_si256());
        const __m256i special =
            _mm256_or_si256(zeroExponent, _mm256_cmpeq_epi32(biased, _mm256_set1_epi32(0xFF)));
        __m256i exponent = _mm256_add_epi32(biased, _mm256_set1_epi32(959));
        ordinary = false;
        if constexpr (TestOrdinary) {
            const __m256i smallest = _mm256_cmpeq_epi32(biased, _mm256_set1_epi32(1));
            ordinary = _mm256_movemask_epi8(_mm256_or_si256(special, smallest)) == 0;
        }
        if (!ordinary && _mm256_movemask_epi8(special) != 0) {
            const __m256i zeroMagnitude =
                _mm256_cmpeq_epi32(_mm256_slli_epi32(bits, 1), _mm256_setzero_si256());
            if (_mm256_movemask_epi8(_mm256_andnot_si256(zeroMagnitude, zeroExponent)) != 0) {
                return false; // a subnormal
            }
            // Zero, infinity and NaN have e = 0: 2^62, biased 1085.
            exponent = _mm256_or_si256(_mm256_and_si256(special, _mm256_set1_epi32(1085)),
                                       _mm256_andnot_si256(special, exponent));
        }
        powerL = _mm256_castsi256_pd(
            _mm256_slli_epi64(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(exponent)), 52));
        powerR = _mm256_castsi256_pd(
            _mm256_slli_epi64(_mm256_cvtepu32_epi64(_mm256_extracti128_si256(exponent, 1)), 52));
        return true;
    }

    static bool ditherPower(Doubles o, Doubles& power, bool& ordinary) {
        __m128i exponent;
        if (!ditherExponents<true>(_mm_castps_si128(_mm256_cvtpd_ps(o)), 0xFFFF, exponent,
                                   ordinary)) {
            return false;
        }
        power = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_cvtepu32_epi64(exponent), 52));
        return true;
    }
};

} // namespace
} // namespace tovrane::blocks
