#pragma once

// The gain-reduction meter's reading: the wet path's lowest gain factor over a block (the
// states' lowestWetGain, before make-up) in dB. 0 dB is no reduction; the reading falls as the
// compressor works and stops at the floor, which also stands for a gain closed completely
// (factor 0, minus infinity dB). Every binding that shows the meter reads it through here.

#include <cmath>

namespace tovrane {

inline constexpr float kGainMeterFloorDb = -60.0f;

inline float gainReductionDb(double lowestGain) {
    const double db = 20.0 * std::log10(lowestGain);
    if (!(db > kGainMeterFloorDb)) { // also a NaN factor, which no block form gives
        return kGainMeterFloorDb;
    }
    return db < 0.0 ? static_cast<float>(db) : 0.0f;
}

} // namespace tovrane
