#pragma once

// The vector operations the block kernels use, two doubles of one channel per SSE2 register, for
// blocks_sse2.cpp. Every operation is the IEEE operation of the scalar stage applied lane by lane
// (packed and scalar SSE2 instructions round alike and obey the same MXCSR modes), so results are
// the same bits. Every pack has the same members; they differ in width only.

#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

#include "blocks/lanes128.h"

namespace tovrane::blocks {
namespace {

struct Sse2Pack : Lanes128 {
    static constexpr std::size_t width = 2;
    // Whether a single stereo run's gain stage stores its groups shifted by one for the output
    // stage's loads: not with two lanes, where the shifts cost more than the waits they save.
    static constexpr bool shiftsStereoGainStores = false;
    using Doubles = __m128d;
    using Words = __m128i; // generator words in the low `width` int32 lanes

    static Doubles set(double v) { return _mm_set1_pd(v); }
    static Doubles load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, Doubles v) { _mm_storeu_pd(p, v); }
    static Doubles widen(const float* p) {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static Doubles widen(const double* p) { return load(p); }
    static Doubles widenStrided(const float* p, std::size_t stride) {
        return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(p), _mm_load_ss(p + stride)));
    }

    static Doubles add(Doubles a, Doubles b) { return _mm_add_pd(a, b); }
    static Doubles sub(Doubles a, Doubles b) { return _mm_sub_pd(a, b); }
    static Doubles mul(Doubles a, Doubles b) { return _mm_mul_pd(a, b); }
    // a < b ? a : b, b when unordered
    static Doubles min(Doubles a, Doubles b) { return _mm_min_pd(a, b); }
    // Comparison results: all-ones lanes in a D.
    using Mask = Doubles;
    static Mask emptyMask() { return _mm_setzero_pd(); }
    static Doubles orMask(Doubles a, Doubles b) { return _mm_or_pd(a, b); }
    static Doubles less(Doubles a, Doubles b) { return _mm_cmplt_pd(a, b); }
    static Doubles greater(Doubles a, Doubles b) { return _mm_cmpgt_pd(a, b); }
    static Doubles unordered(Doubles a, Doubles b) { return _mm_cmpunord_pd(a, b); }
    static Doubles zeros() { return _mm_setzero_pd(); }
    static int bits(Doubles mask) { return _mm_movemask_pd(mask); } // lane k in bit k
    static Doubles select(Doubles mask, Doubles ifSet, Doubles ifClear) {
        return _mm_or_pd(_mm_and_pd(mask, ifSet), _mm_andnot_pd(mask, ifClear));
    }
    // [previous[1], v[0]]: v moved up a lane behind the last lane of previous.
    static Doubles shiftIn(Doubles previous, Doubles v) { return _mm_shuffle_pd(previous, v, 0x1); }
    static Doubles absolute(Doubles x) {
        return _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
    }

    // Floats of a width of samples, in the low lanes.
    using Floats = __m128;
    static Floats narrow(Doubles v) { return _mm_cvtpd_ps(v); }
    static void storeFloats(float* p, Floats f) { _mm_storel_pi(reinterpret_cast<__m64*>(p), f); }
    // Whether every lane of a equals that of b (NaN equals nothing).
    static bool sameFloats(Floats a, Floats b) {
        return (_mm_movemask_ps(_mm_cmpeq_ps(a, b)) & 3) == 3;
    }
    static Doubles equal(Doubles a, Doubles b) { return _mm_cmpeq_pd(a, b); }
    static Doubles andNot(Doubles a, Doubles b) { return _mm_andnot_pd(a, b); } // b and not a
    static constexpr int allLanes = 3;
    // Whether some lane's 29 bits below float precision lie within 64 of the half-way value
    // 2^28, that is, within 64 steps of a double of the midpoint between two floats.
    static bool nearFloatMidpoint(Doubles v) {
        const __m128i low = _mm_and_si128(_mm_castpd_si128(v), _mm_set1_epi64x(0x1FFFFFFF));
        const __m128i offset = _mm_sub_epi32(low, _mm_set1_epi64x(0x10000000 - 64));
        const __m128i near = _mm_cmpeq_epi32(_mm_srli_epi32(offset, 7), _mm_setzero_si128());
        return (_mm_movemask_ps(_mm_castsi128_ps(near)) & 0x5) != 0;
    }

    // Words of `width` consecutive frames, stored interleaved left, right, left, right...
    static void channelWords(const std::uint32_t* interleaved, Words& left, Words& right) {
        left = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(interleaved)),
                                 _MM_SHUFFLE(3, 1, 2, 0));
        right = _mm_unpackhi_epi64(left, left);
    }
    static Words loadWords(const std::uint32_t* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
    // (double)w - 2^31, exact: (int32)(w ^ 2^31) is w - 2^31.
    static Doubles wordsLessHalfRange(Words w) {
        return _mm_cvtepi32_pd(_mm_xor_si128(w, _mm_set1_epi32(static_cast<int>(0x80000000u))));
    }

    // ditherPower of two channels at once, their floats sharing one register; with
    // TestOrdinary, `ordinary` as ditherExponents tells it, for all of them.
    template <bool TestOrdinary>
    static bool ditherPowers(Doubles oL, Doubles oR, Doubles& powerL, Doubles& powerR,
                             bool& ordinary) {
        const __m128i bits = _mm_castps_si128(_mm_movelh_ps(_mm_cvtpd_ps(oL), _mm_cvtpd_ps(oR)));
        __m128i exponent;
        if (!ditherExponents<TestOrdinary>(bits, 0xFFFF, exponent, ordinary)) {
            return false;
        }
        powerL =
            _mm_castsi128_pd(_mm_slli_epi64(_mm_unpacklo_epi32(exponent, _mm_setzero_si128()), 52));
        powerR =
            _mm_castsi128_pd(_mm_slli_epi64(_mm_unpackhi_epi32(exponent, _mm_setzero_si128()), 52));
        return true;
    }

    // 2^(e + 62) for o rounded to 32 bits, f = m * 2^e: e + 62 + 1023 is the float's biased
    // exponent plus 959. False when any lane rounds to a subnormal; `ordinary` as ditherExponents
    // tells it.
    static bool ditherPower(Doubles o, Doubles& power, bool& ordinary) {
        __m128i exponent;
        if (!ditherExponents<true>(_mm_castps_si128(_mm_cvtpd_ps(o)), 0xFF, exponent, ordinary)) {
            return false;
        }
        power =
            _mm_castsi128_pd(_mm_slli_epi64(_mm_unpacklo_epi32(exponent, _mm_setzero_si128()), 52));
        return true;
    }
};

} // namespace
} // namespace tovrane::blocks
