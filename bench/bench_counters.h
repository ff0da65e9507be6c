#pragma once

// Counters every audio benchmark reports: time per frame and the realtime factor at 48 kHz.

#include <benchmark/benchmark.h>

inline void reportPerFrame(benchmark::State& state, double framesPerIteration) {
    const double frames = framesPerIteration * static_cast<double>(state.iterations());
    state.counters["ns_per_frame"] = benchmark::Counter(
        frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x_48k"] =
        benchmark::Counter(frames / 48000.0, benchmark::Counter::kIsRate);
}
