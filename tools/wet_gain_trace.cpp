/*
 * Turns settings and sample rate into the compressor's coefficients once, then follows the
 * envelope frame by frame and reports the resulting gain. Each step takes the guarded magnitude of
 * the samples, advances the envelope state and multiplies the reduction by the make-up gain.
 * Because that state carries over, frames must be passed in order, once each.
 */
#include "wet_gain_trace.h"

#include <cmath>

#include "chains.h"
#include "noise.h"

namespace tovrane::tools {

namespace {
CompressorParams paramsOf(const EffectSettings& s) {
    CompressorParams p;
    p.comp = s[kParamComp];
    p.speed = s[kParamSpeed];
    p.dryWet = s[kParamDryWet];
    return p;
}
} // namespace

// PerChannel with a single channel also ends up with one envelope, so step can branch on the size
// alone.
WetGainTrace::WetGainTrace(const EffectSettings& settings, double sampleRate, int channels,
                           EnvelopeLink link)
    : coefficients_(computeBlockCoefficients(paramsOf(settings), sampleRate)),
      channels_(static_cast<std::size_t>(channels)),
      envelopes_(link == EnvelopeLink::Linked ? 1 : channels_) {}

template <typename Sample> void WetGainTrace::step(const Sample* frame, double& low, double& high) {
    const NoiseState quiet; // the guard's smallest value stands in for the plug-in's noise
    const auto magnitude = [&](std::size_t c) {
        return std::fabs(guardInput(static_cast<double>(frame[c]), quiet));
    };
    const auto gainOf = [&](EnvelopeState& env, double d) {
        return reductionGain(envelopeStep(env, d, coefficients_)) * coefficients_.makeUp;
    };
    if (envelopes_.size() == 1) {
        double d = magnitude(0);
        for (std::size_t c = 1; c < channels_; ++c) {
            d = largerMagnitude(d, magnitude(c));
        }
        low = high = gainOf(envelopes_[0], d);
        return;
    }
    // Both bounds start from channel 0: gains of 0.5 and 0.8 give low 0.5 and high 0.8.
    low = high = gainOf(envelopes_[0], magnitude(0));
    for (std::size_t c = 1; c < channels_; ++c) {
        const double g = gainOf(envelopes_[c], magnitude(c));
        low = g < low ? g : low;
        high = g > high ? g : high;
    }
}

// The template body lives here, so other files can link only against the two sample types
// instantiated below.
template void WetGainTrace::step<float>(const float*, double&, double&);
template void WetGainTrace::step<double>(const double*, double&, double&);

} // namespace tovrane::tools
