#pragma once

// The last check of the stereo fuzz targets, once a fuzzed sequence has run and the plug-in has
// been set up afresh with light compression at full wet: a quiet sine in place through a 64-bit
// call must come out finite, within the clip level and still compressed, not silenced, once the
// envelope has forgotten what the sequence left in it. An envelope that no longer completes its
// periods reduces the gain to zero instead.

#include <algorithm>
#include <cmath>
#include <vector>

#include "fuzz_check.h"

namespace tovrane::fuzz {

constexpr int kQuietSineFrames = 1024;

// process(io, frames) runs one call over the two channels io[0] and io[1], in place.
template <typename Process> void checkQuietSineComesThrough(Process process) {
    constexpr int kFrames = kQuietSineFrames, kChecked = 128;
    std::vector<double> left(kFrames), right(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        left[i] = 0.25 * std::sin(0.05 * i);
        right[i] = -left[i];
    }
    double* io[2] = {left.data(), right.data()};
    process(io, kFrames);
    double peak = 0.0;
    for (int i = kFrames - kChecked; i < kFrames; ++i) {
        FUZZ_CHECK(std::isfinite(left[i]) && std::fabs(left[i]) <= 0.96);
        FUZZ_CHECK(std::isfinite(right[i]) && std::fabs(right[i]) <= 0.96);
        peak = std::max(peak, std::fabs(left[i]));
    }
    FUZZ_CHECK(peak > 0.05);
}

} // namespace tovrane::fuzz
