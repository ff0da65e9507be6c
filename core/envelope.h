#pragma once

// Envelope follower (three control points of a quadratic curve, one per completed period) and the
// gain stage it drives. Evaluation order and groupings are part of the result: do not regroup.

#include "compressor_params.h"

namespace tovrane {

struct EnvelopeState {
    double pointNewest = 0.0; // weighted detector sum of the most recently completed period
    double pointMiddle = 0.0;
    double pointOldest = 0.0;
    double accumulator = 0.0; // weighted detector sum of the period in progress
    double phase = 1.0;       // the period ends when the phase exceeds 1.0
};

inline void resetEnvelope(EnvelopeState& env) {
    env = EnvelopeState{};
}

// The reduction value at phase x of the curve through the three points: de Casteljau evaluation
// of the curve point, then its mean with the middle point.
inline double curveReduction(double oldest, double middle, double newest, double x,
                             double compScale) {
    const double w = 1.0 - x;
    const double s1 = (oldest * w) + (middle * x);
    const double s2 = (middle * w) + (newest * x);
    const double sum = ((s1 * w) + middle) + (s2 * x);
    return (sum * 0.5) * compScale;
}

// The reduction value the envelope's state stands for: what its last step returned.
inline double reductionNow(const EnvelopeState& env, const BlockCoefficients& c) {
    return curveReduction(env.pointOldest, env.pointMiddle, env.pointNewest, env.phase,
                          c.compScale);
}

// Advances the envelope by one sample with detector value d; returns the reduction value r.
inline double envelopeStep(EnvelopeState& env, double d, const BlockCoefficients& c) {
    env.phase = env.phase + c.phaseStep;
    env.accumulator = env.accumulator + (d * c.phaseStep);
    if (env.phase > 1.0) {
        env.phase = env.phase - 1.0;
        env.pointOldest = env.pointMiddle;
        env.pointMiddle = env.pointNewest;
        env.pointNewest = env.accumulator;
        env.accumulator = 0.0;
    }
    return reductionNow(env, c);
}

// minNum(r, 1.0): a NaN r gives 1.0, which silences the processed share.
inline double reductionCappedAtOne(double r) {
    return r < 1.0 ? r : 1.0;
}

// The factor the reduction value r leaves of the signal, before make-up: 1 - min(r, 1). Meters
// read it too, to show what the wet path did.
inline double reductionGain(double r) {
    return 1.0 - reductionCappedAtOne(r);
}

// The smaller of two such factors (neither is NaN): how a meter keeps the deepest reduction.
inline double lowerGain(double a, double b) {
    return b < a ? b : a;
}

// Gain reduction, make-up gain and dry/wet mix of one guarded sample x.
inline double gainStage(double x, double r, const BlockCoefficients& c) {
    const double g = reductionGain(r);
    double y = (g * x) * c.makeUp;
    // A wet share of 1.0 (or NaN) skips the mix entirely rather than weighting the dry share by 0.
    if (c.wet < 1.0) {
        y = (y * c.wet) + (x * (1.0 - c.wet));
    }
    return y;
}

} // namespace tovrane
