#include "blocks.h"

#include <algorithm>

#include "block_stages.h"
#if defined(__SSE2__)
#include "block_stages_sse2.h"
#endif

namespace tovrane {

using namespace blockstages;

namespace {

// Reduction values of a run from the envelope's phases and point segments.
inline void reductionRun(const PointSegment* segments, std::size_t count, const double* phase,
                         double compScale, double* r, std::size_t n) {
    for (std::size_t k = 0; k < count; ++k) {
        const PointSegment& s = segments[k];
        const std::size_t end = k + 1 < count ? segments[k + 1].start : n;
        std::size_t i = s.start;
#if defined(__SSE2__)
        const __m128d scale = _mm_set1_pd(compScale);
        for (; i + 2 <= end; i += 2) {
            _mm_storeu_pd(r + i, sse2::curveReduction(s, _mm_loadu_pd(phase + i), scale));
        }
#endif
        for (; i < end; ++i) {
            r[i] = curveReduction(s, phase[i], compScale);
        }
    }
}

// Reduction values of a run from its detector values: the envelope's serial part, then the curve.
inline void envelopeRun(EnvelopeState& env, const BlockCoefficients& c, const double* d, double* r,
                        std::size_t n) {
    double phase[kRun];
    PointSegment segments[kRun + 1];
    const std::size_t count = envelopePhases(env, c, d, phase, segments, n);
    reductionRun(segments, count, phase, c.compScale, r, n);
}

// Clip stage over a run whose gain outputs stand in y[1..n] behind the held sample in y[0];
// leaves the outputs in y[0..n-1]. `beyond` tells whether any y[1..n] lies beyond the clip level:
// when none does and no flag is set, the stage is a plain one-sample delay, already in place.
inline void clipRunShifted(ClipState& s, double* y, std::size_t n, bool beyond) {
    if (!beyond && !s.wasPositiveClip && !s.wasNegativeClip) {
        s.held = y[n];
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        y[i] = clipStep(s, y[i + 1]);
    }
}

// Gain stage of one channel into y[1..n]; returns whether any output lies beyond the clip level.
inline bool gainRunShifted(const BlockCoefficients& c, const double* r, const double* x, double* y,
                           std::size_t n) {
    std::size_t i = 0;
    bool beyond = false;
#if defined(__SSE2__)
    {
        using namespace sse2;
        const __m128d makeUp = _mm_set1_pd(c.makeUp);
        __m128d flags = _mm_setzero_pd();
        if (c.wet < 1.0) {
            const __m128d wet = _mm_set1_pd(c.wet);
            const __m128d dry = _mm_set1_pd(1.0 - c.wet);
            for (; i + 2 <= n; i += 2) {
                const __m128d v =
                    gainMixed(_mm_loadu_pd(x + i), _mm_loadu_pd(r + i), makeUp, wet, dry);
                _mm_storeu_pd(y + 1 + i, v);
                flags = _mm_or_pd(flags, beyondLevel(v));
            }
        } else {
            for (; i + 2 <= n; i += 2) {
                const __m128d v = gainUnmixed(_mm_loadu_pd(x + i), _mm_loadu_pd(r + i), makeUp);
                _mm_storeu_pd(y + 1 + i, v);
                flags = _mm_or_pd(flags, beyondLevel(v));
            }
        }
        beyond = _mm_movemask_pd(flags) != 0;
    }
#endif
    for (; i < n; ++i) {
        y[1 + i] = gainStage(x[i], r[i], c);
        beyond = beyond || beyondClipLevel(y[1 + i]);
    }
    return beyond;
}

// Stage buffers of a stereo run. words[2i] and words[2i + 1] are the left and right generator
// words before sample i (words[2n], words[2n + 1] after the last). yLeft/yRight hold the held
// sample and the gain outputs, then the clip outputs (see clipRunShifted).
struct LinkedRun {
    std::uint32_t words[2 * (kRun + 1)];
    double xLeft[kRun], xRight[kRun];
    double yLeft[kRun + 1], yRight[kRun + 1];
};

inline void linkedWords(LinkedCoreState& s, LinkedRun& run, std::size_t n) {
#if defined(__SSE2__)
    __m128i v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(s.noiseLeft.value)),
                                   _mm_cvtsi32_si128(static_cast<int>(s.noiseRight.value)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(run.words), v);
    for (std::size_t i = 1; i <= n; ++i) {
        v = sse2::advanceWords(v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(run.words + 2 * i), v);
    }
#else
    std::uint32_t l = s.noiseLeft.value, r = s.noiseRight.value;
    run.words[0] = l;
    run.words[1] = r;
    for (std::size_t i = 1; i <= n; ++i) {
        NoiseState a{l}, b{r};
        advanceNoise(a);
        advanceNoise(b);
        l = run.words[2 * i] = a.value;
        r = run.words[2 * i + 1] = b.value;
    }
#endif
    s.noiseLeft.value = run.words[2 * n];
    s.noiseRight.value = run.words[2 * n + 1];
}

#if defined(__SSE2__)
// Left words of samples i and i + 1 in the low lanes, right words in the high lanes.
inline __m128i wordsByChannel(const std::uint32_t* words) {
    return _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)),
                             _MM_SHUFFLE(3, 1, 2, 0));
}
#endif

