/*
 * Feeds detector values through the envelope one sample at a time, then checks the gain stage that
 * turns a reduction into output. An envelope test must reset its state first and keep the sample
 * order, since each result depends on the phase, accumulator and three points left by earlier
 * calls. The gain stage cases pass the reduction in directly, so they need no envelope state.
 * Worked results are compared exactly, without a tolerance.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "envelope.h"
#include "test_signals.h"

using namespace tovrane;

namespace {

BlockCoefficients coefficients(double phaseStep, double compScale, double makeUp = 1.0,
                               double wet = 1.0) {
    BlockCoefficients c;
    c.phaseStep = phaseStep;
    c.compScale = compScale;
    c.makeUp = makeUp;
    c.wet = wet;
    return c;
}

TEST(Envelope, WorkedExampleWithQuarterPhaseStep) {
    // The values fit a quadratic blend of the three points. Sample 1 closes a period holding 1 *
    // 0.25, so at phase t the newest point adds 0.25 * t^2 / 2: 0.0078125 at t = 0.25 and 0.125 at
    // t = 1. These are short binary fractions, so exact comparison works.
    const double expected[] = {0.0078125, 0.03125,  0.0703125, 0.125,     0.203125,
                               0.3125,    0.453125, 0.625,     0.7890625, 0.90625,
                               0.9765625, 1.0,      1.0};
    const BlockCoefficients c = coefficients(0.25, 1.0);
    EnvelopeState env;
    resetEnvelope(env);
    for (int n = 1; n <= 13; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(envelopeStep(env, 1.0, c), expected[n - 1]);
        // After a reset the very first sample ends a period; with a step of 0.25 the next ends
        // follow at 5, 9 and 13.
        const bool periodEnded = (n % 4) == 1;
        EXPECT_EQ(env.accumulator == 0.0, periodEnded);
        if (n % 4 == 0) {
            EXPECT_EQ(env.phase, 1.0); // exactly 1.0 does not end the period
        }
    }
    // The short first period left a point of 0.25. The period end at sample 13 pushes it out, so
    // only full periods remain.
    EXPECT_EQ(env.pointOldest, 1.0);
    EXPECT_EQ(env.pointMiddle, 1.0);
    EXPECT_EQ(env.pointNewest, 1.0);
    for (int n = 0; n < 20; ++n) {
        EXPECT_EQ(envelopeStep(env, 1.0, c), 1.0);
    }
}

TEST(Envelope, FullPhaseStepAveragesThisAndThePreviousDetectorValue) {
    const BlockCoefficients c = coefficients(1.0, 16.0);
    EnvelopeState env;
    resetEnvelope(env);
    const double detector[] = {0.5, 0.25, 0.125, 1.0, 0.0, 0.75};
    double previous = 0.0;
    for (double d : detector) {
        // With a step of 1 each sample closes its own period, and at phase 1 the two newer points
        // weigh one half each and the oldest nothing. The second sample gives (0.5 + 0.25) * 0.5 *
        // 16 = 6.
        EXPECT_EQ(envelopeStep(env, d, c), (previous + d) * 0.5 * 16.0);
        EXPECT_EQ(env.phase, 1.0);
        previous = d;
    }
}

TEST(Envelope, NaNDetectorValueLastsUntilTheThirdPeriodEndAfterIt) {
    const BlockCoefficients c = coefficients(0.25, 1.0);
    EnvelopeState env;
    resetEnvelope(env);
    // Samples 1..8 finite, sample 6 NaN: the NaN sits in the period that ends at sample 9.
    std::vector<bool> rIsNaN;
    for (int n = 1; n <= 24; ++n) {
        const double d = n == 6 ? std::numeric_limits<double>::quiet_NaN() : 0.5;
        rIsNaN.push_back(std::isnan(envelopeStep(env, d, c)));
    }
    for (int n = 1; n <= 24; ++n) {
        SCOPED_TRACE(n);
        // Period ends at 1, 5, 9, 13, 17, 21: NaN from 9 until the third end after it (21).
        EXPECT_EQ(rIsNaN[n - 1], n >= 9 && n < 21);
    }
}

TEST(Envelope, StaysWithinItsInvariantsOnAMixedSignal) {
    const std::vector<float> signal = signals::makeMixedSignal(200000, 7);
    // 1.0 ends a period on every sample, 0.50005 leaves a remainder to carry over, and 0.0001
    // stretches a period to about 10000 samples.
    const double steps[] = {1.0, 0.50005, 0.015725, 0.0001};
    for (double step : steps) {
        SCOPED_TRACE(step);
        const BlockCoefficients c = coefficients(step, 64.0);
        EnvelopeState env;
        resetEnvelope(env);
        for (float s : signal) {
            const double r = envelopeStep(env, std::fabs(static_cast<double>(s)), c);
            ASSERT_GT(env.phase, 0.0);
            ASSERT_LE(env.phase, 1.0);
            ASSERT_GE(env.accumulator, 0.0);
            ASSERT_GE(env.pointNewest, 0.0);
            ASSERT_GE(env.pointMiddle, 0.0);
            ASSERT_GE(env.pointOldest, 0.0);
            ASSERT_GE(r, 0.0);
        }
    }
}

struct GainCase {
    const char* what;
    double x, r, makeUp, wet, expected;
};

TEST(GainStage, WorkedValues) {
    const double sqrt17 = std::sqrt(17.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const GainCase cases[] = {
        {"half reduction, fully wet", 0.1, 0.5, sqrt17, 1.0, 0.20615528128088303},
        {"half reduction, half wet", 0.1, 0.5, sqrt17, 0.5, 0.15307764064044152},
        {"reduction above 1, fully wet: signed zero", -0.3, 1.5, sqrt17, 1.0, -0.0},
        {"reduction above 1, half wet: the dry half alone", -0.3, 1.5, sqrt17, 0.5, -0.15},
        {"NaN reduction counts as full reduction", 0.2, nan, sqrt17, 0.5, 0.1},
        {"no reduction, no make-up, fully wet", 0.37, 0.0, 1.0, 1.0, 0.37},
        {"no reduction, no make-up, half wet", 0.37, 0.0, 1.0, 0.5, 0.37},
    };
    for (const GainCase& g : cases) {
        SCOPED_TRACE(g.what);
        const double y = gainStage(g.x, g.r, coefficients(0.5, 1.0, g.makeUp, g.wet));
        // Comparing bits tells -0.0 from 0.0, which == treats as equal. A reduction of 1.5 is
        // capped at 1, and (1 - 1) * -0.3 is -0.0.
        EXPECT_EQ(bitsOf(y), bitsOf(g.expected)) << y;
    }
}

TEST(GainStage, MixEndpointsAreExact) {
    signals::SignalRandom random(3);
    for (int i = 0; i < 10000; ++i) {
        const double x = random.bipolar() * 2.0;
        // The factor 1.2 makes room for reductions above 1, so the cap is exercised too.
        const double r = random.unit() * 1.2;
        const double makeUp = 1.0 + random.unit() * 7.0;
        // Fully dry: the guarded input comes back exactly, whatever the envelope does.
        EXPECT_EQ(bitsOf(gainStage(x, r, coefficients(0.5, 1.0, makeUp, 0.0))), bitsOf(x));
        // Fully wet: no mix is computed at all.
        const double g = 1.0 - (r < 1.0 ? r : 1.0);
        // The grouping matters: g * (x * makeUp) can round to a different last bit.
        EXPECT_EQ(bitsOf(gainStage(x, r, coefficients(0.5, 1.0, makeUp, 1.0))),
                  bitsOf((g * x) * makeUp));
    }
}

} // namespace
