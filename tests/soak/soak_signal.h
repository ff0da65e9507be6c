#pragma once

// The soak's input: one endless signal per channel, made of segments of random kind and length:
// tones and noise from quiet to far beyond full scale, digital silence, near-silence below the
// guard threshold, subnormals of both widths, rare large spikes, and short bursts of NaN and
// infinities. Cheap per sample, so that the plug-in dominates the run time.

#include <cstdint>

#include "test_signals.h"

namespace tovrane::soak {

class SoakSignal {
  public:
    explicit SoakSignal(std::uint64_t seed) : random_(seed) { startSegment(); }

    // The next sample (64-bit; the 32-bit path narrows it).
    double next();

  private:
    enum class Kind { Tone, Noise, Silence, NearSilence, Subnormal32, Subnormal64, Spike, Burst };
    void startSegment();

    signals::SignalRandom random_;
    Kind kind_ = Kind::Silence;
    std::uint64_t left_ = 0;
    double amplitude_ = 0.0;
    double y1_ = 0.0, y2_ = 0.0, twoCos_ = 0.0; // tone by recurrence
};

} // namespace tovrane::soak
