#include "blocks.h"

#include <algorithm>

#include "block_stages.h"
#if defined(__SSE2__)
#include "block_stages_sse2.h"
#endif

namespace tovrane {

using namespace blockstages;

namespace {

// Stage buffers of one run. y holds the clip stage's held sample in y[0] and the gain outputs in
// y[1..n]; after clipRunShifted it holds the clip outputs in y[0..n-1].
struct ChannelRun {
    std::uint32_t words[kRun + 1];
    double x[kRun];
    double y[kRun + 1];
};

// Clip stage over a run whose gain outputs stand in y[1..n] behind the held sample in y[0];
// leaves the outputs in y[0..n-1]. `beyond` tells whether any y[1..n] lies beyond the clip level:
// when it does not and no flag is set, the stage is a plain one-sample delay, already in place.
inline void clipRunShifted(ClipState& s, double* y, std::size_t n, bool beyond) {
    if (!beyond && !s.wasPositiveClip && !s.wasNegativeClip) {
        s.held = y[n];
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        y[i] = clipStep(s, y[i + 1]);
    }
}

// Gain stage into y[1..n] of both channels with the run's shared reduction values; returns for
// each channel whether any output lies beyond the clip level.
inline void gainRunShifted(const BlockCoefficients& c, const double* r, ChannelRun& a,
                           ChannelRun* b, std::size_t n, bool& beyondA, bool& beyondB) {
    std::size_t i = 0;
    bool anyA = false, anyB = false;
#if defined(__SSE2__)
    {
        using namespace sse2;
        const __m128d makeUp = _mm_set1_pd(c.makeUp);
        const __m128d wet = _mm_set1_pd(c.wet);
        const __m128d dry = _mm_set1_pd(1.0 - c.wet);
        const bool mix = c.wet < 1.0;
        __m128d flagsA = _mm_setzero_pd(), flagsB = _mm_setzero_pd();
        for (; i + 2 <= n; i += 2) {
            const __m128d rr = _mm_loadu_pd(r + i);
            const __m128d xa = _mm_loadu_pd(a.x + i);
            const __m128d ya =
                mix ? gainMixed(xa, rr, makeUp, wet, dry) : gainUnmixed(xa, rr, makeUp);
            _mm_storeu_pd(a.y + 1 + i, ya);
            flagsA = _mm_or_pd(flagsA, beyondLevel(ya));
            if (b != nullptr) {
                const __m128d xb = _mm_loadu_pd(b->x + i);
                const __m128d yb =
                    mix ? gainMixed(xb, rr, makeUp, wet, dry) : gainUnmixed(xb, rr, makeUp);
                _mm_storeu_pd(b->y + 1 + i, yb);
                flagsB = _mm_or_pd(flagsB, beyondLevel(yb));
            }
        }
        anyA = _mm_movemask_pd(flagsA) != 0;
        anyB = _mm_movemask_pd(flagsB) != 0;
    }
#endif
    for (; i < n; ++i) {
        a.y[1 + i] = gainStage(a.x[i], r[i], c);
        anyA = anyA || beyondClipLevel(a.y[1 + i]);
        if (b != nullptr) {
            b->y[1 + i] = gainStage(b->x[i], r[i], c);
            anyB = anyB || beyondClipLevel(b->y[1 + i]);
        }
    }
    beyondA = anyA;
    beyondB = anyB;
}

// Guard of both channels and their detector value; reads every input of the run.
template <typename Sample>
inline void guardLinkedRun(const Sample* inL, const Sample* inR, ChannelRun& l, ChannelRun& r,
                           double* d, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= n; i += 2) {
        using namespace sse2;
        const __m128d xl = guard(loadTwo(inL + i), loadTwoWords(l.words + i));
        const __m128d xr = guard(loadTwo(inR + i), loadTwoWords(r.words + i));
        _mm_storeu_pd(l.x + i, xl);
        _mm_storeu_pd(r.x + i, xr);
        _mm_storeu_pd(d + i, sse2::largerMagnitude(xl, xr));
    }
#endif
    for (; i < n; ++i) {
        l.x[i] = guardWith(static_cast<double>(inL[i]), l.words[i]);
        r.x[i] = guardWith(static_cast<double>(inR[i]), r.words[i]);
        d[i] = tovrane::largerMagnitude(std::fabs(l.x[i]), std::fabs(r.x[i]));
    }
}

// Everything up to the clip outputs (left in l.y / r.y [0..n-1]) and the generator words of one
// run of a stereo pair. All inputs of the run are read before the caller writes any output.
template <typename Sample>
void linkedRunToClip(LinkedCoreState& s, const BlockCoefficients& c, const Sample* inL,
                     const Sample* inR, ChannelRun& l, ChannelRun& r, std::size_t n) {
    generatorWords(s.noiseLeft.value, l.words, n);
    generatorWords(s.noiseRight.value, r.words, n);
    s.noiseLeft.value = l.words[n];
    s.noiseRight.value = r.words[n];
    double d[kRun], red[kRun];
    guardLinkedRun(inL, inR, l, r, d, n);
    envelopeRun(s.envelope, c, d, red, n);
    bool beyondL, beyondR;
    gainRunShifted(c, red, l, &r, n, beyondL, beyondR);
    l.y[0] = s.clipLeft.held;
    r.y[0] = s.clipRight.held;
    clipRunShifted(s.clipLeft, l.y, n, beyondL);
    clipRunShifted(s.clipRight, r.y, n, beyondR);
}

// 32-bit outputs of one channel's run with the double-precision dither.
inline void ditherRun(const ChannelRun& run, float* out, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= n; i += 2) {
        using namespace sse2;
        if (!dither(_mm_loadu_pd(run.y + i), loadTwoWords(run.words + i + 1), out + i)) {
            out[i] = ditherWith(run.y[i], run.words[i + 1]);
            out[i + 1] = ditherWith(run.y[i + 1], run.words[i + 2]);
        }
    }
#endif
    for (; i < n; ++i) {
        out[i] = ditherWith(run.y[i], run.words[i + 1]);
    }
}

} // namespace

