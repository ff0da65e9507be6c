#pragma once

// The block forms: envelopes x channels per envelope (linked 1x2, channel 1x1, pair 2x1) as form
// objects for the driver, and the entry points each instruction set's table exports.
//
// A form holds what differs between them: how a run's samples are read, how the detector value is
// formed, how many channels share an envelope. The driver's run procedure (driver.h) calls:
//   widen(run, at, n)         the samples of frames [at, at + n) widened and the detector values
//                             formed without the guard; returns the frames that take it
//   startWords(run)           the run's start words from the state
//   words<Length>(run, n)     the run's word generator, from its start words
//   leapWords(run, n)         the run's last words alone, leaped to (where the output reads none)
//   endWords(run, n)          the run's last words into the state
//   guardFirst(run, at, n)    the guard of the samples that take it, and their detector values
//   guardAfter(run, at, n)    the same where it changes no detector value, after the envelope
//   envelopeRun()             the envelopes and buffers the envelope loop takes (envelope_stage.h)
//   gainClip(run, at, n, last) the gain and clip stages into the run's clip outputs

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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
    // Whether the samples are copied into the run: 64-bit ones are read in place by the gain stage
    // of a block of one run, where no sample takes the guard, as a copy would cost more than it
    // saves; a longer block writes outputs before that stage.
    bool copies;
    GuardedFrames guarded;
    double d[kRun], r[kRun]; // left uninitialised: each stage writes what the next one reads

    template <typename Output>
    LinkedForm(const Output& /*output*/, std::size_t frames, LinkedCoreState* state,
               const BlockCoefficients* coefficients, const StereoBlock<Sample>& block)
        : s(*state), c(*coefficients), inL(block.inL), inR(block.inR),
          copies(!std::is_same_v<Sample, double> || frames > kRun) {
        s.lowestWetGain = 1.0;
    }

    GuardedFrames widen(Run& run, std::size_t at, std::size_t n) {
        guarded = copies ? unguardedLinkedRun<Pack, true>(inL + at, inR + at, run, d, n)
                         : unguardedLinkedRun<Pack, false>(inL + at, inR + at, run, d, n);
        return guarded;
    }
    void startWords(Run& run) const {
        run.words[0] = s.noiseLeft.value;
        run.words[1] = s.noiseRight.value;
    }
    template <std::size_t Length> StereoWords<Pack, Length> words(Run& run, std::size_t) const {
        return StereoWords<Pack, Length>(run.words);
    }
    void leapWords(Run& run, std::size_t n) const {
        run.words[2 * n] = wordAfter(run.words[0], n);
        run.words[2 * n + 1] = wordAfter(run.words[1], n);
    }
    void endWords(const Run& run, std::size_t n) const {
        s.noiseLeft.value = run.words[2 * n];
        s.noiseRight.value = run.words[2 * n + 1];
    }
    void guardFirst(Run& run, std::size_t at, std::size_t n) {
        guardLinkedRun<Pack, true>(inL + at, inR + at, run, d, n);
    }
    // After the envelope loop, which may have written outputs where the inputs lie: from the
    // run's copies where it has them.
    void guardAfter(Run& run, std::size_t at, std::size_t n) {
        guardLinkedRun<Pack, false>(source(run.xLeft, inL + at), source(run.xRight, inR + at), run,
                                    d, n);
    }
    EnvelopeRun<1> envelopeRun() { return {{&s.envelope}, {d}, {r}}; }

    // Where the run's samples are: in its copies, or the caller's.
    const double* source(const double* copy, const Sample* in) const {
        if constexpr (std::is_same_v<Sample, double>) {
            if (!copies) {
                return in;
            }
        }
        return copy;
    }

    // Shifted gain stores where the output stage follows at once and the pack takes them
    // (core/BLOCKS.md); the samples from the run's copies, or in place.
    void gainClip(Run& run, std::size_t at, std::size_t n, bool outputFollows) {
        if (outputFollows && n >= Pack::width && Pack::shiftsStereoGainStores) {
            gainClipFrom<true>(run, at, n);
        } else {
            gainClipFrom<false>(run, at, n);
        }
    }
    template <bool Shifted> void gainClipFrom(Run& run, std::size_t at, std::size_t n) {
        if constexpr (std::is_same_v<Sample, double>) {
            if (!copies && guarded.samples == 0) {
                gainClipWith<Shifted>(run, inL + at, inR + at, n);
                return;
            }
        }
        gainClipWith<Shifted>(run, run.xLeft, run.xRight, n);
    }
    template <bool Shifted>
    void gainClipWith(Run& run, const double* xl, const double* xr, std::size_t n) {
        const BeyondBits<2> beyond = gainRunOf<Pack, 2, Shifted>(
            c, r, {xl, xr}, {run.yLeft, run.yRight}, n, {s.clipLeft.held, s.clipRight.held});
        s.lowestWetGain = lowerGain(s.lowestWetGain, beyond.lowestGain);
        clipRunShifted(s.clipLeft, run.yLeft, n, beyond.of[0]);
        clipRunShifted(s.clipRight, run.yRight, n, beyond.of[1]);
    }
};

