#pragma once

// SSE2 forms of the stateless block stages, two consecutive samples of one channel per register.
// Each lane applies the same IEEE operation as the scalar stage (packed and scalar SSE2
// instructions round alike and obey the same MXCSR modes), so the results are the same bits.

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "block_stages.h"

namespace tovrane::blockstages::sse2 {

inline __m128d absolute(__m128d x) {
    return _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
}

inline __m128d select(__m128d mask, __m128d ifSet, __m128d ifClear) {
    return _mm_or_pd(_mm_and_pd(mask, ifSet), _mm_andnot_pd(mask, ifClear));
}

// The two words in the low lanes as exact doubles, less 2^31: (int32)(w ^ 2^31) is w - 2^31.
inline __m128d wordsLessHalfRange(__m128i w) {
    return _mm_cvtepi32_pd(_mm_xor_si128(w, _mm_set1_epi32(static_cast<int>(0x80000000u))));
}

// guardWith on two samples.
inline __m128d guard(__m128d x, __m128i words) {
    const __m128d exact = _mm_add_pd(wordsLessHalfRange(words), _mm_set1_pd(2147483648.0));
    const __m128d replacement = _mm_mul_pd(exact, _mm_set1_pd(1.18e-17));
    const __m128d tiny = _mm_cmplt_pd(absolute(x), _mm_set1_pd(1.18e-23));
    return select(tiny, replacement, x);
}

// largerMagnitude(|a|, |b|): a when a > b or b is NaN, else b.
inline __m128d largerMagnitude(__m128d a, __m128d b) {
    a = absolute(a);
    b = absolute(b);
    return select(_mm_or_pd(_mm_cmpgt_pd(a, b), _mm_cmpunord_pd(b, b)), a, b);
}

// gainStage without and with the dry/wet mix; minpd(r, 1) is r < 1 ? r : 1, NaN giving 1.
inline __m128d gainUnmixed(__m128d x, __m128d r, __m128d makeUp) {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d g = _mm_sub_pd(one, _mm_min_pd(r, one));
    return _mm_mul_pd(_mm_mul_pd(g, x), makeUp);
}

inline __m128d gainMixed(__m128d x, __m128d r, __m128d makeUp, __m128d wet, __m128d dry) {
    return _mm_add_pd(_mm_mul_pd(gainUnmixed(x, r, makeUp), wet), _mm_mul_pd(x, dry));
}

// Lanes whose sample the clip stage would touch (beyond the clip level either way).
inline __m128d beyondLevel(__m128d y) {
    return _mm_or_pd(_mm_cmpgt_pd(y, _mm_set1_pd(0.9549925859)),
                     _mm_cmplt_pd(y, _mm_set1_pd(-0.9549925859)));
}

// curveReduction of two samples with the same points.
inline __m128d curveReduction(const PointSegment& s, __m128d x, __m128d compScale) {
    const __m128d oldest = _mm_set1_pd(s.oldest), middle = _mm_set1_pd(s.middle);
    const __m128d newest = _mm_set1_pd(s.newest);
    const __m128d w = _mm_sub_pd(_mm_set1_pd(1.0), x);
    const __m128d s1 = _mm_add_pd(_mm_mul_pd(oldest, w), _mm_mul_pd(middle, x));
    const __m128d s2 = _mm_add_pd(_mm_mul_pd(middle, w), _mm_mul_pd(newest, x));
    const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(s1, w), middle), _mm_mul_pd(s2, x));
    return _mm_mul_pd(_mm_mul_pd(sum, _mm_set1_pd(0.5)), compScale);
}

// One generator step of both channels, their words in the two low lanes.
inline __m128i advanceWords(__m128i v) {
    v = _mm_xor_si128(v, _mm_slli_epi32(v, 13));
    v = _mm_xor_si128(v, _mm_srli_epi32(v, 17));
    return _mm_xor_si128(v, _mm_slli_epi32(v, 5));
}

// 2^(e + 62) for each of four floats f = m * 2^e, built as doubles (low two floats in `low`, high
// two in `high`): e + 62 + 1023 is the biased float exponent plus 959. Returns false when any of
// the four is zero, subnormal, infinite or NaN; the scalar form handles those.
inline bool ditherPowers(__m128 f, __m128d& low, __m128d& high) {
    const __m128i biased =
        _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(f), 23), _mm_set1_epi32(0xFF));
    const __m128i unusual = _mm_or_si128(_mm_cmpeq_epi32(biased, _mm_setzero_si128()),
                                         _mm_cmpeq_epi32(biased, _mm_set1_epi32(0xFF)));
    if (_mm_movemask_epi8(unusual) != 0) {
        return false;
    }
    const __m128i exponent = _mm_add_epi32(biased, _mm_set1_epi32(959));
    low = _mm_castsi128_pd(_mm_slli_epi64(_mm_unpacklo_epi32(exponent, _mm_setzero_si128()), 52));
    high = _mm_castsi128_pd(_mm_slli_epi64(_mm_unpackhi_epi32(exponent, _mm_setzero_si128()), 52));
    return true;
}

// The dither term before its power of two, for the two words in the low lanes:
// ((double)w - 2147483647) * 5.5e-36, where the difference is exact either way: (w - 2^31) + 1.
inline __m128d ditherTerm(__m128i words) {
    return _mm_mul_pd(_mm_add_pd(wordsLessHalfRange(words), _mm_set1_pd(1.0)),
                      _mm_set1_pd(5.5e-36));
}

inline __m128i loadTwoWords(const std::uint32_t* w) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w));
}

inline __m128d loadTwo(const float* p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

inline __m128d loadTwo(const double* p) {
    return _mm_loadu_pd(p);
}

inline __m128d loadTwoStrided(const float* p, std::size_t stride) {
    return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(p), _mm_load_ss(p + stride)));
}

} // namespace tovrane::blockstages::sse2
