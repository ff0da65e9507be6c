#pragma once

// The stages of the block forms, each run over a short run of frames at a time. The per-sample
// chains interleave five stages per sample; here each stage runs over the whole run before the
// next, so that the stages without state (guard, curve, gain, dither) become loops without
// loop-carried dependencies, and only the short serial parts (the generator word, the envelope's
// phase and accumulator, the clip stage's held sample) stay sample by sample. Every stage applies
// exactly the operations of the per-sample chain, in the same order, to the same operands.

#include <cstddef>
#include <cstdint>

#include "chains.h"

namespace tovrane::blockstages {

// Frames per run: long enough for the loops to vectorise, short enough for the stage buffers to
// live on the stack and in the first-level cache.
constexpr std::size_t kRun = 64;

// (double)v, through a signed conversion the vector units have: v - 2^31 is exact as an int32,
// and adding 2^31 back is exact in a double.
inline double exactDouble(std::uint32_t v) {
    return static_cast<double>(static_cast<std::int32_t>(v ^ 0x80000000u)) + 2147483648.0;
}

constexpr std::uint32_t advanceWord(std::uint32_t v) {
    v ^= v << 13;
    v ^= v >> 17;
    v ^= v << 5;
    return v;
}

// The generator's steps are one after the other, a dependency chain the first run of a call
// cannot hide behind other work. Leaping kWordLeap steps at once starts later stretches of the
// run's words without waiting for the earlier ones, so that up to four stretches are made side by
// side.
constexpr std::size_t kWordLeap = 16;
static_assert(kRun <= 4 * kWordLeap, "a run takes at most four stretches");

// A step is linear in the bits of the word (shifts and exclusive ors), so kWordLeap steps of a
// word are the exclusive or of kWordLeap steps of each of its eight nibbles, looked up here.
struct WordLeapTable {
    std::uint32_t nibble[8][16];
};

// The table for leaps of any number of steps.
constexpr WordLeapTable makeLeapTableOf(std::size_t steps) {
    WordLeapTable t{};
    for (int k = 0; k < 8; ++k) {
        for (std::uint32_t b = 0; b < 16; ++b) {
            std::uint32_t v = b << (4 * k);
            for (std::size_t s = 0; s < steps; ++s) {
                v = advanceWord(v);
            }
            t.nibble[k][b] = v;
        }
    }
    return t;
}

inline constexpr WordLeapTable kWordLeapTable = makeLeapTableOf(kWordLeap);

// The word kWordLeap steps after v.
inline std::uint32_t leapWord(std::uint32_t v) {
    std::uint32_t r = 0;
    for (int k = 0; k < 8; ++k) {
        r ^= kWordLeapTable.nibble[k][(v >> (4 * k)) & 15];
    }
    return r;
}

// The tables of the eight-step stretches in which a short stereo block makes its words when all
// of them are needed before the envelope.
constexpr std::size_t kShortStretch = 8;
inline constexpr WordLeapTable kShortLeapTables[3] = {makeLeapTableOf(kShortStretch),
                                                      makeLeapTableOf(2 * kShortStretch),
                                                      makeLeapTableOf(3 * kShortStretch)};

// The words kShortStretch, 2 kShortStretch and 3 kShortStretch steps after v into leaps[1 .. 3];
// the nibbles of v are picked out once for all three.
inline void shortLeaps(std::uint32_t v, std::uint32_t* leaps) {
    std::uint32_t one = 0, two = 0, three = 0;
    for (int k = 0; k < 8; ++k) {
        const std::uint32_t nibble = (v >> (4 * k)) & 15;
        one ^= kShortLeapTables[0].nibble[k][nibble];
        two ^= kShortLeapTables[1].nibble[k][nibble];
        three ^= kShortLeapTables[2].nibble[k][nibble];
    }
    leaps[1] = one;
    leaps[2] = two;
    leaps[3] = three;
}

// The starts of the stretches of kWordLeap words that cover n frames (n at most kRun): starts[c]
// is the word c * kWordLeap steps after `start`; the starts of stretches past n are 0.
inline void stretchStartWords(std::uint32_t start, std::size_t n, std::uint32_t* starts) {
    starts[0] = start;
    for (std::size_t c = 1; c < 4; ++c) {
        starts[c] = c * kWordLeap < n ? leapWord(starts[c - 1]) : 0;
    }
}

// Stretches of kWordLeap words from the starts v, side by side: stretch c fills
// words[c * kWordLeap + 1 .. (c + 1) * kWordLeap].
template <std::size_t Stretches>
inline void wordStretches(const std::uint32_t* v0, std::uint32_t* words) {
    std::uint32_t v[Stretches];
    for (std::size_t c = 0; c < Stretches; ++c) {
        v[c] = v0[c];
    }
    for (std::size_t i = 1; i <= kWordLeap; ++i) {
        for (std::size_t c = 0; c < Stretches; ++c) {
            v[c] = advanceWord(v[c]);
            words[c * kWordLeap + i] = v[c];
        }
    }
}

// words[0..n]: the generator word before each of n samples (n at most kRun), and after the last.
// The guard of sample i reads words[i]; its dither, after the advance, reads words[i + 1]. May
// write words up to the next multiple of kWordLeap past n.
inline void generatorWords(std::uint32_t start, std::uint32_t* words, std::size_t n) {
    std::uint32_t v[4];
    stretchStartWords(start, n, v);
    words[0] = start;
    const std::size_t stretches = (n + kWordLeap - 1) / kWordLeap;
    switch (stretches) {
    case 0:
        break;
    case 1:
        wordStretches<1>(v, words);
        break;
    case 2:
        wordStretches<2>(v, words);
        break;
    case 3:
        wordStretches<3>(v, words);
        break;
    default:
        wordStretches<4>(v, words);
        break;
    }
}

inline double guardWith(double x, std::uint32_t word) {
    return std::fabs(x) < 1.18e-23 ? exactDouble(word) * 1.18e-17 : x;
}

// 2^(e + 62) for o rounded to 32 bits, f = m * 2^e: the dither term's scale.
inline double ditherPowerOf(double o) {
    return powerOfTwo(floatExponent(static_cast<float>(o)) + noiseconst::exponentOffset);
}

// The dither of one sample with the generator word after its advance.
inline float ditherWith(double o, std::uint32_t word) {
    using namespace noiseconst;
    const int e = floatExponent(static_cast<float>(o));
    double t = (exactDouble(word) - ditherCentre) * ditherScale;
    t = t * powerOfTwo(e + exponentOffset);
    return static_cast<float>(o + t);
}

// The control points in force from sample `start` of a run on, up to the next segment's start.
struct PointSegment {
    std::size_t start;
    double oldest, middle, newest;
};

// The extended-precision sum of ditherToFloatExtended, rounded to 64 bits, from the generator
// word after the advance already centred ((double)w - 2147483647, exact as a double as it is in
// the extended format) and the dither power: the same extended operations on the same values.
inline double ditherSumExtended(double o, double centredWord, double power) {
    const long double t =
        (static_cast<long double>(centredWord) * 5.5e-36L) * static_cast<long double>(power);
    return static_cast<double>(static_cast<long double>(o) + t);
}

// The curve and reduction value of envelopeStep at phase x, with its groupings.
inline double curveReduction(const PointSegment& s, double x, double compScale) {
    const double w = 1.0 - x;
    const double s1 = (s.oldest * w) + (s.middle * x);
    const double s2 = (s.middle * w) + (s.newest * x);
    const double sum = ((s1 * w) + s.middle) + (s2 * x);
    return (sum * 0.5) * compScale;
}

// Whether the clip stage would touch a sample (beyond the clip level either way; NaN is not).
inline bool beyondClipLevel(double y) {
    return (y > clipconst::level) | (y < -clipconst::level);
}

} // namespace tovrane::blockstages
