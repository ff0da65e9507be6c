// The columns of the host-misuse rules that hosts already see: which sample rates each binding
// takes, what becomes of a parameter value outside its range, and which calls have frames.

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "bits.h"
#include "host_misuse_rules.h"

using namespace tovrane;

namespace {

TEST(HostMisuseRules, RatesEachBindingTakes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double rate;
        bool vst, lv2, au, vst3;
    } cases[] = {
        {44100.0, true, true, true, true},  {1e-300, true, true, true, true},
        {0.0, true, false, false, false},   {inf, true, false, false, false},
        {-0.0, false, false, false, false}, {-48000.0, false, false, false, false},
        {-inf, false, false, false, false}, {nan, false, false, false, false},
        {-nan, false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTakenRate(kVstMisuseRules.rates, c.rate), c.vst) << "VST, rate " << c.rate;
        EXPECT_EQ(isTakenRate(kLv2MisuseRules.rates, c.rate), c.lv2) << "LV2, rate " << c.rate;
        EXPECT_EQ(isTakenRate(kAuMisuseRules.rates, c.rate), c.au) << "AU, rate " << c.rate;
        EXPECT_EQ(isTakenRate(kVst3MisuseRules.rates, c.rate), c.vst3) << "VST3, rate " << c.rate;
    }
}

TEST(HostMisuseRules, ValuesTakenAsGivenOrClamped) {
    const float inf = std::numeric_limits<float>::infinity();
    const ParameterInfo& info = kParameters[kParamSpeed];
    const struct {
        float value, asGiven, clamped;
    } cases[] = {
        {0.3f, 0.3f, 0.3f}, {-0.25f, -0.25f, 0.0f}, {1.75f, 1.75f, 1.0f},     {inf, inf, 1.0f},
        {-inf, -inf, 0.0f}, {-0.0f, -0.0f, -0.0f},  {1e-40f, 1e-40f, 1e-40f},
    };
    for (const auto& c : cases) {
        const auto given = takenValue(OutOfRangeValue::TakenAsGiven, info, c.value);
        const auto clamped = takenValue(OutOfRangeValue::Clamped, info, c.value);
        ASSERT_TRUE(given && clamped) << c.value;
        EXPECT_EQ(bitsOf(*given), bitsOf(c.asGiven)) << c.value;
        EXPECT_EQ(bitsOf(*clamped), bitsOf(c.clamped)) << c.value;
    }
    for (const float nan : {std::nanf(""), -std::nanf("")}) {
        EXPECT_FALSE(takenValue(OutOfRangeValue::TakenAsGiven, info, nan));
        EXPECT_FALSE(takenValue(OutOfRangeValue::Clamped, info, nan));
    }
}

// A double is clamped as a double, so that a binding storing floats narrows a value already in
// range: below the minimum by less than the smallest float, it becomes +0.0f, where a value
// narrowed first would be -0.0f and pass the clamp as it is.
TEST(HostMisuseRules, DoublesClampedBeforeTheyAreNarrowed) {
    const ParameterInfo& info = kParameters[kParamComp];
    const struct {
        double value;
        float narrowed;
    } cases[] = {
        {-1e-50, 0.0f},      {-0.0, -0.0f}, {1e-50, 0.0f}, {-1e300, 0.0f},
        {1.0 + 1e-12, 1.0f}, {1e300, 1.0f}, {0.25, 0.25f},
    };
    for (const auto& c : cases) {
        const auto clamped = takenValue(OutOfRangeValue::Clamped, info, c.value);
        ASSERT_TRUE(clamped) << c.value;
        EXPECT_EQ(bitsOf(static_cast<float>(*clamped)), bitsOf(c.narrowed)) << c.value;
    }
    EXPECT_FALSE(takenValue(OutOfRangeValue::Clamped, info, std::nan("")));
}

// The one-comparison form agrees with the two comparisons at the edges of both ranges.
TEST(HostMisuseRules, FramesWithinALimit) {
    const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    const std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    for (const std::int32_t most : {0, 1, 4096, highest}) {
        for (const std::int32_t frames :
             {lowest, lowest + 1, -1, 0, 1, 2, 4095, 4096, 4097, highest - 1, highest}) {
            EXPECT_EQ(hasFramesWithin(frames, most), hasFrames(frames) && frames <= most)
                << frames << " frames within " << most;
        }
    }
}

} // namespace