// One envelope for one channel (any stride).
template <typename Pack> struct ChannelForm {
    using Run = MonoRun;
    ChannelCoreState& s;
    const BlockCoefficients& c;
    const float* in;
    std::size_t stride;
    std::uint64_t tiny = 0;           // the run's frames that take the guard
    double x[kRun], d[kRun], r[kRun]; // left uninitialised: each stage writes what the next reads
    Lanes<Pack> rows[kWordLeap];      // the word generator's

    // The inputs' stride is the output stage's, so that one register holds it.
    template <typename Output>
    ChannelForm(const Output& output, std::size_t /*frames*/, ChannelCoreState* state,
                const BlockCoefficients* coefficients, const ChannelBlock& block)
        : s(*state), c(*coefficients), in(block.in), stride(output.stride) {
        s.lowestWetGain = 1.0;
    }

    // Every guarded sample may change its own detector value.
    GuardedFrames widen(Run& /*run*/, std::size_t at, std::size_t n) {
        tiny = widenMonoRun<Pack>(in + at * stride, stride, x, d, n);
        return {tiny, tiny};
    }
    void startWords(Run& run) const { run.words[0] = s.noise.value; }
    template <std::size_t Length> MonoWords<Pack, Length> words(Run& run, std::size_t n) {
        return MonoWords<Pack, Length>(run.words, n, rows);
    }
    void endWords(const Run& run, std::size_t n) const { s.noise.value = run.words[n]; }
    void guardFirst(Run& run, std::size_t /*at*/, std::size_t n) {
        guardMonoRun<Pack>(run.words, x, d, n, tiny);
    }
    void guardAfter(Run& run, std::size_t at, std::size_t n) { guardFirst(run, at, n); }
    EnvelopeRun<1> envelopeRun() { return {{&s.envelope}, {d}, {r}}; }

    // Shifted gain stores where the dither follows at once. Runs shorter than a width have no
    // group to shift, and there the shifted form's setup slows the scalar stages after it
    // (core/BLOCKS.md).
    void gainClip(Run& run, std::size_t /*at*/, std::size_t n, bool outputFollows) {
        const BeyondBits<1> beyond =
            outputFollows && n >= Pack::width
                ? gainRunOf<Pack, 1, true>(c, r, {x}, {run.y}, n, {s.clip.held})
                : gainRunOf<Pack, 1, false>(c, r, {x}, {run.y}, n, {s.clip.held});
        s.lowestWetGain = lowerGain(s.lowestWetGain, beyond.lowestGain);
        clipRunShifted(s.clip, run.y, n, beyond.of[0]);
    }
};

