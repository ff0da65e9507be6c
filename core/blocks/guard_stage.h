#pragma once

// The guard and the detector over a run: tiny samples replaced from the generator words, the
// envelope's detector values (one channel's magnitude, or the larger of a stereo pair's).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "blocks/pack_types.h"
#include "blocks/run.h"
#include "chains.h"

namespace tovrane::blocks {
namespace {

template <typename Pack> inline Doubles<Pack> guard(Doubles<Pack> x, Words<Pack> words) {
    const Doubles<Pack> exact = Pack::add(Pack::wordsLessHalfRange(words), Pack::set(2147483648.0));
    const Doubles<Pack> replacement = Pack::mul(exact, Pack::set(guardconst::scale));
    return Pack::select(Pack::less(Pack::absolute(x), Pack::set(guardconst::threshold)),
                        replacement, x);
}

// maxNum(|a|, |b|): a when a > b or b is NaN, else b.
template <typename Pack> inline Doubles<Pack> largerMagnitude(Doubles<Pack> a, Doubles<Pack> b) {
    a = Pack::absolute(a);
    b = Pack::absolute(b);
    return Pack::select(Pack::orMask(Pack::greater(a, b), Pack::unordered(b, b)), a, b);
}

// The guard of both channels of a run, from the samples in inL and inR into the run's sample
// buffers, with the words in the run; with Detector also the shared detector values, which the
// guard may change.
template <typename Pack, bool Detector, typename Sample>
inline void guardLinkedRun(const Sample* inL, const Sample* inR, LinkedRun& run, double* d,
                           std::size_t n) {
    const std::size_t groupsEnd = groupsEndOf<Pack>(0, n);
    std::size_t i = 0;
    for (; i < groupsEnd; i += Pack::width) {
        Words<Pack> wl, wr;
        Pack::channelWords(run.words + 2 * i, wl, wr);
        const Doubles<Pack> xl = guard<Pack>(Pack::widen(inL + i), wl);
        const Doubles<Pack> xr = guard<Pack>(Pack::widen(inR + i), wr);
        Pack::store(run.xLeft + i, xl);
        Pack::store(run.xRight + i, xr);
        if constexpr (Detector) {
            Pack::store(d + i, largerMagnitude<Pack>(xl, xr));
        }
    }
    for (i = groupsEnd; i < n; ++i) {
        run.xLeft[i] = guardWith(static_cast<double>(inL[i]), run.words[2 * i]);
        run.xRight[i] = guardWith(static_cast<double>(inR[i]), run.words[2 * i + 1]);
        if constexpr (Detector) {
            d[i] = tovrane::largerMagnitude(std::fabs(run.xLeft[i]), std::fabs(run.xRight[i]));
        }
    }
}

// Frames of a run whose samples the guard replaces (bit i for frame i), and those of them whose
// detector value it may change.
struct GuardedFrames {
    std::uint64_t samples = 0, mayChangeDetector = 0;
};

// The shared detector values of a run as if no sample needed the guard, which holds wherever
// bit i of `mayChangeDetector` is clear: the guard leaves samples of at least the smallest size
// unchanged. With Copies, the samples go into the run's buffers on the way.
template <typename Pack, bool Copies, typename Sample>
inline GuardedFrames unguardedLinkedRun(const Sample* inL, const Sample* inR, LinkedRun& run,
                                        double* d, std::size_t n) {
    const Doubles<Pack> smallest = Pack::set(guardconst::threshold),
                        beyond = Pack::set(guardconst::valueBound);
    std::uint64_t small = 0, large = 0;
    const std::size_t groupsEnd = groupsEndOf<Pack>(0, n);
    std::size_t i = 0;
    for (; i < groupsEnd; i += Pack::width) {
        const Doubles<Pack> xl = Pack::widen(inL + i), xr = Pack::widen(inR + i);
        if constexpr (Copies) {
            Pack::store(run.xLeft + i, xl);
            Pack::store(run.xRight + i, xr);
        }
        const Doubles<Pack> di = largerMagnitude<Pack>(xl, xr);
        Pack::store(d + i, di);
        const Mask<Pack> either = Pack::orMask(Pack::less(Pack::absolute(xl), smallest),
                                               Pack::less(Pack::absolute(xr), smallest));
        small |= static_cast<std::uint64_t>(Pack::bits(either)) << i;
        large |= static_cast<std::uint64_t>(Pack::bits(Pack::greater(di, beyond))) << i;
    }
    for (i = groupsEnd; i < n; ++i) {
        const double xl = static_cast<double>(inL[i]), xr = static_cast<double>(inR[i]);
        if constexpr (Copies) {
            run.xLeft[i] = xl;
            run.xRight[i] = xr;
        }
        const double al = std::fabs(xl), ar = std::fabs(xr);
        d[i] = tovrane::largerMagnitude(al, ar);
        small |=
            static_cast<std::uint64_t>((al < guardconst::threshold) | (ar < guardconst::threshold))
            << i;
        large |= static_cast<std::uint64_t>(d[i] > guardconst::valueBound) << i;
    }
    return {small, small & ~large};
}

// The guard of the samples of a mono run whose bit is set in `tiny`, with the words before them:
// into x, and their magnitudes into d.
template <typename Pack>
inline void guardMonoRun(const std::uint32_t* words, double* x, double* d, std::size_t n,
                         std::uint64_t tiny) {
    const std::size_t groupsEnd = groupsEndOf<Pack>(0, n);
    std::size_t i = 0;
    for (; i < groupsEnd; i += Pack::width) {
        if (((tiny >> i) & ((1u << Pack::width) - 1)) != 0) {
            const Doubles<Pack> xi = guard<Pack>(Pack::load(x + i), Pack::loadWords(words + i));
            Pack::store(x + i, xi);
            Pack::store(d + i, Pack::absolute(xi));
        }
    }
    for (i = groupsEnd; i < n; ++i) {
        if (((tiny >> i) & 1) != 0) {
            x[i] = guardWith(x[i], words[i]);
            d[i] = std::fabs(x[i]);
        }
    }
}

// The samples of a mono run widened (x) with their magnitudes (d), before the guard; returns bit
// i set where sample i is small enough for the guard to replace it.
template <typename Pack>
inline std::uint64_t widenMonoRun(const float* in, std::size_t stride, double* x, double* d,
                                  std::size_t n) {
    std::uint64_t tiny = 0;
    const std::size_t groupsEnd = groupsEndOf<Pack>(0, n);
    std::size_t i = 0;
    for (; i < groupsEnd; i += Pack::width) {
        const Doubles<Pack> xi =
            stride == 1 ? Pack::widen(in + i) : Pack::widenStrided(in + i * stride, stride);
        Pack::store(x + i, xi);
        Pack::store(d + i, Pack::absolute(xi));
        tiny |= static_cast<std::uint64_t>(
                    Pack::bits(Pack::less(Pack::absolute(xi), Pack::set(guardconst::threshold))))
                << i;
    }
    for (i = groupsEnd; i < n; ++i) {
        x[i] = static_cast<double>(in[i * stride]);
        d[i] = std::fabs(x[i]);
        tiny |= static_cast<std::uint64_t>(d[i] < guardconst::threshold) << i;
    }
    return tiny;
}

} // namespace
} // namespace tovrane::blocks
