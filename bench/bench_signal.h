#pragma once

// The benchmarks' stereo test signal: the mixed signal (loud bursts, quiet passages, silence),
// left and right from different seeds, made once and shared by every benchmark of a program.

#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_counters.h"
#include "test_signals.h"

constexpr std::size_t kBenchSignalFrames = 1 << 18;

template <typename Sample> const std::vector<Sample>& benchSignal(int channel) {
    static const std::vector<float> left = tovrane::signals::makeMixedSignal(kBenchSignalFrames, 1);
    static const std::vector<float> right =
        tovrane::signals::makeMixedSignal(kBenchSignalFrames, 2);
    static const std::vector<Sample> l(left.begin(), left.end()), r(right.begin(), right.end());
    return channel == 0 ? l : r;
}

// Runs process(at) once per iteration, `at` walking the signal block by block so that every call
// sees fresh material of the same kind, then reports the time per frame.
template <typename Process>
void walkBenchSignal(benchmark::State& state, std::size_t block, Process&& process) {
    std::size_t at = 0;
    for (auto _ : state) {
        process(at);
        at = (at + block) % (kBenchSignalFrames - block);
    }
    reportPerFrame(state, static_cast<double>(block));
}
