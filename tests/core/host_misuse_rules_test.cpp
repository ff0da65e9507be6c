// The columns of the host-misuse rules that hosts already see: which sample rates each binding
// takes, and what becomes of a parameter value outside its range.

#include <cmath>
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
        bool vst, lv2, au;
    } cases[] = {
        {44100.0, true, true, true}, {1e-300, true, true, true},  {0.0, true, false, false},
        {inf, true, false, false},   {-0.0, false, false, false}, {-48000.0, false, false, false},
        {-inf, false, false, false}, {nan, false, false, false},  {-nan, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTakenRate(kVstMisuseRules.rates, c.rate), c.vst) << "VST, rate " << c.rate;
        EXPECT_EQ(isTakenRate(kLv2MisuseRules.rates, c.rate), c.lv2) << "LV2, rate " << c.rate;
        EXPECT_EQ(isTakenRate(kAuMisuseRules.rates, c.rate), c.au) << "AU, rate " << c.rate;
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

} // namespace
