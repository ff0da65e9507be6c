#pragma once

// The vector operations the block kernels use, eight doubles of one channel per AVX-512 register
// (AVX-512F with DQ, BW and VL for the 256-bit integer lanes). For blocks_avx512.cpp, which alone
// is compiled for AVX-512 and only run where the processor has every feature it is compiled for.
// Lane by lane the same IEEE operations as the scalar stage; no fused multiply-add is used.
// Comparison results stay in mask registers
// (`Mask`), which the kernels' selects and lane bits read as they are.

#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "blocks/lanes128.h"

namespace tovrane::blocks {
namespace {

struct Avx512Pack : Lanes128 {
    static constexpr std::size_t width = 8;
    static constexpr bool shiftsStereoGainStores = true; // see the pack of two
    using Doubles = __m512d;
    using Words = __m256i; // eight generator words

    static Doubles set(double v) { return _mm512_set1_pd(v); }
    static Doubles load(const double* p) { return _mm512_loadu_pd(p); }
    static void store(double* p, Doubles v) { _mm512_storeu_pd(p, v); }
    static Doubles widen(const float* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(p)); }
    static Doubles widen(const double* p) { return load(p); }
    static Doubles widenStrided(const float* p, std::size_t stride) {
        return _mm512_cvtps_pd(_mm256_setr_ps(p[0], p[stride], p[2 * stride], p[3 * stride],
                                              p[4 * stride], p[5 * stride], p[6 * stride],
                                              p[7 * stride]));
    }

