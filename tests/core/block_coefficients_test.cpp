/*
 * Pins the per-block coefficients to exact doubles, so a change in the arithmetic that moves even
 * the last bit fails. A table feeds parameters and a sample rate to computeBlockCoefficients and
 * compares all four results. Separate tests fix the rate scale that the phase step depends on, and
 * what happens to NaN. No state is shared, so the tests can run in any order.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "compressor_params.h"

using tovrane::BlockCoefficients;
using tovrane::CompressorParams;
using tovrane::computeBlockCoefficients;

namespace {

// The expected fields stand in the order compScale, makeUp, phaseStep, wet. In these rows
// compScale is 64 times comp squared and makeUp the root of compScale plus 1: comp 1.5 gives 144
// and sqrt(145).
struct CoefficientCase {
    const char* what;
    CompressorParams params;
    double rate;
    BlockCoefficients expected;
};

// Expected values are the shortest round-trip prints of the exact doubles.
const CoefficientCase kCases[] = {
    {"defaults at 44100", {0.5f, 0.5f, 0.5f}, 44100.0, {16.0, 4.123105625617661, 0.015725, 0.5}},
    {"defaults at 48000",
     {0.5f, 0.5f, 0.5f},
     48000.0,
     {16.0, 4.123105625617661, 0.014447343749999998, 0.5}},
    {"comp 0", {0.0f, 0.5f, 0.5f}, 44100.0, {0.0, 1.0, 0.015725, 0.5}},
    {"comp 1", {1.0f, 0.5f, 0.5f}, 44100.0, {64.0, 8.06225774829855, 0.015725, 0.5}},
    {"speed 1 at 44100 is clamped",
     {0.5f, 1.0f, 0.5f},
     44100.0,
     {16.0, 4.123105625617661, 1.0, 0.5}},
    {"speed 1 at 88200", {0.5f, 1.0f, 0.5f}, 88200.0, {16.0, 4.123105625617661, 0.50005, 0.5}},
    {"speed 1 at 22050 is clamped",
     {0.5f, 1.0f, 0.5f},
     22050.0,
     {16.0, 4.123105625617661, 1.0, 0.5}},
    {"speed 0: a 10000-sample period",
     {0.5f, 0.0f, 0.5f},
     44100.0,
     {16.0, 4.123105625617661, 0.0001, 0.5}},
    {"dry/wet 1", {0.5f, 0.5f, 1.0f}, 44100.0, {16.0, 4.123105625617661, 0.015725, 1.0}},
    {"sample rate 0", {0.5f, 0.5f, 0.5f}, 0.0, {16.0, 4.123105625617661, 1.0, 0.5}},
    {"out-of-range values are used as given",
     {1.5f, 0.5f, -0.25f},
     44100.0,
     {144.0, std::sqrt(145.0), 0.015725, -0.25}},
};

// Uses EXPECT_EQ, not a tolerance, on purpose: regrouping a product or sum may round differently.
TEST(BlockCoefficients, MatchTheWorkedValuesExactly) {
    for (const CoefficientCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const BlockCoefficients got = computeBlockCoefficients(c.params, c.rate);
        EXPECT_EQ(got.compScale, c.expected.compScale);
        EXPECT_EQ(got.makeUp, c.expected.makeUp);
        EXPECT_EQ(got.phaseStep, c.expected.phaseStep);
        EXPECT_EQ(got.wet, c.expected.wet);
    }
}

// Multiplying by a rounded reciprocal can differ from a division in the last bit, so the two are
// not interchangeable here.
TEST(BlockCoefficients, RateScaleIsAProductByTheNearestReciprocal) {
    EXPECT_EQ(tovrane::rateScale(44100.0), 1.0);
    EXPECT_EQ(tovrane::rateScale(88200.0), 2.0);
    EXPECT_EQ(tovrane::rateScale(48000.0), 1.08843537414966);
    // The sum 0.015625 + 0.0001 in doubles, not the decimal 0.015725 computed another way.
    EXPECT_EQ(computeBlockCoefficients({}, 44100.0).phaseStep, 0.015625 + 0.0001);
}

// NaN compares false with any limit, so the clamp to 1 does not catch it, whether it comes from
// the rate or the speed. A rate of 0 differs: the table expects the clamped 1.0.
TEST(BlockCoefficients, NonFiniteSpeedTermPassesThroughTheClampTest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(computeBlockCoefficients({0.5f, 0.5f, 0.5f}, nan).phaseStep));
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(computeBlockCoefficients({0.5f, nanf, 0.5f}, 44100.0).phaseStep));
}

} // namespace
