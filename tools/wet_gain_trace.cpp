#include "wet_gain_trace.h"

#include <cmath>
#include <limits>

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

// The detector value of one sample: its magnitude after the guard, whose smallest value stands
// in for the plug-in's noise.
inline double magnitude(double x) {
    const NoiseState quiet;
    return std::fabs(guardInput(x, quiet));
}

// Runs one envelope over `count` detector values, d(i) for frame i, and widens [low, high] to
// take its gain factors. The state is a local copy so that the serial chain stays in registers.
template <typename Detector>
void traceEnvelope(EnvelopeState& state, const BlockCoefficients& c, std::size_t count,
                   Detector&& d, double& low, double& high) {
    EnvelopeState env = state;
    double lo = low, hi = high;
    for (std::size_t i = 0; i < count; ++i) {
        const double g = reductionGain(envelopeStep(env, d(i), c)) * c.makeUp;
        lo = g < lo ? g : lo;
        hi = g > hi ? g : hi;
    }
    state = env;
    low = lo;
    high = hi;
}
} // namespace

// PerChannel with a single channel also ends up with one envelope, so step can branch on the size
// alone.
WetGainTrace::WetGainTrace(const EffectSettings& settings, double sampleRate, int channels,
                           EnvelopeLink link)
    : coefficients_(computeBlockCoefficients(paramsOf(settings), sampleRate)),
      channels_(static_cast<std::size_t>(channels)),
      envelopes_(link == EnvelopeLink::Linked ? 1 : channels_) {}

template <typename Sample>
void WetGainTrace::run(const Sample* frames, std::size_t count, double& low, double& high) {
    const std::size_t n = channels_;
    if (envelopes_.size() == 1 && n == 2) {
        // The stereo case spelled out, so that nothing but the envelope is left in the loop.
        traceEnvelope(
            envelopes_[0], coefficients_, count,
            [&](std::size_t i) {
                return largerMagnitude(magnitude(static_cast<double>(frames[2 * i])),
                                       magnitude(static_cast<double>(frames[2 * i + 1])));
            },
            low, high);
    } else if (envelopes_.size() == 1) {
        traceEnvelope(
            envelopes_[0], coefficients_, count,
            [&](std::size_t i) {
                const Sample* frame = frames + i * n;
                double d = magnitude(static_cast<double>(frame[0]));
                for (std::size_t c = 1; c < n; ++c) {
                    d = largerMagnitude(d, magnitude(static_cast<double>(frame[c])));
                }
                return d;
            },
            low, high);
    } else {
        for (std::size_t c = 0; c < n; ++c) {
            traceEnvelope(
                envelopes_[c], coefficients_, count,
                [&](std::size_t i) { return magnitude(static_cast<double>(frames[i * n + c])); },
                low, high);
        }
    }
}

template <typename Sample> void WetGainTrace::step(const Sample* frame, double& low, double& high) {
    low = std::numeric_limits<double>::infinity();
    high = -std::numeric_limits<double>::infinity();
    run(frame, 1, low, high);
}

template void WetGainTrace::run<float>(const float*, std::size_t, double&, double&);
template void WetGainTrace::run<double>(const double*, std::size_t, double&, double&);
template void WetGainTrace::step<float>(const float*, double&, double&);
template void WetGainTrace::step<double>(const double*, double&, double&);

} // namespace tovrane::tools