    static Doubles add(Doubles a, Doubles b) { return _mm512_add_pd(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return _mm512_sub_pd(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return _mm512_mul_pd(a, b); }
    // a < b ? a : b, b when unordered
    static Doubles min(Doubles a, Doubles b) { return _mm512_min_pd(a, b); }
    // Comparison results stay in mask registers.
    using Mask = __mmask8;
    static Mask emptyMask() { return 0; }
    static Mask orMask(Mask a, Mask b) { return static_cast<Mask>(a | b); }
    static Mask less(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
    static Mask greater(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
    static Mask unordered(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_UNORD_Q); }
    static Doubles zeros() { return _mm512_setzero_pd(); }
    static int bits(Mask mask) { return mask; }
    static Doubles select(Mask mask, Doubles ifSet, Doubles ifClear) {
        return _mm512_mask_blend_pd(mask, ifClear, ifSet);
    }
    // [previous[7], v[0], ..., v[6]]: v moved up a lane behind the last lane of previous.
    static Doubles shiftIn(Doubles previous, Doubles v) {
        return _mm512_castsi512_pd(
            _mm512_alignr_epi64(_mm512_castpd_si512(v), _mm512_castpd_si512(previous), 7));
    }
    static Doubles absolute(Doubles x) { return _mm512_abs_pd(x); }

    using Floats = __m256;
    static Floats narrow(Doubles v) { return _mm512_cvtpd_ps(v); }
    static void storeFloats(float* p, Floats f) { _mm256_storeu_ps(p, f); }
    static bool sameFloats(Floats a, Floats b) {
        return _mm256_cmp_ps_mask(a, b, _CMP_EQ_OQ) == 0xFF;
    }
    static Mask equal(Doubles a, Doubles b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
    static Mask andNot(Mask a, Mask b) { return static_cast<Mask>(~a & b); } // b and not a
    static constexpr int allLanes = 0xFF;
    // Whether some lane lies near a float midpoint: see the pack of two.
    static bool nearFloatMidpoint(Doubles v) {
        const __m512i low = _mm512_and_si512(_mm512_castpd_si512(v), _mm512_set1_epi64(0x1FFFFFFF));
        const __m512i offset = _mm512_sub_epi32(low, _mm512_set1_epi64(0x10000000 - 64));
        return (_mm512_cmpeq_epi32_mask(_mm512_srli_epi32(offset, 7), _mm512_setzero_si512()) &
                0x5555) != 0;
    }

    static void channelWords(const std::uint32_t* interleaved, Words& left, Words& right) {
        const __m512i both = _mm512_permutexvar_epi32(
            _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15),
            _mm512_loadu_si512(interleaved));
        left = _mm512_castsi512_si256(both);
        right = _mm512_extracti64x4_epi64(both, 1);
    }
    static Words loadWords(const std::uint32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static Doubles wordsLessHalfRange(Words w) {
        return _mm512_cvtepi32_pd(
            _mm256_xor_si256(w, _mm256_set1_epi32(static_cast<int>(0x80000000u))));
    }

    // ditherPower of two channels at once, their sixteen floats in one register; with
    // TestOrdinary, `ordinary` as ditherExponents tells it, for all sixteen.
    template <bool TestOrdinary>
    static bool ditherPowers(Doubles oL, Doubles oR, Doubles& powerL, Doubles& powerR,
                             bool& ordinary) {
        const __m512i bits = _mm512_castps_si512(_mm512_insertf32x8(
            _mm512_castps256_ps512(_mm512_cvtpd_ps(oL)), _mm512_cvtpd_ps(oR), 1));
        __m512i exponent;
        if (!ditherExponents16<TestOrdinary>(bits, 0xFFFF, exponent, ordinary)) {
            return false;
        }
        powerL = powerOf(_mm512_castsi512_si256(exponent));
        powerR = powerOf(_mm512_extracti64x4_epi64(exponent, 1));
        return true;
    }

    static bool ditherPower(Doubles o, Doubles& power, bool& ordinary) {
        __m512i exponent;
        const __m512i bits = _mm512_castps_si512(_mm512_castps256_ps512(_mm512_cvtpd_ps(o)));
        if (!ditherExponents16<true>(bits, 0xFF, exponent, ordinary)) {
            return false;
        }
        power = powerOf(_mm512_castsi512_si256(exponent));
        return true;
    }

  private:
    // e + 62 + 1023 for the floats of `bits` in the lanes `lanes` picks (all sixteen, or the low
    // eight), as ditherExponents gives it for four, with the tests in mask registers. False when
    // any is subnormal.
    template <bool TestOrdinary>
    static bool ditherExponents16(__m512i bits, __mmask16 lanes, __m512i& exponent,
                                  bool& ordinary) {
        const __m512i biased =
            _mm512_and_si512(_mm512_srli_epi32(bits, 23), _mm512_set1_epi32(0xFF));
        const __mmask16 zeroExponent =
            _mm512_mask_cmpeq_epi32_mask(lanes, biased, _mm512_setzero_si512());
        const __mmask16 special =
            zeroExponent | _mm512_mask_cmpeq_epi32_mask(lanes, biased, _mm512_set1_epi32(0xFF));
        exponent = _mm512_add_epi32(biased, _mm512_set1_epi32(959));
        ordinary = false;
        if constexpr (TestOrdinary) {
            const __mmask16 smallest =
                _mm512_mask_cmpeq_epi32_mask(lanes, biased, _mm512_set1_epi32(1));
            ordinary = (special | smallest) == 0;
        }
        if (!ordinary && special != 0) {
            const __mmask16 zeroMagnitude =
                _mm512_cmpeq_epi32_mask(_mm512_slli_epi32(bits, 1), _mm512_setzero_si512());
            if ((zeroExponent & ~zeroMagnitude) != 0) {
                return false; // a subnormal
            }
            // Zero, infinity and NaN have e = 0: 2^62, biased 1085.
            exponent = _mm512_mask_mov_epi32(exponent, special, _mm512_set1_epi32(1085));
        }
        return true;
    }

    static Doubles powerOf(__m256i exponent) {
        return _mm512_castsi512_pd(_mm512_slli_epi64(_mm512_cvtepu32_epi64(exponent), 52));
    }
};

} // namespace
} // namespace tovrane::blocks
