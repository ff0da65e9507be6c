#pragma once

// Integer operations on four 32-bit lanes of an SSE2 register, which every pack uses (every AVX2
// and AVX-512 processor has SSE2): the generator words, four to a register, and the exponents of
// four floats.

#include <cstdint>

#include <emmintrin.h>

namespace tovrane::blocks {
namespace {

struct Lanes128 {
    using Lanes = __m128i;

    // Lanes 0 and 1 from and to memory (a word pair: left, right).
    static void storePair(std::uint32_t* p, Lanes v) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    }
    static Lanes upperPair(Lanes v) { return _mm_unpackhi_epi64(v, v); } // lanes 2, 3 into 0, 1
    static Lanes loadLanes(const std::uint32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void storeLanes(std::uint32_t* p, Lanes v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
    static Lanes xorLanes(Lanes a, Lanes b) { return _mm_xor_si128(a, b); }
    // Lanes a0, b0, a1, b1 and a2, b2, a3, b3.
    static Lanes interleaveLow(Lanes a, Lanes b) { return _mm_unpacklo_epi32(a, b); }
    static Lanes interleaveHigh(Lanes a, Lanes b) { return _mm_unpackhi_epi32(a, b); }

    // The generator's step (advanceWord) in every lane. Spelt in intrinsics: the same shifts on a
    // generic vector type compile to a slower envelope loop (core/BLOCKS.md).
    static Lanes advanceWords(Lanes v) {
        v = _mm_xor_si128(v, _mm_slli_epi32(v, 13));
        v = _mm_xor_si128(v, _mm_srli_epi32(v, 17));
        return _mm_xor_si128(v, _mm_slli_epi32(v, 5));
    }

    // columns[c] lane j = rows[j] lane c.
    static void transpose(const Lanes* rows, Lanes (&columns)[4]) {
        const __m128i a = _mm_unpacklo_epi32(rows[0], rows[1]);
        const __m128i b = _mm_unpacklo_epi32(rows[2], rows[3]);
        const __m128i e = _mm_unpackhi_epi32(rows[0], rows[1]);
        const __m128i f = _mm_unpackhi_epi32(rows[2], rows[3]);
        columns[0] = _mm_unpacklo_epi64(a, b);
        columns[1] = _mm_unpackhi_epi64(a, b);
        columns[2] = _mm_unpacklo_epi64(e, f);
        columns[3] = _mm_unpackhi_epi64(e, f);
    }

    // e + 62 + 1023 for the floats of `bits` in the lanes `lanes` picks (a byte mask as
    // _mm_movemask_epi8 gives it: 0xFFFF for all four, 0xFF for the low two), f = m * 2^e: the
    // biased exponent plus 959, and 1085 (e = 0) for zero, infinity and NaN. False when any is
    // subnormal. With TestOrdinary, `ordinary` tells whether every float is finite and at least
    // 2^-125 in magnitude (a biased exponent from 2 to 254); the common case then takes one
    // comparison more.
    template <bool TestOrdinary>
    static bool ditherExponents(__m128i bits, int lanes, __m128i& exponent, bool& ordinary) {
        const __m128i biased = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF));
        const __m128i zeroExponent = _mm_cmpeq_epi32(biased, _mm_setzero_si128());
        const __m128i special =
            _mm_or_si128(zeroExponent, _mm_cmpeq_epi32(biased, _mm_set1_epi32(0xFF)));
        exponent = _mm_add_epi32(biased, _mm_set1_epi32(959));
        ordinary = false;
        if constexpr (TestOrdinary) {
            const __m128i smallest = _mm_cmpeq_epi32(biased, _mm_set1_epi32(1));
            ordinary = (_mm_movemask_epi8(_mm_or_si128(special, smallest)) & lanes) == 0;
        }
        if (!ordinary && (_mm_movemask_epi8(special) & lanes) != 0) {
            const __m128i zeroMagnitude =
                _mm_cmpeq_epi32(_mm_slli_epi32(bits, 1), _mm_setzero_si128());
            if ((_mm_movemask_epi8(_mm_andnot_si128(zeroMagnitude, zeroExponent)) & lanes) != 0) {
                return false; // a subnormal
            }
            exponent = _mm_or_si128(_mm_and_si128(special, _mm_set1_epi32(1085)),
                                    _mm_andnot_si128(special, exponent));
        }
        return true;
    }
};

} // namespace
} // namespace tovrane::blocks
