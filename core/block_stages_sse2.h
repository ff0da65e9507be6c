#pragma once

// SSE2 forms of the stateless block stages, two consecutive samples of one channel per register.
// Each lane applies the same IEEE operation as the scalar stage (packed and scalar SSE2
// instructions round alike and obey the same MXCSR modes), so the results are the same bits.

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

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

// ditherWith on two samples: the exponent comes from the bits of o rounded to 32 bits, and
// 2^(e + 62) is assembled directly as a double: e + 62 + 1023 is the float's biased exponent plus
// 959 for normal numbers, and 1085 (e = 0) for zero, infinity and NaN. Returns false, writing
// nothing, when either sample rounds to a subnormal float, whose exponent the scalar form finds.
inline bool dither(__m128d o, __m128i words, float* out) {
    const __m128i bits = _mm_castps_si128(_mm_cvtpd_ps(o));
    const __m128i biased = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF));
    const __m128i zeroExponent = _mm_cmpeq_epi32(biased, _mm_setzero_si128());
    const __m128i nonZero = _mm_andnot_si128(
        _mm_cmpeq_epi32(_mm_slli_epi32(bits, 1), _mm_setzero_si128()), _mm_set1_epi32(-1));
    if ((_mm_movemask_epi8(_mm_and_si128(zeroExponent, nonZero)) & 0xFF) != 0) {
        return false;
    }
    const __m128i special =
        _mm_or_si128(zeroExponent, _mm_cmpeq_epi32(biased, _mm_set1_epi32(0xFF)));
    const __m128i exponent =
        _mm_or_si128(_mm_and_si128(special, _mm_set1_epi32(1085)),
                     _mm_andnot_si128(special, _mm_add_epi32(biased, _mm_set1_epi32(959))));
    const __m128d power =
        _mm_castsi128_pd(_mm_slli_epi64(_mm_unpacklo_epi32(exponent, _mm_setzero_si128()), 52));
    // (double)w - 2147483647 is exact either way: (w - 2^31) + 1.
    __m128d t =
        _mm_mul_pd(_mm_add_pd(wordsLessHalfRange(words), _mm_set1_pd(1.0)), _mm_set1_pd(5.5e-36));
    t = _mm_mul_pd(t, power);
    _mm_storel_pi(reinterpret_cast<__m64*>(out), _mm_cvtpd_ps(_mm_add_pd(o, t)));
    return true;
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