// Two channel forms whose envelopes are in step (equal phases), one envelope loop carrying both:
// the bits of the channel form on each.
template <typename Pack> struct PairForm {
    using Run = MonoRun[2];
    ChannelForm<Pack> a, b;
    const BlockCoefficients& c;

    PairForm(const ChannelPairFloatOutput<Pack>& output, std::size_t frames,
             ChannelCoreState* first, ChannelCoreState* second,
             const BlockCoefficients* coefficients, const ChannelBlock& firstBlock,
             const ChannelBlock& secondBlock)
        : a(output, frames, first, coefficients, firstBlock),
          b(output, frames, second, coefficients, secondBlock), c(*coefficients) {}

    GuardedFrames widen(Run& runs, std::size_t at, std::size_t n) {
        const GuardedFrames ga = a.widen(runs[0], at, n), gb = b.widen(runs[1], at, n);
        return {ga.samples | gb.samples, ga.mayChangeDetector | gb.mayChangeDetector};
    }
    void startWords(Run& runs) const {
        a.startWords(runs[0]);
        b.startWords(runs[1]);
    }
    template <std::size_t Length>
    WordsOfTwo<MonoWords<Pack, Length>> words(Run& runs, std::size_t n) {
        return {a.template words<Length>(runs[0], n), b.template words<Length>(runs[1], n)};
    }
    void endWords(const Run& runs, std::size_t n) const {
        a.endWords(runs[0], n);
        b.endWords(runs[1], n);
    }
    void guardFirst(Run& runs, std::size_t at, std::size_t n) {
        a.guardFirst(runs[0], at, n);
        b.guardFirst(runs[1], at, n);
    }
    void guardAfter(Run& runs, std::size_t at, std::size_t n) { guardFirst(runs, at, n); }
    EnvelopeRun<2> envelopeRun() {
        return {{&a.s.envelope, &b.s.envelope}, {a.d, b.d}, {a.r, b.r}};
    }
    void gainClip(Run& runs, std::size_t at, std::size_t n, bool outputFollows) {
        a.gainClip(runs[0], at, n, outputFollows);
        b.gainClip(runs[1], at, n, outputFollows);
    }
};

// Each entry reads the coefficients and its block once, before any output is written (an output
// may lie where they do), and runs its copies as a block of one run or a longer one.
template <typename Pack>
void linked32(LinkedCoreState& state, const BlockCoefficients& c, const StereoBlock<float>& block) {
    const BlockCoefficients copy = c;
    const StereoBlock<float> b = block;
    using Form = LinkedForm<Pack, float>;
    const StereoFloatOutput<Pack> output{b.outL, b.outR};
    if (b.frames <= kRun) {
        oneRunBlock<Pack, Form>(output, b.frames, &state, &copy, b);
    } else {
        longBlock<Pack, Form>(output, b.frames, &state, &copy, b);
    }
}

template <typename Pack>
void linked64(LinkedCoreState& state, const BlockCoefficients& c,
              const StereoBlock<double>& block) {
    const BlockCoefficients copy = c;
    const StereoBlock<double> b = block;
    using Form = LinkedForm<Pack, double>;
    const StereoDoubleOutput<Pack> output{b.outL, b.outR};
    if (b.frames <= kRun) {
        oneRunBlock<Pack, Form>(output, b.frames, &state, &copy, b);
    } else {
        longBlock<Pack, Form>(output, b.frames, &state, &copy, b);
    }
}

template <typename Pack>
void channel(ChannelCoreState& state, const BlockCoefficients& c, const ChannelBlock& block) {
    const BlockCoefficients copy = c;
    const ChannelBlock b = block;
    const ChannelFloatOutput<Pack> output{b.out, b.stride};
    if (b.frames <= kRun) {
        oneRunBlock<Pack, ChannelForm<Pack>>(output, b.frames, &state, &copy, b);
    } else {
        longBlock<Pack, ChannelForm<Pack>>(output, b.frames, &state, &copy, b);
    }
}

// In one pass where the envelopes are in step, else one channel after the other. Both blocks have
// the same frames and stride.
template <typename Pack>
void channelPair(ChannelCoreState& first, ChannelCoreState& second, const BlockCoefficients& c,
                 const ChannelBlock& firstBlock, const ChannelBlock& secondBlock) {
    const BlockCoefficients copy = c;
    const ChannelBlock a = firstBlock, b = secondBlock;
    if (!sameBits(first.envelope.phase, second.envelope.phase)) {
        channel<Pack>(first, copy, a);
        channel<Pack>(second, copy, b);
        return;
    }
    const ChannelPairFloatOutput<Pack> output{a.out, b.out, a.stride};
    if (a.frames <= kRun) {
        oneRunBlock<Pack, PairForm<Pack>>(output, a.frames, &first, &second, &copy, a, b);
    } else {
        longBlock<Pack, PairForm<Pack>>(output, a.frames, &first, &second, &copy, a, b);
    }
}

} // namespace
} // namespace tovrane::blocks
