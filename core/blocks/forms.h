#pragma once

// The block forms: envelopes x channels per envelope (linked 1x2, channel 1x1, pair 2x1) as form
// objects for the driver, and the entry points each instruction set's table exports.
//
// A form has its run buffers `Run` and these steps:
//   firstWords(run)                  the first run's generator words of a long block, ahead
//   guardRun(run, at, n, next)       the run's inputs read and guarded; returns the word chain
//                                    that makes the next run's words inside the envelope loop
//   envelope(n, alongside)           the envelope over the run, alongside(i) in its loop
//   gainClip(run, n)                 the gain and clip stages into the run's clip outputs
//   singleRunToClip(run, n)          all of that for a block of one run, which takes the words
//                                    inside the envelope loop where it can (core/BLOCKS.md)

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "blocks.h"
#include "blocks/driver.h"
#include "blocks/envelope_stage.h"
#include "blocks/gain_clip_stage.h"
#include "blocks/guard_stage.h"
#include "blocks/output_stages.h"
#include "blocks/pack_types.h"
#include "blocks/run.h"
#include "blocks/word_generators.h"
#include "blocks/word_leaps.h"
#include "chains.h"
#include "float_bits.h"

namespace tovrane::blocks {
namespace {

// One envelope for a stereo pair, 32- or 64-bit samples.
template <typename Pack, typename Sample> struct LinkedForm {
    using Run = LinkedRun;
    LinkedCoreState& s;
    const BlockCoefficients& c;
    const Sample* inL;
    const Sample* inR;
    double d[kRun], r[kRun]; // left uninitialised: each stage writes what the next one reads

    template <typename Output>
    LinkedForm(const Output& /*output*/, LinkedCoreState* state,
               const BlockCoefficients* coefficients, const StereoBlock<Sample>& block)
        : s(*state), c(*coefficients), inL(block.inL), inR(block.inR) {
        s.lowestWetGain = 1.0;
    }

    void firstWords(Run& run) {
        run.words[0] = s.noiseLeft.value;
        run.words[1] = s.noiseRight.value;
        linkedWords<Pack>(run.words, kRun);
    }

    PairStretchChain<Pack> guardRun(Run& run, std::size_t at, std::size_t n, Run& next,
                                    std::size_t nNext) {
        s.noiseLeft.value = run.words[2 * n];
        s.noiseRight.value = run.words[2 * n + 1];
        guardLinkedRun<Pack>(inL + at, inR + at, run, d, n);
        next.words[0] = run.words[2 * n];
        next.words[1] = run.words[2 * n + 1];
        return {next.words, nNext};
    }

    template <typename Alongside> void envelope(std::size_t n, Alongside&& alongside) {
        envelopeRunOf<Pack>({&s.envelope}, c, {d}, {r}, n, alongside);
    }

    void gainClip(Run& run, std::size_t n) { gainClipFrom(run, run.xLeft, run.xRight, n); }

    template <bool DitherNext = false>
    void gainClipFrom(Run& run, const double* xl, const double* xr, std::size_t n) {
        const BeyondBits<2> beyond = gainRunOf<Pack, 2, DitherNext>(
            c, r, {xl, xr}, {run.yLeft, run.yRight}, n, {s.clipLeft.held, s.clipRight.held});
        s.lowestWetGain = lowerGain(s.lowestWetGain, beyond.lowestGain);
        clipRunShifted(s.clipLeft, run.yLeft, n, beyond.of[0]);
        clipRunShifted(s.clipRight, run.yRight, n, beyond.of[1]);
    }

    // The gain and clip stages of a single run, whose output stage follows at once: shifted
    // stores from a width on, where the pack takes them (core/BLOCKS.md).
    void singleGainClip(Run& run, const double* xl, const double* xr, std::size_t n) {
        if (n < Pack::width || !Pack::shiftsStereoGainStores) {
            gainClipFrom<false>(run, xl, xr, n);
        } else {
            gainClipFrom<true>(run, xl, xr, n);
        }
    }

    // Stretches of kShortStretch frames up to 4 kShortStretch frames, so that the words' chain
    // is no longer than the envelope's; of kWordLeap beyond. Both registers advance in either: one
    // of them alone leaves the 64-bit form with a false may-be-uninitialised warning.
    void singleRunToClip(Run& run, std::size_t n) {
        if (n <= 4 * kShortStretch) {
            singleRunWith<kShortStretch>(run, n);
        } else {
            singleRunWith<kWordLeap>(run, n);
        }
    }

    // The words inside the envelope loop where the guard changes no detector value (the guard
    // then follows the loop), else words and guard ahead of it.
    template <std::size_t Length> void singleRunWith(Run& run, std::size_t n) {
        run.words[0] = s.noiseLeft.value;
        run.words[1] = s.noiseRight.value;
        const GuardedFrames guarded = unguardedLinkedRun<Pack>(inL, inR, run, d, n);
        const double* xl = run.xLeft;
        const double* xr = run.xRight;
        if constexpr (sizeof(Sample) == sizeof(double)) {
            if (guarded.samples == 0) { // no stage reads a word: only the last ones are kept
                envelopeRunOf<Pack>({&s.envelope}, c, {d}, {r}, n, [](std::size_t) {});
                s.noiseLeft.value = wordAfter(s.noiseLeft.value, n);
                s.noiseRight.value = wordAfter(s.noiseRight.value, n);
                singleGainClip(run, inL, inR, n);
                return;
            }
        }
        if (guarded.mayChangeDetector != 0) {
            wordsAndGuard<Pack>(inL, inR, run, d, n);
            envelopeRunOf<Pack>({&s.envelope}, c, {d}, {r}, n, [](std::size_t) {});
        } else {
            PairStretches<Pack, Length> words(run.words, n);
            envelopeRunOf<Pack>({&s.envelope}, c, {d}, {r}, n,
                                [&](std::size_t i) { stepInside(words, i); });
            if (guarded.samples != 0) {
                guardLinkedSamples<Pack>(inL, inR, run, n);
            }
        }
        s.noiseLeft.value = run.words[2 * n];
        s.noiseRight.value = run.words[2 * n + 1];
        singleGainClip(run, xl, xr, n);
    }
};

// One envelope for one channel (any stride).
template <typename Pack> struct ChannelForm {
    using Run = MonoRun;
    ChannelCoreState& s;
    const BlockCoefficients& c;
    const float* in;
    std::size_t stride;
    double x[kRun], d[kRun], r[kRun]; // left uninitialised: each stage writes what the next reads
    MonoStretches<Pack, kWordLeap> nextRows; // the rows of the next run's word chain

    // The inputs' stride is the output stage's, so that one register holds it.
    template <typename Output>
    ChannelForm(const Output& output, ChannelCoreState* state,
                const BlockCoefficients* coefficients, const ChannelBlock& block)
        : s(*state), c(*coefficients), in(block.in), stride(output.stride) {
        s.lowestWetGain = 1.0;
    }

    void firstWords(Run& run) { wordsAhead<Pack>(s.noise.value, run.words, kRun); }

    MonoStretchChain<Pack> guardRun(Run& run, std::size_t at, std::size_t n, Run& next,
                                    std::size_t nNext) {
        s.noise.value = run.words[n];
        const float* src = in + at * stride;
        std::size_t i = 0;
        for (; i + Pack::width <= n; i += Pack::width) {
            const Doubles<Pack> xi = guard<Pack>(
                stride == 1 ? Pack::widen(src + i) : Pack::widenStrided(src + i * stride, stride),
                Pack::loadWords(run.words + i));
            Pack::store(x + i, xi);
            Pack::store(d + i, Pack::absolute(xi));
        }
        for (; i < n; ++i) {
            x[i] = guardWith(static_cast<double>(src[i * stride]), run.words[i]);
            d[i] = std::fabs(x[i]);
        }
        next.words[0] = run.words[n];
        return {nextRows, next.words, nNext,
                MonoStretches<Pack, kWordLeap>::starts(run.words[n], nNext)};
    }

    template <typename Alongside> void envelope(std::size_t n, Alongside&& alongside) {
        envelopeRunOf<Pack>({&s.envelope}, c, {d}, {r}, n, alongside);
    }

    void gainClip(Run& run, std::size_t n) {
        const BeyondBits<1> beyond = gainRunOf<Pack, 1>(c, r, {x}, {run.y}, n, {s.clip.held});
        s.lowestWetGain = lowerGain(s.lowestWetGain, beyond.lowestGain);
        clipRunShifted(s.clip, run.y, n, beyond.of[0]);
    }

    // The inputs widened and tested; returns the frames that take the guard (bit i for frame i).
    std::uint64_t widenMarkingGuarded(std::size_t n) {
        return widenMonoRun<Pack>(in, stride, x, d, n);
    }

    // The words of a single run whose guard has been tested (`tiny`): made ahead and the guard
    // applied, where some sample takes it.
    void wordsAheadAndGuard(Run& run, std::size_t n, std::uint64_t tiny) {
        wordsAhead<Pack>(s.noise.value, run.words, n);
        guardMonoRun<Pack>(run.words, x, d, n, tiny);
    }

    // The gain and clip stages of a single run, whose dither follows at once. Blocks shorter than
    // a width have no group to shift, and there the shifted form's setup slows the scalar stages
    // after it (core/BLOCKS.md).
    void singleGainClip(Run& run, std::size_t n) {
        s.noise.value = run.words[n];
        const BeyondBits<1> beyond =
            n < Pack::width ? gainRunOf<Pack, 1, false>(c, r, {x}, {run.y}, n, {s.clip.held})
                            : gainRunOf<Pack, 1, true>(c, r, {x}, {run.y}, n, {s.clip.held});
        s.lowestWetGain = lowerGain(s.lowestWetGain, beyond.lowestGain);
        clipRunShifted(s.clip, run.y, n, beyond.of[0]);
    }

    // The words inside the envelope loop where no sample takes the guard, else ahead of it:
    // guarding inside the loop would chain every step to the generator's.
    void singleRunToClip(Run& run, std::size_t n) {
        const std::uint64_t tiny = widenMarkingGuarded(n);
        if (tiny == 0) {
            const std::uint32_t start = s.noise.value;
            MonoStretches<Pack, kWordLeap> words;
            Lanes<Pack> v = MonoStretches<Pack, kWordLeap>::starts(start, n);
            envelopeRunOf<Pack>({&s.envelope}, c, {d}, {r}, n, [&](std::size_t j) {
                if (j < kWordLeap) {
                    words.step(v, j);
                }
            });
            run.words[0] = start;
            words.finish(run.words, n);
        } else {
            wordsAheadAndGuard(run, n, tiny);
            envelopeRunOf<Pack>({&s.envelope}, c, {d}, {r}, n, [](std::size_t) {});
        }
        singleGainClip(run, n);
    }
};

// Two channels with envelopes in step (equal phases) over a single run, one envelope loop
// carrying both: the bits of the channel form on each. Reads every input of both channels before
// writing any output.
template <typename Pack> struct PairForm {
    using Run = MonoRun[2];
    ChannelForm<Pack> a, b;

    PairForm(const ChannelPairFloatOutput<Pack>& output, ChannelCoreState* first,
             ChannelCoreState* second, const BlockCoefficients* coefficients,
             const ChannelBlock& firstBlock, const ChannelBlock& secondBlock)
        : a(output, first, coefficients, firstBlock), b(output, second, coefficients, secondBlock) {
    }

    void singleRunToClip(Run& runs, std::size_t n) {
        const std::uint64_t tinyA = a.widenMarkingGuarded(n);
        const std::uint64_t tinyB = b.widenMarkingGuarded(n);
        EnvelopeState* const envelopes[2] = {&a.s.envelope, &b.s.envelope};
        const double* const detectors[2] = {a.d, b.d};
        double* const reductions[2] = {a.r, b.r};
        if ((tinyA | tinyB) == 0) {
            const std::uint32_t startA = a.s.noise.value, startB = b.s.noise.value;
            MonoStretches<Pack, kWordLeap> wordsA, wordsB;
            Lanes<Pack> vA = MonoStretches<Pack, kWordLeap>::starts(startA, n),
                        vB = MonoStretches<Pack, kWordLeap>::starts(startB, n);
            envelopeRunOf<Pack>(envelopes, a.c, detectors, reductions, n, [&](std::size_t j) {
                if (j < kWordLeap) {
                    wordsA.step(vA, j);
                    wordsB.step(vB, j);
                }
            });
            runs[0].words[0] = startA;
            runs[1].words[0] = startB;
            wordsA.finish(runs[0].words, n);
            wordsB.finish(runs[1].words, n);
        } else {
            a.wordsAheadAndGuard(runs[0], n, tinyA);
            b.wordsAheadAndGuard(runs[1], n, tinyB);
            envelopeRunOf<Pack>(envelopes, a.c, detectors, reductions, n, [](std::size_t) {});
        }
        a.singleGainClip(runs[0], n);
        b.singleGainClip(runs[1], n);
    }
};

// Each entry reads the coefficients and its block once, before any output is written (an output
// may lie where they do), and hands the driver its copies.
template <typename Pack>
void linked32(LinkedCoreState& state, const BlockCoefficients& c, const StereoBlock<float>& block) {
    const BlockCoefficients copy = c;
    const StereoBlock<float> b = block;
    runBlock<Pack, LinkedForm<Pack, float>>(StereoFloatOutput<Pack>{b.outL, b.outR}, b.frames,
                                            &state, &copy, b);
}

template <typename Pack>
void linked64(LinkedCoreState& state, const BlockCoefficients& c,
              const StereoBlock<double>& block) {
    const BlockCoefficients copy = c;
    const StereoBlock<double> b = block;
    runBlock<Pack, LinkedForm<Pack, double>>(StereoDoubleOutput<Pack>{b.outL, b.outR}, b.frames,
                                             &state, &copy, b);
}

template <typename Pack>
void channel(ChannelCoreState& state, const BlockCoefficients& c, const ChannelBlock& block) {
    const BlockCoefficients copy = c;
    const ChannelBlock b = block;
    runBlock<Pack, ChannelForm<Pack>>(ChannelFloatOutput<Pack>{b.out, b.stride}, b.frames, &state,
                                      &copy, b);
}

// In one pass where the block is a single run and the envelopes are in step, else one channel
// after the other. Both blocks have the same frames and stride.
template <typename Pack>
void channelPair(ChannelCoreState& first, ChannelCoreState& second, const BlockCoefficients& c,
                 const ChannelBlock& firstBlock, const ChannelBlock& secondBlock) {
    const BlockCoefficients copy = c;
    const ChannelBlock a = firstBlock, b = secondBlock;
    if (a.frames <= kRun && sameBits(first.envelope.phase, second.envelope.phase)) {
        const ChannelPairFloatOutput<Pack> output{a.out, b.out, a.stride};
        PairForm<Pack> form(output, &first, &second, &copy, a, b);
        MonoRun runs[2];
        form.singleRunToClip(runs, a.frames);
        output.finish(runs, 0, 0, 0, a.frames);
        return;
    }
    channel<Pack>(first, copy, a);
    channel<Pack>(second, copy, b);
}

} // namespace
} // namespace tovrane::blocks
