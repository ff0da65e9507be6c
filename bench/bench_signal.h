#pragma once

// The benchmarks' stereo test signal: the mixed signal (loud bursts, quiet passages, silence),
// left and right from different seeds, made once and shared by every benchmark of a program.

#include <cstddef>
#include <vector>

#include "test_signals.h"

constexpr std::size_t kBenchSignalFrames = 1 << 18;

template <typename Sample> const std::vector<Sample>& benchSignal(int channel) {
    static const std::vector<float> left = tovrane::signals::makeMixedSignal(kBenchSignalFrames, 1);
    static const std::vector<float> right =
        tovrane::signals::makeMixedSignal(kBenchSignalFrames, 2);
    static const std::vector<Sample> l(left.begin(), left.end()), r(right.begin(), right.end());
    return channel == 0 ? l : r;
}
