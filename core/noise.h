#pragma once

// Per-channel xorshift32 noise generator, the tiny-input guard that feeds on it, and the dither
// added below one unit in the last place of a 32-bit output.

#include <cmath>
#include <cstdint>

#include "float_bits.h"

namespace tovrane {

struct NoiseState {
    std::uint32_t value = 1; // never 0 once seeded
};

// Seeds from a source of non-negative ints (the C library's rand in the product): draws until the
// word is at least 16386. r * (2^32 - 1) mod 2^32 is 2^32 - r, so a drawn 0 is simply drawn again.
template <typename Draw> void seedNoiseWith(NoiseState& noise, Draw&& draw) {
    noise.value = 1;
    while (noise.value < 16386u) {
        noise.value = static_cast<std::uint32_t>(draw()) * 4294967295u;
    }
}

// Seeds from the C library's rand; the only place the core draws from it.
void seedNoise(NoiseState& noise);

// Marsaglia's xorshift32 with the shift triple 13, 17, 5: the word after v. (The block kernels step
// four words at once with the same shifts, Lanes128::advanceWords.)
constexpr std::uint32_t advanceWord(std::uint32_t v) {
    v ^= v << 13;
    v ^= v >> 17;
    v ^= v << 5;
    return v;
}

inline void advanceNoise(NoiseState& noise) {
    noise.value = advanceWord(noise.value);
}

namespace guardconst {
constexpr double threshold = 1.18e-23; // magnitudes below this take the guard
constexpr double scale = 1.18e-17;     // guard value: the generator word times this
// No guard value reaches this ((2^32 - 1) * scale < 5.1e-8).
constexpr double valueBound = 5.1e-8;
} // namespace guardconst

// Replaces near-silence (and zero) by a small positive value from the generator word, so that no
// zero or vanishing value reaches the envelope.
inline double guardWith(double x, std::uint32_t word) {
    return std::fabs(x) < guardconst::threshold ? static_cast<double>(word) * guardconst::scale : x;
}

// The guard with the generator's current word; reads the generator without advancing it.
inline double guardInput(double x, const NoiseState& noise) {
    return guardWith(x, noise.value);
}

// The exponent e of f = m * 2^e with 0.5 <= |m| < 1, as frexpf gives it (0 for zero, infinity and
// NaN), read from the bits.
inline int floatExponent(float f) {
    const std::uint32_t bits = bitsOf(f);
    const int biased = static_cast<int>((bits >> 23) & 0xFFu);
    if (biased == 0xFF) {
        return 0;
    }
    if (biased == 0) {
        std::uint32_t mantissa = bits & 0x7FFFFFu;
        if (mantissa == 0) {
            return 0;
        }
        int length = 0;
        while (mantissa != 0) {
            mantissa >>= 1;
            ++length;
        }
        return length - 149;
    }
    return biased - 126;
}

// 2^k as an exact double, built from the bits; k must lie in the normal range [-1022, 1023].
inline double powerOfTwo(int k) {
    return doubleFromBits(static_cast<std::uint64_t>(k + 1023) << 52);
}

namespace noiseconst {
constexpr double ditherCentre = 2147483647.0;
constexpr double ditherScale = 5.5e-36;
constexpr long double ditherScaleExtended = 5.5e-36L;
constexpr int exponentOffset = 62;
} // namespace noiseconst

// 2^(e + 62) for o rounded to 32 bits, f = m * 2^e: the dither term's scale.
inline double ditherPowerOf(double o) {
    return powerOfTwo(floatExponent(static_cast<float>(o)) + noiseconst::exponentOffset);
}

// Adds the dither term to the clip output o in 64-bit arithmetic and narrows to 32 bits, with the
// generator word after its advance. The term scales with the exponent of o rounded to 32 bits,
// staying just under one unit in the last place.
inline float ditherWith(double o, std::uint32_t word) {
    using namespace noiseconst;
    double t = (static_cast<double>(word) - ditherCentre) * ditherScale;
    t = t * ditherPowerOf(o);
    return static_cast<float>(o + t);
}

inline float ditherToFloat(double o, NoiseState& noise) {
    advanceNoise(noise);
    return ditherWith(o, noise.value);
}

// The dither with the term and the sum formed in the x87 80-bit extended format, as the
// per-channel form does, from the generator word after its advance; the sum rounded to 64 bits.
inline double ditherSumExtended(double o, std::uint32_t word) {
    using namespace noiseconst;
    const long double centred = static_cast<long double>(word) - 2147483647.0L;
    const long double t =
        (centred * ditherScaleExtended) * static_cast<long double>(ditherPowerOf(o));
    return static_cast<double>(static_cast<long double>(o) + t);
}

// That dither narrowed on to 32 bits.
inline float ditherToFloatExtended(double o, NoiseState& noise) {
    advanceNoise(noise);
    return static_cast<float>(ditherSumExtended(o, noise.value));
}

} // namespace tovrane
