#include "level_meter.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tovrane::tools {
namespace {

TEST(LevelMeter, PeakRmsAndGainReductionOfKnownSignals) {
    const struct {
        const char* what;
        float in, out; // constant levels on every sample
        double inDb, outDb;
        std::optional<double> reduction;
    } cases[] = {
        {"halved", 0.5f, 0.25f, -6.0206, -12.0412, 6.0206},
        {"louder out (make-up gain)", 0.1f, 0.2f, -20.0, -13.9794, -6.0206},
        {"unchanged", 1.0f, 1.0f, 0.0, 0.0, 0.0},
        {"input below the floor", 0.0005f, 0.0001f, -66.0206, -80.0, std::nullopt},
        {"silent output", 0.5f, 0.0f, -6.0206, -INFINITY, std::nullopt},
    };
    for (const auto& c : cases) {
        LevelMeter meter(1000, 2); // windows of 20 frames
        std::vector<float> in(2 * 150, c.in), out(2 * 150, c.out);
        in[7] = -c.in; // the sign does not matter
        meter.add(in.data(), out.data(), 100);
        meter.add(in.data() + 200, out.data() + 200, 50);
        meter.finish();
        EXPECT_EQ(meter.windows().size(), 8u) << c.what; // 7 full windows and 10 frames
        EXPECT_NEAR(toDbfs(meter.inputPeak()), c.inDb, 1e-3) << c.what;
        EXPECT_NEAR(toDbfs(meter.inputRms()), c.inDb, 1e-3) << c.what;
        if (std::isinf(c.outDb)) {
            EXPECT_TRUE(std::isinf(toDbfs(meter.outputRms()))) << c.what;
        } else {
            EXPECT_NEAR(toDbfs(meter.outputPeak()), c.outDb, 1e-3) << c.what;
            EXPECT_NEAR(toDbfs(meter.outputRms()), c.outDb, 1e-3) << c.what;
        }
        const auto r = meter.largestGainReduction();
        ASSERT_EQ(r.has_value(), c.reduction.has_value()) << c.what;
        if (r) {
            EXPECT_NEAR(*r, *c.reduction, 1e-3) << c.what;
        }
    }
}

TEST(LevelMeter, LargestReductionIsTheStrongestWindow) {
    LevelMeter meter(1000, 1);
    std::vector<float> in(100, 0.5f), out(100, 0.5f);
    for (std::size_t i = 40; i < 60; ++i) {
        out[i] = 0.05f; // window 2: 20 dB down
    }
    out[0] = -0.9f; // window 0: a peak, louder
    meter.add(in.data(), out.data(), in.size());
    meter.finish();
    ASSERT_EQ(meter.windows().size(), 5u);
    EXPECT_NEAR(*meter.largestGainReduction(), 20.0, 1e-4);
    EXPECT_FLOAT_EQ(meter.windows()[0].outputMin, -0.9f);
    EXPECT_FLOAT_EQ(meter.windows()[2].outputMax, 0.05f);
    EXPECT_FLOAT_EQ(meter.outputPeak(), 0.9f);
}

} // namespace
} // namespace tovrane::tools
