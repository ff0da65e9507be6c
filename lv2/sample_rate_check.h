#pragma once

#include <cmath>

namespace tovrane::lv2 {

// A rate of 0, below 0, NaN or infinite would give coefficients that make no sound worth hearing;
// instantiate refuses it.
inline bool isUsableSampleRate(double rate) {
    return std::isfinite(rate) && rate > 0.0;
}

} // namespace tovrane::lv2
