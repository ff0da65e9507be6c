#pragma once

// Output clip stage: holds one sample back and blends samples beyond the clip level with the held
// one, so the level is approached without a hard corner. The step order is part of the result.

namespace tovrane {

struct ClipState {
    double held = 0.0; // output on the next sample
    bool wasPositiveClip = false;
    bool wasNegativeClip = false;
};

inline void resetClip(ClipState& clip) {
    clip = ClipState{};
}

namespace clipconst {
constexpr double limit = 4.0;
constexpr double level = 0.9549925859;
constexpr double fastWeight = 0.2609148;
constexpr double slowWeight = 0.7390851;
constexpr double fastLevelShare = 0.7058208;
constexpr double slowLevelShare = 0.2491717;
} // namespace clipconst

// Whether the clip stage would touch a sample (beyond the clip level either way; NaN is not).
inline bool beyondClipLevel(double y) {
    return (y > clipconst::level) | (y < -clipconst::level);
}

// Takes this sample's gain-stage output y and returns the previous sample, as modified by y.
// Comparisons are strict, so a NaN y passes every step unchanged and clears both flags.
inline double clipStep(ClipState& s, double y) {
    using namespace clipconst;
    if (y > limit) {
        y = limit;
    }
    if (y < -limit) {
        y = -limit;
    }
    if (s.wasPositiveClip) {
        s.held = (s.held > y) ? (y * fastWeight) + fastLevelShare
                              : (s.held * slowWeight) + slowLevelShare;
    }
    s.wasPositiveClip = false;
    if (y > level) {
        s.wasPositiveClip = true;
        y = (s.held * fastWeight) + fastLevelShare;
    }
    if (s.wasNegativeClip) {
        s.held = (y > s.held) ? (y * fastWeight) - fastLevelShare
                              : (s.held * slowWeight) - slowLevelShare;
    }
    s.wasNegativeClip = false;
    if (y < -level) {
        s.wasNegativeClip = true;
        y = (s.held * fastWeight) - fastLevelShare;
    }
    const double out = s.held;
    s.held = y;
    return out;
}

} // namespace tovrane