// Guard of both channels and the shared envelope; reads every input of the run.
template <typename Sample>
inline void guardLinkedRun(const Sample* inL, const Sample* inR, LinkedRun& run, double* d,
                           std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= n; i += 2) {
        using namespace sse2;
        const __m128i w = wordsByChannel(run.words + 2 * i);
        const __m128d xl = guard(loadTwo(inL + i), w);
        const __m128d xr = guard(loadTwo(inR + i), _mm_unpackhi_epi64(w, w));
        _mm_storeu_pd(run.xLeft + i, xl);
        _mm_storeu_pd(run.xRight + i, xr);
        _mm_storeu_pd(d + i, sse2::largerMagnitude(xl, xr));
    }
#endif
    for (; i < n; ++i) {
        run.xLeft[i] = guardWith(static_cast<double>(inL[i]), run.words[2 * i]);
        run.xRight[i] = guardWith(static_cast<double>(inR[i]), run.words[2 * i + 1]);
        d[i] = tovrane::largerMagnitude(std::fabs(run.xLeft[i]), std::fabs(run.xRight[i]));
    }
}

// Everything up to the clip outputs of a stereo run. All inputs of the run are read before the
// caller writes any output, which makes in-place and crossed buffers safe.
template <typename Sample>
void linkedRunToClip(LinkedCoreState& s, const BlockCoefficients& c, const Sample* inL,
                     const Sample* inR, LinkedRun& run, std::size_t n) {
    linkedWords(s, run, n);
    double d[kRun], r[kRun];
    guardLinkedRun(inL, inR, run, d, n);
    envelopeRun(s.envelope, c, d, r, n);
    const bool beyondL = gainRunShifted(c, r, run.xLeft, run.yLeft, n);
    const bool beyondR = gainRunShifted(c, r, run.xRight, run.yRight, n);
    run.yLeft[0] = s.clipLeft.held;
    run.yRight[0] = s.clipRight.held;
    clipRunShifted(s.clipLeft, run.yLeft, n, beyondL);
    clipRunShifted(s.clipRight, run.yRight, n, beyondR);
}

