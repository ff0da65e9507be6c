#pragma once

// The soak's checks on one output channel, sample by sample.
//
// With finite input and parameters in 0 to 1 every output must be finite and within ±0.96.
// A burst of NaN or infinities reaches the envelope and the clip stage, and the design recovers
// from it on its own: the envelope's control points are replaced one per completed period, and
// the clip stage's held sample is replaced by the first sample that passes without clipping.
// So the channel counts as recovered once
//   1. three envelope periods have completed after the one the burst's last sample fell in
//      (the burst sample may sit in the accumulator of the period in progress, or, when it
//      completed a period itself, in its newest point), and
//   2. after that a sample has gone through the clip stage without clipping; the output, which
//      is one sample late, is finite from the next frame on.
// Whether a sample can clip is judged from its input alone: with a reduction between 0 and 1 the
// gain stage's output is at most |x| (wet * makeUp + 1 - wet), and a sample whose bound stays
// below the clip level cannot clip. The envelope's phase is followed exactly (it depends only on
// the phase steps, not on the signal), so the completed periods are the plug-in's own.
// From the recovery deadline on, the finite checks apply again.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "clip.h"
#include "compressor_params.h"
#include "noise.h"

namespace tovrane::soak {

// The plug-in's envelope phase, advanced with the same arithmetic.
struct PhaseMirror {
    double phase = 1.0;
    // True when this frame completes a period.
    bool step(double phaseStep) {
        phase = phase + phaseStep;
        if (phase > 1.0) {
            phase = phase - 1.0;
            return true;
        }
        return false;
    }
};

// The gain stage's largest output per unit of input magnitude, for reductions in 0 to 1.
inline double gainBound(const BlockCoefficients& c) {
    return c.wet >= 1.0 ? c.makeUp : c.makeUp * c.wet + (1.0 - c.wet);
}

struct RecoveryStats {
    std::uint64_t bursts = 0;        // bursts on this channel's path
    std::uint64_t recovered = 0;     // bursts whose recovery deadline passed
    std::uint64_t maxToFinite = 0;   // frames from burst end to the first finite output
    std::uint64_t maxToDeadline = 0; // frames from burst end to the recovery deadline
    double sumToFinite = 0.0;
    std::uint64_t checked = 0;  // outputs held to the finite checks
    std::uint64_t failures = 0; // outputs that broke them
    double peak = 0.0;          // largest |output| among the checked ones
};

class RecoveryWatch {
  public:
    static constexpr double kOutputLimit = 0.96;
    // The clip stage's level and a bound on every guard value, from the core.
    static constexpr double kClipLevel = clipconst::level;
    static constexpr double kLargestGuardValue = guardconst::valueBound;

    // One frame: its input x, the output the plug-in gave, whether a non-finite input reached
    // this channel's envelope in this frame, and whether the frame completed a period. The
    // figures go to `stats`, which may change from call to call (one per processing path) while
    // the recovery is followed across them.
    void frame(double x, double out, bool burst, bool completed, double bound,
               RecoveryStats& stats) {
        ++t_;
        if (burst) {
            if (!recovering_) {
                ++stats.bursts;
            }
            recovering_ = true;
            periodsNeeded_ = completed ? 3 : 4;
            sawFinite_ = false;
            burstEnd_ = t_;
            deadline_ = 0;
        } else if (recovering_) {
            if (completed && periodsNeeded_ > 0) {
                --periodsNeeded_;
            }
            if (!sawFinite_ && std::isfinite(out)) {
                sawFinite_ = true;
                record(stats.maxToFinite, t_ - burstEnd_);
                stats.sumToFinite += static_cast<double>(t_ - burstEnd_);
            }
            if (deadline_ != 0 && t_ >= deadline_) {
                recovering_ = false;
                ++stats.recovered;
                record(stats.maxToDeadline, t_ - burstEnd_);
            } else if (periodsNeeded_ == 0 && deadline_ == 0 &&
                       std::max(std::fabs(x), kLargestGuardValue) * bound < kClipLevel * 0.999) {
                deadline_ = t_ + 1;
            }
        }
        if (!recovering_) {
            ++stats.checked;
            const double magnitude = std::fabs(out);
            if (!(magnitude <= kOutputLimit)) {
                ++stats.failures;
            }
            stats.peak = std::max(stats.peak, magnitude);
        }
    }

  private:
    static void record(std::uint64_t& maximum, std::uint64_t value) {
        maximum = std::max(maximum, value);
    }

    std::uint64_t t_ = 0;
    bool recovering_ = false;
    int periodsNeeded_ = 0;
    bool sawFinite_ = false;
    std::uint64_t burstEnd_ = 0;
    std::uint64_t deadline_ = 0;
};

} // namespace tovrane::soak
