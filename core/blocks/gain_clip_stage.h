#pragma once

// The gain stage (reduction, make-up, dry/wet mix) and the clip stage that holds a sample back.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "blocks/pack_types.h"
#include "blocks/run.h"
#include "chains.h"

namespace tovrane::blocks {
namespace {

// Clip stage over a run whose gain outputs stand in y[1..n] behind the held sample in y[0];
// leaves the outputs in y[0..n-1]. Bit i of `beyond` tells whether y[1 + i] lies beyond the clip
// level. A sample within the level with both flags clear is a plain one-sample delay, already in
// place; only the samples beyond the level, and those after them while a flag stays set, take
// clipStep.
inline void clipRunShifted(ClipState& s, double* y, std::size_t n, std::uint64_t beyond) {
    ClipState step = s;
    std::size_t i = 0;
    while (i < n) {
        if (!step.wasPositiveClip && !step.wasNegativeClip) {
            if (beyond == 0) {
                break;
            }
            i = static_cast<std::size_t>(__builtin_ctzll(beyond));
        }
        step.held = y[i];
        y[i] = clipStep(step, y[i + 1]);
        y[i + 1] = step.held;
        beyond &= i + 1 < 64 ? ~((std::uint64_t{2} << i) - 1) : 0;
        ++i;
    }
    s.wasPositiveClip = step.wasPositiveClip;
    s.wasNegativeClip = step.wasNegativeClip;
    s.held = y[n];
}

// Bit i of of[ch] set where channel ch's gain output i lies beyond the clip level; lowestGain the
// smallest reduction factor of the run (1 if none is smaller), the meter's source.
template <std::size_t Channels> struct BeyondBits {
    std::uint64_t of[Channels];
    double lowestGain;
};

// Gain stage of Channels channels of one envelope (one stereo-linked pair, or one channel), each
// into y[ch][1..n] behind the clip stage's held sample in y[ch][0]; returns which of y[ch][1 + i]
// lie beyond the clip level, and the run's lowest gain factor. The gain factor is formed once per
// sample for all the channels, and its minimum kept beside it (no factor is NaN). With
// DitherNext (a block whose dither stage follows at once), each group's outputs go out shifted by
// one, in the one store the dither stage's load then reads whole (a load spanning two stores in
// flight waits for both).
template <typename Pack, std::size_t Channels, bool DitherNext = false>
inline BeyondBits<Channels>
gainRunOf(const BlockCoefficients& c, const double* r, const double* const (&x)[Channels],
          double* const (&y)[Channels], std::size_t n, const double (&held)[Channels]) {
    const Doubles<Pack> one = Pack::set(1.0), makeUp = Pack::set(c.makeUp);
    const Doubles<Pack> level = Pack::set(clipconst::level);
    const bool mix = c.wet < 1.0; // a wet share of 1 (or NaN) skips the mix
    const Doubles<Pack> wet = Pack::set(c.wet), dry = Pack::set(1.0 - c.wet);
    Doubles<Pack> lowest = one;
    Mask<Pack> any[Channels];
    Doubles<Pack> previous[Channels];
    for (std::size_t ch = 0; ch < Channels; ++ch) {
        any[ch] = Pack::emptyMask();
        previous[ch] = DitherNext ? Pack::set(held[ch]) : Pack::zeros();
    }
    std::size_t i = 0;
    for (; i + Pack::width <= n; i += Pack::width) {
        const Doubles<Pack> g = Pack::sub(one, Pack::min(Pack::load(r + i), one));
        lowest = Pack::min(lowest, g);
        for (std::size_t ch = 0; ch < Channels; ++ch) {
            const Doubles<Pack> xi = Pack::load(x[ch] + i);
            Doubles<Pack> v = Pack::mul(Pack::mul(g, xi), makeUp);
            if (mix) {
                v = Pack::add(Pack::mul(v, wet), Pack::mul(xi, dry));
            }
            if constexpr (DitherNext) {
                Pack::store(y[ch] + i, Pack::shiftIn(previous[ch], v));
                previous[ch] = v;
            } else {
                Pack::store(y[ch] + 1 + i, v);
            }
            // |v| > level exactly when v > level or v < -level; NaN neither.
            any[ch] = Pack::orMask(any[ch], Pack::greater(Pack::absolute(v), level));
        }
    }
    // Which samples, only where some may be: all of them when a group has one, else the rest.
    BeyondBits<Channels> beyond{};
    double lanes[Pack::width];
    Pack::store(lanes, lowest);
    beyond.lowestGain = lanes[0];
    for (std::size_t lane = 1; lane < Pack::width; ++lane) {
        beyond.lowestGain = lowerGain(beyond.lowestGain, lanes[lane]);
    }
    const std::size_t groupsEnd = i;
    for (; i < n; ++i) {
        beyond.lowestGain = lowerGain(beyond.lowestGain, reductionGain(r[i]));
        for (std::size_t ch = 0; ch < Channels; ++ch) {
            y[ch][1 + i] = gainStage(x[ch][i], r[i], c);
            beyond.of[ch] |= static_cast<std::uint64_t>(beyondClipLevel(y[ch][1 + i])) << i;
        }
    }
    for (std::size_t ch = 0; ch < Channels; ++ch) {
        if (DitherNext && groupsEnd > 0) {
            // The last group's last output again, from the scalar stage: cheaper than taking it
            // out of the vector register (core/BLOCKS.md).
            y[ch][groupsEnd] = gainStage(x[ch][groupsEnd - 1], r[groupsEnd - 1], c);
        } else {
            y[ch][0] = held[ch]; // the held sample, where no shifted group has stored it
        }
        if (Pack::bits(any[ch]) != 0) {
            for (i = 0; i < groupsEnd; ++i) {
                beyond.of[ch] |= static_cast<std::uint64_t>(beyondClipLevel(y[ch][1 + i])) << i;
            }
        }
    }
    return beyond;
}

} // namespace
} // namespace tovrane::blocks
