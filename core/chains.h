#pragma once

// The complete per-sample chains the plug-ins call, and the state bundles they own.

#include <cmath>

#include "clip.h"
#include "compressor_params.h"
#include "envelope.h"
#include "noise.h"

namespace tovrane {

// One channel with its own envelope (the Audio Unit kernel).
struct ChannelCoreState {
    EnvelopeState envelope;
    ClipState clip;
    NoiseState noise;
    // The smallest factor the gain stage applied to the wet path during the last block, before
    // make-up (reductionGain: 1 for no reduction, 0 closed), over the block's frames and 1 for a
    // block of none. Every block form of blocks.h writes it; the per-sample chains leave it alone.
    // A gain-reduction meter shows it (gain_meter.h); no output depends on it.
    double lowestWetGain = 1.0;
};

// A stereo pair whose two channels share one envelope (the VST instance).
struct LinkedCoreState {
    EnvelopeState envelope;
    ClipState clipLeft;
    ClipState clipRight;
    NoiseState noiseLeft;
    NoiseState noiseRight;
    double lowestWetGain = 1.0; // as ChannelCoreState's; one for both channels, as the envelope
};

template <typename Sample> struct StereoFrame {
    Sample left;
    Sample right;
};

// Reset envelope and clip state, then seed the generator(s) from rand, left before right.
void resetChannelCore(ChannelCoreState& state);
void resetLinkedCore(LinkedCoreState& state);

// maxNum of two magnitudes: when exactly one is NaN the other is taken.
inline double largerMagnitude(double a, double b) {
    return (a > b || b != b) ? a : b;
}

inline float processChannelSample(ChannelCoreState& s, const BlockCoefficients& c, float in) {
    const double x = guardInput(in, s.noise);
    const double r = envelopeStep(s.envelope, std::fabs(x), c);
    const double o = clipStep(s.clip, gainStage(x, r, c));
    return ditherToFloatExtended(o, s.noise);
}

// Guard, shared envelope step, per-channel gain and clip; the output width is the caller's.
inline StereoFrame<double> linkedFrameToClip(LinkedCoreState& s, const BlockCoefficients& c,
                                             double inLeft, double inRight) {
    const double xl = guardInput(inLeft, s.noiseLeft);
    const double xr = guardInput(inRight, s.noiseRight);
    const double r = envelopeStep(s.envelope, largerMagnitude(std::fabs(xl), std::fabs(xr)), c);
    return {clipStep(s.clipLeft, gainStage(xl, r, c)), clipStep(s.clipRight, gainStage(xr, r, c))};
}

inline StereoFrame<float> processLinkedFrame32(LinkedCoreState& s, const BlockCoefficients& c,
                                               float inLeft, float inRight) {
    const StereoFrame<double> o = linkedFrameToClip(s, c, inLeft, inRight);
    return {ditherToFloat(o.left, s.noiseLeft), ditherToFloat(o.right, s.noiseRight)};
}

// No dither on the 64-bit path, but both generators still advance so that a host switching
// between the paths keeps the guard and dither sequences in step.
inline StereoFrame<double> processLinkedFrame64(LinkedCoreState& s, const BlockCoefficients& c,
                                                double inLeft, double inRight) {
    const StereoFrame<double> o = linkedFrameToClip(s, c, inLeft, inRight);
    advanceNoise(s.noiseLeft);
    advanceNoise(s.noiseRight);
    return o;
}

} // namespace tovrane
