/*
 * Pins down the clip stage, which delays its input by one sample and replaces values beyond
 * 0.9549925859. Each step returns the held value, blended first if the previous sample clipped,
 * and then holds the new input or its replacement. The tests start from a reset state and compare
 * doubles exactly, so the order of arithmetic matters.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "clip.h"
#include "test_signals.h"

using namespace tovrane;

namespace {

// One value covers both flags because a sample cannot clip on both sides.
enum Flags { None, Positive, Negative };

struct ClipRow {
    double in, out, heldAfter;
    Flags flags;
};

TEST(ClipStage, WorkedSequenceFromReset) {
    const ClipRow rows[] = {
        {0.5, 0.0, 0.5, None},
        {2.0, 0.5, 0.8362782, Positive},
        {2.0, 0.86725245707482, 0.9320998013871853, Positive},
        {2.0, 0.938072774918228, 0.9505778704532345, Positive},
        {0.5, 0.8362782, 0.5, None},
        {0.0, 0.5, 0.0, None},
        {-5.0, 0.0, -0.7058208, Negative},
        {-5.0, -0.77083333655008, -0.9069426258392969, Negative},
        {0.3, -0.62754636, 0.3, None},
        {0.3, 0.3, 0.3, None},
    };
    ClipState s;
    resetClip(s);
    int n = 0;
    for (const ClipRow& row : rows) {
        SCOPED_TRACE(++n);
        EXPECT_EQ(clipStep(s, row.in), row.out);
        EXPECT_EQ(s.held, row.heldAfter);
        EXPECT_EQ(s.wasPositiveClip, row.flags == Positive);
        EXPECT_EQ(s.wasNegativeClip, row.flags == Negative);
    }
}

// Returns one output per input: the first is the reset zero, and the last input never appears.
std::vector<double> run(const std::vector<double>& in) {
    ClipState s;
    resetClip(s);
    std::vector<double> out;
    for (double y : in) {
        out.push_back(clipStep(s, y));
    }
    return out;
}

TEST(ClipStage, TheClipLevelItselfDoesNotClip) {
    EXPECT_EQ(run({0.5, 0.9549925859, 0.96, 0.2}),
              (std::vector<double>{0.0, 0.5, 0.9549925859, 0.75800376}));
}

// Blend and replacement feed each other and converge on a fixed point. Checking starts at index 2,
// past the reset zero.
TEST(ClipStage, SteadyOverloadSettlesJustBelowTheLevel) {
    for (double sign : {1.0, -1.0}) {
        const std::vector<double> out = run(std::vector<double>(2000, 2.0 * sign));
        for (std::size_t i = 2; i < out.size(); ++i) {
            ASSERT_GE(out[i] * sign, out[i - 1] * sign); // rises toward the level from below
            ASSERT_LT(out[i] * sign, 0.9549925859);
        }
        EXPECT_EQ(out.back(), 0.9549923890749302 * sign);
    }
}

TEST(ClipStage, InputsBeyondTheLimitActLikeTheLimit) {
    signals::SignalRandom random(11);
    std::vector<double> wild, limited;
    for (int i = 0; i < 5000; ++i) {
        const double y = random.bipolar() * 12.0;
        wild.push_back(y);
        // For example, 10.0 becomes 4.0 while 3.0 passes unchanged.
        limited.push_back(y > 4.0 ? 4.0 : (y < -4.0 ? -4.0 : y));
    }
    EXPECT_EQ(run(wild), run(limited));
}

TEST(ClipStage, NaNComesOutOneSampleLateAndEndsAtTheFirstUnclippedSample) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ClipState s;
    resetClip(s);
    clipStep(s, 0.5);
    clipStep(s, 2.0); // held 0.8362782, positive flag set
    // The NaN fails the recovery comparison (slow blend) and every clip test, clearing both flags.
    EXPECT_EQ(clipStep(s, nan), (0.8362782 * 0.7390851) + 0.2491717);
    EXPECT_FALSE(s.wasPositiveClip);
    EXPECT_FALSE(s.wasNegativeClip);
    // Clipping samples take their replacement from the NaN that is held, and so are NaN too.
    EXPECT_TRUE(std::isnan(clipStep(s, 3.0)));
    // The previous replacement was computed from NaN, so switching sides does not clear it.
    EXPECT_TRUE(std::isnan(clipStep(s, -3.0)));
    EXPECT_TRUE(std::isnan(clipStep(s, 0.25)));
    // 0.25 did not clip, so it replaced the NaN.
    EXPECT_EQ(clipStep(s, 0.125), 0.25);
}

} // namespace