// 32-bit outputs of a stereo run with the double-precision dither.
inline void ditherLinkedRun(const LinkedRun& run, float* outL, float* outR, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= n; i += 2) {
        using namespace sse2;
        const __m128d oL = _mm_loadu_pd(run.yLeft + i), oR = _mm_loadu_pd(run.yRight + i);
        const __m128 f = _mm_movelh_ps(_mm_cvtpd_ps(oL), _mm_cvtpd_ps(oR));
        __m128d powerL, powerR;
        if (!ditherPowers(f, powerL, powerR)) {
            for (std::size_t j = i; j < i + 2; ++j) {
                outL[j] = ditherWith(run.yLeft[j], run.words[2 * j + 2]);
                outR[j] = ditherWith(run.yRight[j], run.words[2 * j + 3]);
            }
            continue;
        }
        const __m128i w = wordsByChannel(run.words + 2 * i + 2);
        const __m128d sumL = _mm_add_pd(oL, _mm_mul_pd(ditherTerm(w), powerL));
        const __m128d sumR =
            _mm_add_pd(oR, _mm_mul_pd(ditherTerm(_mm_unpackhi_epi64(w, w)), powerR));
        const __m128 out = _mm_movelh_ps(_mm_cvtpd_ps(sumL), _mm_cvtpd_ps(sumR));
        _mm_storel_pi(reinterpret_cast<__m64*>(outL + i), out);
        _mm_storeh_pi(reinterpret_cast<__m64*>(outR + i), out);
    }
#endif
    for (; i < n; ++i) {
        outL[i] = ditherWith(run.yLeft[i], run.words[2 * i + 2]);
        outR[i] = ditherWith(run.yRight[i], run.words[2 * i + 3]);
    }
}

} // namespace

void processLinkedBlock32(LinkedCoreState& state, const BlockCoefficients& c, const float* inLeft,
                          const float* inRight, float* outLeft, float* outRight,
                          std::size_t frames) {
    const BlockCoefficients k = c; // read once, before any output is written
    LinkedRun run;
    for (std::size_t at = 0; at < frames; at += kRun) {
        const std::size_t n = std::min(kRun, frames - at);
        linkedRunToClip(state, k, inLeft + at, inRight + at, run, n);
        ditherLinkedRun(run, outLeft + at, outRight + at, n);
    }
}

void processLinkedBlock64(LinkedCoreState& state, const BlockCoefficients& c, const double* inLeft,
                          const double* inRight, double* outLeft, double* outRight,
                          std::size_t frames) {
    const BlockCoefficients k = c;
    LinkedRun run;
    for (std::size_t at = 0; at < frames; at += kRun) {
        const std::size_t n = std::min(kRun, frames - at);
        linkedRunToClip(state, k, inLeft + at, inRight + at, run, n);
        std::copy(run.yLeft, run.yLeft + n, outLeft + at);
        std::copy(run.yRight, run.yRight + n, outRight + at);
    }
}

void processChannelBlock(ChannelCoreState& state, const BlockCoefficients& c, const float* in,
                         float* out, std::size_t frames, std::size_t stride) {
    const BlockCoefficients k = c;
    std::uint32_t words[kRun + 1];
    double x[kRun], d[kRun], r[kRun], y[kRun + 1];
    for (std::size_t at = 0; at < frames; at += kRun) {
        const std::size_t n = std::min(kRun, frames - at);
        generatorWords(state.noise.value, words, n);
        state.noise.value = words[n];
        const float* src = in + at * stride;
        std::size_t i = 0;
#if defined(__SSE2__)
        for (; i + 2 <= n; i += 2) {
            using namespace sse2;
            const __m128d g =
                guard(loadTwoStrided(src + i * stride, stride), loadTwoWords(words + i));
            _mm_storeu_pd(x + i, g);
            _mm_storeu_pd(d + i, absolute(g));
        }
#endif
        for (; i < n; ++i) {
            x[i] = guardWith(static_cast<double>(src[i * stride]), words[i]);
            d[i] = std::fabs(x[i]);
        }
        envelopeRun(state.envelope, k, d, r, n);
        const bool beyond = gainRunShifted(k, r, x, y, n);
        y[0] = state.clip.held;
        clipRunShifted(state.clip, y, n, beyond);
        float* dst = out + at * stride;
        for (i = 0; i < n; ++i) {
            NoiseState before{words[i]};
            dst[i * stride] = ditherToFloatExtended(y[i], before);
        }
    }
}

} // namespace tovrane
