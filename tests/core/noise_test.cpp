/*
 * Checks the 32-bit noise word and the code that uses it: stepping, seeding, the tiny-input guard
 * and the dither that rounds a double to a float. The guard only reads the word while the dither
 * advances it first, so tests that compare two dither forms give each its own state with the same
 * start. The exponent and power-of-two helpers are tested separately because the dither term is
 * scaled by the output's binary exponent. Fixed random seeds make failures repeatable.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "noise.h"
#include "test_signals.h"

using namespace tovrane;

namespace {

NoiseState withValue(std::uint32_t v) {
    NoiseState n;
    n.value = v;
    return n;
}

TEST(Noise, XorshiftSteps) {
    // The shifts are 13 left, 17 right, 5 left. From 1: 1 ^ 8192 = 8193, the right shift adds
    // nothing, and 8193 ^ 262176 = 270369.
    const std::uint32_t pairs[][2] = {
        {1u, 270369u}, {270369u, 67634689u}, {4294967255u, 10937717u}};
    for (const auto& p : pairs) {
        NoiseState n = withValue(p[0]);
        advanceNoise(n);
        EXPECT_EQ(n.value, p[1]) << "from " << p[0];
    }
}

TEST(Noise, SeedingDrawsUntilTheFirstNonZeroNumber) {
    struct SeedCase {
        std::vector<int> draws;
        std::uint32_t value;
        std::size_t drawsUsed;
    };
    const SeedCase cases[] = {
        {{0, 0, 41, 99}, 4294967255u, 3},
        {{1}, 4294967295u, 1},
        {{2147483647}, 2147483649u, 1},
        {{32767}, 4294934529u, 1},
    };
    for (const SeedCase& c : cases) {
        std::size_t next = 0;
        // The old word 12345 must not affect the result. The seed is the negated draw modulo 2^32,
        // so 41 gives 4294967296 - 41 = 4294967255; a zero draw is skipped because xorshift would
        // stay at zero forever.
        NoiseState n = withValue(12345);
        seedNoiseWith(n, [&] { return c.draws.at(next++); });
        EXPECT_EQ(n.value, c.value);
        EXPECT_EQ(next, c.drawsUsed);
    }
}

TEST(Noise, GuardReplacesOnlyMagnitudesBelowTheThreshold) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct GuardCase {
        double x;
        std::uint32_t value;
        double expected;
    };
    // Below 1.18e-23 the input becomes the word times 1.18e-17, so 1000000 gives 1.18e-11. The
    // replacement is positive even for a negative input, and the comparison is strict, so the
    // threshold itself passes unchanged.
    const GuardCase cases[] = {
        {0.0, 1000000u, 1.18e-11},
        {-0.0, 1000000u, 1.18e-11},
        {0.0, 4294967295u, 5.0680614081e-08},
        {1e-24, 1u, 1.18e-17},
        {-1e-24, 1u, 1.18e-17},
        {1.18e-23, 1u, 1.18e-23}, // exactly at the threshold: kept
        {-1.18e-23, 1u, -1.18e-23},
        {0.5, 1u, 0.5},
        {std::numeric_limits<double>::infinity(), 1u, std::numeric_limits<double>::infinity()},
    };
    for (const GuardCase& c : cases) {
        const NoiseState n = withValue(c.value);
        EXPECT_EQ(bitsOf(guardInput(c.x, n)), bitsOf(c.expected)) << c.x;
        EXPECT_EQ(n.value, c.value); // read, not advanced
    }
    EXPECT_TRUE(std::isnan(guardInput(nan, withValue(1))));
}

TEST(Noise, FloatExponentAgreesWithFrexp) {
    std::vector<float> values = {
        0.0f,           -0.0f,           1.0f,          0.5f,          0.75f, -3.0f, 1e-45f,
        1.1754942e-38f, 1.17549435e-38f, 3.4028235e38f, 5.877472e-39f, 7e-42f};
    signals::SignalRandom random(5);
    for (int i = 0; i < 100000; ++i) {
        // Using raw words as float bits reaches subnormals, infinities and NaNs as well as
        // ordinary values.
        values.push_back(floatFromBits(static_cast<std::uint32_t>(random.next())));
    }
    for (float f : values) {
        // The standard leaves frexp's exponent unspecified for infinities and NaNs, so the
        // helper's own rule of 0 is checked instead.
        if (!std::isfinite(f)) {
            EXPECT_EQ(floatExponent(f), 0);
            continue;
        }
        int expected = 0;
        std::frexp(f, &expected);
        ASSERT_EQ(floatExponent(f), expected) << f;
    }
    EXPECT_EQ(floatExponent(std::numeric_limits<float>::infinity()), 0);
    EXPECT_EQ(floatExponent(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(Noise, PowerOfTwoIsExactOverTheDitherRange) {
    // These are the exponents of all normal doubles. The dither needs far fewer: float exponents
    // from -148 to 128, plus 62, give -86 to 190.
    for (int k = -1022; k <= 1023; ++k) {
        ASSERT_EQ(powerOfTwo(k), std::ldexp(1.0, k)) << k;
    }
}

struct DitherCase {
    double o;
    std::uint32_t value, advancedTo;
    double expected;
};

// The term is (word after advancing - 2147483647) * 5.5e-36 * 2^(e + 62), with e the frexp
// exponent. For 1.0, e is 1 and the largest word gives about 1.09e-7, which rounds up one float
// step. Word 1 gives about -1.09e-7, two of the half-sized steps below 1.0. Word 2147483647 makes
// the term zero.
const DitherCase kDitherCases[] = {
    {1.0, 1584200935u, 4294967295u, 1.0000001192092896},
    {1.0, 4071982377u, 1u, 0.9999998807907104},
    {0.0, 3597450471u, 2147483647u, 0.0},
    {0.0, 1584200935u, 4294967295u, 5.4469360577513726e-08},
};

TEST(Dither, WorkedValuesInBothPrecisions) {
    for (const DitherCase& c : kDitherCases) {
        SCOPED_TRACE(c.o);
        NoiseState n = withValue(c.value);
        const float doubleResult = ditherToFloat(c.o, n);
        EXPECT_EQ(n.value, c.advancedTo);
        EXPECT_EQ(bitsOf(doubleResult), bitsOf(static_cast<float>(c.expected)));
        EXPECT_EQ(static_cast<double>(doubleResult), c.expected);
        // The first call has advanced n, so the extended form needs a fresh state to see the same
        // word.
        NoiseState m = withValue(c.value);
        EXPECT_EQ(bitsOf(ditherToFloatExtended(c.o, m)), bitsOf(doubleResult));
    }
}

TEST(Dither, TermStaysBelowOneUnitInTheLastPlace) {
    signals::SignalRandom random(9);
    for (int i = 0; i < 200000; ++i) {
        const double o =
            random.bipolar() * std::ldexp(1.0, static_cast<int>(random.unit() * 60) - 50);
        // Setting the low bit keeps the word from being zero, which xorshift cannot leave.
        NoiseState n = withValue(static_cast<std::uint32_t>(random.next()) | 1u);
        const float f = static_cast<float>(o);
        const float out = ditherToFloat(o, n);
        // The result is o rounded to one of the two floats around o + t, |t| < 1 ulp of f.
        const float below = std::nextafter(std::nextafter(f, -INFINITY), -INFINITY);
        // Two steps are allowed because floats just below a power of two lie half as far apart, so
        // a term under one unit there can span almost two of them.
        const float above = std::nextafter(std::nextafter(f, INFINITY), INFINITY);
        ASSERT_GE(out, below) << o;
        ASSERT_LE(out, above) << o;
    }
}

TEST(Dither, ExtendedAndDoublePrecisionDifferAtMostInTheLastBitOfRareSamples) {
    signals::SignalRandom random(13);
    int differing = 0;
    const int count = 1000000;
    for (int i = 0; i < count; ++i) {
        const double o = random.bipolar();
        const std::uint32_t v = static_cast<std::uint32_t>(random.next()) | 1u;
        NoiseState a = withValue(v), b = withValue(v);
        const std::uint32_t x = bitsOf(ditherToFloat(o, a));
        const std::uint32_t y = bitsOf(ditherToFloatExtended(o, b));
        if (x != y) {
            ++differing;
            // Neighbouring floats of the same sign have bit patterns one apart; subtracting the
            // smaller from the larger avoids unsigned wraparound.
            ASSERT_EQ(x > y ? x - y : y - x, 1u);
        }
    }
    EXPECT_LT(differing, count / 1000);
}

TEST(Dither, NaNAndInfinityPassThrough) {
    NoiseState n = withValue(77);
    // NaN compares unequal even to itself, so it needs isnan, while minus infinity can be compared
    // directly.
    EXPECT_TRUE(std::isnan(ditherToFloat(std::numeric_limits<double>::quiet_NaN(), n)));
    EXPECT_TRUE(std::isnan(ditherToFloatExtended(std::numeric_limits<double>::quiet_NaN(), n)));
    EXPECT_EQ(ditherToFloat(-std::numeric_limits<double>::infinity(), n), -INFINITY);
}

} // namespace