void processLinkedBlock32(LinkedCoreState& state, const BlockCoefficients& c, const float* inLeft,
                          const float* inRight, float* outLeft, float* outRight,
                          std::size_t frames) {
    const BlockCoefficients k = c; // read once, before any output is written
    ChannelRun l, r;
    for (std::size_t at = 0; at < frames; at += kRun) {
        const std::size_t n = std::min(kRun, frames - at);
        linkedRunToClip(state, k, inLeft + at, inRight + at, l, r, n);
        ditherRun(l, outLeft + at, n);
        ditherRun(r, outRight + at, n);
    }
}

void processLinkedBlock64(LinkedCoreState& state, const BlockCoefficients& c, const double* inLeft,
                          const double* inRight, double* outLeft, double* outRight,
                          std::size_t frames) {
    const BlockCoefficients k = c;
    ChannelRun l, r;
    for (std::size_t at = 0; at < frames; at += kRun) {
        const std::size_t n = std::min(kRun, frames - at);
        linkedRunToClip(state, k, inLeft + at, inRight + at, l, r, n);
        std::copy(l.y, l.y + n, outLeft + at);
        std::copy(r.y, r.y + n, outRight + at);
    }
}

void processChannelBlock(ChannelCoreState& state, const BlockCoefficients& c, const float* in,
                         float* out, std::size_t frames, std::size_t stride) {
    const BlockCoefficients k = c;
    ChannelRun run;
    for (std::size_t at = 0; at < frames; at += kRun) {
        const std::size_t n = std::min(kRun, frames - at);
        generatorWords(state.noise.value, run.words, n);
        state.noise.value = run.words[n];
        const float* src = in + at * stride;
        double d[kRun], red[kRun];
        std::size_t i = 0;
#if defined(__SSE2__)
        for (; i + 2 <= n; i += 2) {
            using namespace sse2;
            const __m128d x =
                guard(loadTwoStrided(src + i * stride, stride), loadTwoWords(run.words + i));
            _mm_storeu_pd(run.x + i, x);
            _mm_storeu_pd(d + i, absolute(x));
        }
#endif
        for (; i < n; ++i) {
            run.x[i] = guardWith(static_cast<double>(src[i * stride]), run.words[i]);
            d[i] = std::fabs(run.x[i]);
        }
        envelopeRun(state.envelope, k, d, red, n);
        bool beyond, unused;
        gainRunShifted(k, red, run, nullptr, n, beyond, unused);
        run.y[0] = state.clip.held;
        clipRunShifted(state.clip, run.y, n, beyond);
        float* dst = out + at * stride;
        for (i = 0; i < n; ++i) {
            NoiseState before{run.words[i]};
            dst[i * stride] = ditherToFloatExtended(run.y[i], before);
        }
    }
}

} // namespace tovrane
