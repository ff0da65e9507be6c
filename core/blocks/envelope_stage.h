#pragma once

// The envelope over a run: its serial loop, then the curve's reduction values in vector groups.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "blocks/pack_types.h"
#include "blocks/run.h"
#include "chains.h"

namespace tovrane::blocks {
namespace {

// The control points in force from sample `start` of a run on, up to the next segment's start.
struct PointSegment {
    std::size_t start;
    double oldest, middle, newest;
};

template <typename Pack>
inline Doubles<Pack> curveReduction(const PointSegment& s, Doubles<Pack> x,
                                    Doubles<Pack> compScale) {
    const Doubles<Pack> oldest = Pack::set(s.oldest), middle = Pack::set(s.middle);
    const Doubles<Pack> newest = Pack::set(s.newest);
    const Doubles<Pack> w = Pack::sub(Pack::set(1.0), x);
    const Doubles<Pack> s1 = Pack::add(Pack::mul(oldest, w), Pack::mul(middle, x));
    const Doubles<Pack> s2 = Pack::add(Pack::mul(middle, w), Pack::mul(newest, x));
    const Doubles<Pack> sum = Pack::add(Pack::add(Pack::mul(s1, w), middle), Pack::mul(s2, x));
    return Pack::mul(Pack::mul(sum, Pack::set(0.5)), compScale);
}

// Reduction values of a run from the envelope's phases and point segments.
template <typename Pack>
inline void reductionRun(const PointSegment* segments, std::size_t count, const double* phase,
                         double compScale, double* r, std::size_t n) {
    const Doubles<Pack> scale = Pack::set(compScale);
    for (std::size_t seg = 0; seg < count; ++seg) {
        const PointSegment& s = segments[seg];
        const std::size_t end = seg + 1 < count ? segments[seg + 1].start : n;
        std::size_t i = s.start;
        for (; i + Pack::width <= end; i += Pack::width) {
            Pack::store(r + i, curveReduction<Pack>(s, Pack::load(phase + i), scale));
        }
        for (; i < end; ++i) {
            r[i] = ::tovrane::curveReduction(s.oldest, s.middle, s.newest, phase[i], compScale);
        }
    }
}

// envelopeStep over n samples for Channels envelopes whose phases are equal (one stereo-linked
// envelope, or independent channels in step): reduction values r[ch][i] from detector values
// d[ch][i]. The serial loop carries the shared phase and the period ends, the accumulators and
// points of each, and leaves each sample's phase and the points it reads (segments, the same
// count for every envelope); the curve follows in vector groups. alongside(i) runs in every
// iteration: the caller's own serial work (generator words, the previous run's dither),
// interleaved here so that the dependency chains overlap.
constexpr std::size_t kEnvelopeUnroll = 8;

template <std::size_t Channels> struct EnvelopeRun {
    EnvelopeState* env[Channels];
    const double* d[Channels];
    double* r[Channels];
};

template <typename Pack, std::size_t Channels, typename Alongside>
inline void envelopeRunOf(const EnvelopeRun<Channels>& run, const BlockCoefficients& c,
                          std::size_t n, Alongside&& alongside) {
    EnvelopeState* const(&env)[Channels] = run.env;
    const double* const(&d)[Channels] = run.d;
    double* const(&r)[Channels] = run.r;
    double phase[kRun];
    PointSegment segments[Channels][kRun + 1];
    const double step = c.phaseStep;
    double p = env[0]->phase;
    double acc[Channels], oldest[Channels], middle[Channels], newest[Channels];
    for (std::size_t ch = 0; ch < Channels; ++ch) {
        acc[ch] = env[ch]->accumulator;
        oldest[ch] = env[ch]->pointOldest;
        middle[ch] = env[ch]->pointMiddle;
        newest[ch] = env[ch]->pointNewest;
        segments[ch][0] = {0, oldest[ch], middle[ch], newest[ch]};
    }
    std::size_t count = 1;
    const auto sample = [&](std::size_t i) {
        p = p + step;
        for (std::size_t ch = 0; ch < Channels; ++ch) {
            acc[ch] = acc[ch] + (d[ch][i] * step);
        }
        if (p > 1.0) {
            p = p - 1.0;
            count -= segments[0][count - 1].start == i ? 1 : 0;
            for (std::size_t ch = 0; ch < Channels; ++ch) {
                oldest[ch] = middle[ch];
                middle[ch] = newest[ch];
                newest[ch] = acc[ch];
                acc[ch] = 0.0;
                segments[ch][count] = {i, oldest[ch], middle[ch], newest[ch]};
            }
            ++count;
        }
        phase[i] = p;
        alongside(i);
    };
    // Eight samples a trip, unrolled here rather than left to the compiler, whose unrolling of this
    // loop comes and goes with the layout of the caller's alongside work; eight, so that every
    // pack's group and every word step falls on a fixed sample of the trip (core/BLOCKS.md).
    const std::size_t tripsEnd = n / kEnvelopeUnroll * kEnvelopeUnroll;
    std::size_t i = 0;
    for (; i < tripsEnd; i += kEnvelopeUnroll) {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < kEnvelopeUnroll; ++k) {
            sample(i + k);
        }
    }
    for (i = tripsEnd; i < n; ++i) {
        sample(i);
    }
    for (std::size_t ch = 0; ch < Channels; ++ch) {
        env[ch]->phase = p;
        env[ch]->accumulator = acc[ch];
        env[ch]->pointOldest = oldest[ch];
        env[ch]->pointMiddle = middle[ch];
        env[ch]->pointNewest = newest[ch];
    }
    for (std::size_t ch = 0; ch < Channels; ++ch) {
        reductionRun<Pack>(segments[ch], count, phase, c.compScale, r[ch], n);
    }
}

} // namespace
} // namespace tovrane::blocks
