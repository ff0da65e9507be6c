// The meter's reading of a gain factor: dB, no reduction at 0, the floor for a closed gain.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "gain_meter.h"

using namespace tovrane;

namespace {

TEST(GainMeter, ReadsDbBetweenTheFloorAndZero) {
    const struct {
        double gain;
        float db;
    } cases[] = {
        {1.0, 0.0f},
        {0.5, -6.0206f},
        {0.01, -40.0f},
        {0.001, -60.0f},
        {0.0005, kGainMeterFloorDb}, // below the floor
        {0.0, kGainMeterFloorDb},    // closed: minus infinity dB
        {1.5, 0.0f},                 // no factor above 1 reads as a boost
        {std::numeric_limits<double>::quiet_NaN(), kGainMeterFloorDb},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(gainReductionDb(c.gain), c.db, 1e-4) << "gain " << c.gain;
    }
}

} // namespace
