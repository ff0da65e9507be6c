#pragma once

// Deterministic signals generated in code, for tests, benchmarks, fuzz corpora and the demo.
// The same seed gives the same samples: the generator is our own, never a library distribution.

#include <cstdint>
#include <vector>

namespace tovrane::signals {

// A small portable generator (xorshift64*), independent of the C library's rand.
class SignalRandom {
  public:
    explicit SignalRandom(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint64_t next();
    // Uniform in [-1, 1).
    double bipolar();
    // Uniform in [0, 1).
    double unit();

  private:
    std::uint64_t state_;
};

// A signal that makes the compressor work: loud bursts (some beyond full scale), quiet passages,
// stretches of digital silence and near-silence, at a 48 kHz-like pace. Uses no library maths
// function, so its samples are the same bits on every platform.
std::vector<float> makeMixedSignal(std::size_t frames, std::uint64_t seed);

// A drum-like loop at the given rate, 120 beats per minute: kick, snare and hats, in bars of
// two seconds that alternate between quiet and loud, starting quiet.
std::vector<float> makeDrumLoop(double sampleRate, double seconds);

} // namespace tovrane::signals
