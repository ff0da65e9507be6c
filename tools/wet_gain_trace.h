#pragma once

// The gain the compressor's wet path applies, followed beside a render with the core's own
// envelope and gain functions: the factor the gain stage multiplies the signal by, make-up
// included, before the dry/wet mix and the output clip. It is what a gain-reduction meter shows.
// The tiny-input guard's noise (at most about 5e-8 of full scale, from the plug-in's generator) is
// left out: it moves the gain by less than 0.001 dB.

#include <cstddef>
#include <vector>

#include "command_line.h"
#include "compressor_params.h"
#include "envelope.h"

namespace tovrane::tools {

// How the plug-in's envelopes see the channels.
enum class EnvelopeLink {
    Linked,     // one envelope for all channels, driven by the largest magnitude (the VST)
    PerChannel, // one envelope per channel (the Audio Unit)
};

class WetGainTrace {
  public:
    WetGainTrace(const EffectSettings& settings, double sampleRate, int channels,
                 EnvelopeLink link);

    // Interleaved frames: widens [low, high] to take every gain factor of every envelope over
    // them (low and high are left as they are for no frames).
    template <typename Sample>
    void run(const Sample* frames, std::size_t count, double& low, double& high);

    // One interleaved frame; the smallest and largest gain factor over the envelopes.
    template <typename Sample> void step(const Sample* frame, double& low, double& high);

    // The largest factor there is: make-up gain with no reduction.
    double makeUp() const { return coefficients_.makeUp; }

  private:
    BlockCoefficients coefficients_;
    std::size_t channels_;
    std::vector<EnvelopeState> envelopes_; // one, or one per channel
};

} // namespace tovrane::tools
