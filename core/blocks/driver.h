#pragma once

// The one driver of every block form and the run procedure every run of every block takes. A form
// (forms.h) holds what differs: how a run's samples are read, how the detector value is formed, how
// many channels share an envelope; the output stage (output_stages.h) how the clip outputs leave.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "blocks/envelope_stage.h"
#include "blocks/guard_stage.h"
#include "blocks/run.h"
#include "blocks/word_generators.h"

namespace tovrane::blocks {
namespace {

// A block of `frames` frames through a form made here of the output stage, the block's length and
// formArgs (the form is this function's local, so that its pointers and counts stay in
// registers). The block goes in runs of at most kRun frames, three run buffers in turn, and every
// run takes the same steps (the index conventions of run.h hold throughout):
//   1. its samples widened and its detector values formed as if no sample took the guard;
//   2. where its words are not made yet: leaped over where no stage reads them, made ahead where
//      the next run's words need the envelope loop or the guard may change a detector value; in
//      that case the guard, and the detector values it changes;
//   3. the envelope loop, which also steps a word generator (the next run's words, or the run's
//      own where they are not made yet) and writes the previous run's outputs, a group every width
//      iterations, so that their independent work fills the loop's latency; then the previous
//      run's rest;
//   4. the guard, where step 2 did not apply it;
//   5. the gain and clip stages;
//   6. the last run's output stage.
// Every input of a run is read before any output of the run before it is written, so outputs may
// alias inputs. A block of one run (OneRun) takes the same steps in a function of its own, where
// the steps for other runs fall away and the compiler inlines every stage (core/BLOCKS.md).
template <typename Pack, typename Form, bool OneRun, typename Output, typename... FormArgs>
TOVRANE_BLOCK_INLINE_ALL void runsOf(const Output output, std::size_t frames,
                                     FormArgs... formArgs) {
    if (OneRun != (frames <= kRun)) {
        __builtin_unreachable(); // runBlock's choice, for the form and the stages' bounds
    }
    Form form(output, frames, formArgs...);
    using Run = typename Form::Run;
    bool wordsMade = false; // the current run's

    // Frames [at, at + n) in `run`, own words in stretches of `length`; the next run's buffer and
    // length (0 where there is none), the previous run (none: nullptr) and its first frame.
    const auto runOne = [&](auto length, Run& run, std::size_t at, std::size_t n, Run& next,
                            std::size_t nNext, const Run* previous, std::size_t previousAt) {
        const GuardedFrames guarded = form.widen(run, at, n);
        if (!wordsMade) {
            form.startWords(run);
            if (!Output::readsWords && guarded.samples == 0) {
                form.leapWords(run, n);
                wordsMade = true;
            } else if (nNext != 0 || guarded.mayChangeDetector != 0) {
                wordsAhead(form.template words<length>(run, n));
                wordsMade = true;
            }
        }
        if (wordsMade) {
            form.endWords(run, n, next);
        }
        if (guarded.mayChangeDetector != 0) {
            form.guardFirst(run, at, n);
        }

        std::size_t done = 0; // frames of the previous run written so far
        std::uint64_t pending = 0;
        const auto previousOutputs = [&](std::size_t i) {
            if (previous != nullptr && i % Pack::width == 0) {
                pending |= output.group(*previous, previousAt, i);
                done = i + Pack::width;
            }
        };
        if (nNext != 0) {
            auto words = form.template words<kWordLeap>(next, nNext);
            envelopeRunOf<Pack>(form.envelopeRun(), form.c, n, [&](std::size_t i) {
                stepEvery<kStretchSpacing>(words, i);
                previousOutputs(i);
            });
            words.finish();
        } else if (!wordsMade) {
            auto words = form.template words<length>(run, n);
            envelopeRunOf<Pack>(form.envelopeRun(), form.c, n, [&](std::size_t i) {
                stepEvery<1>(words, i);
                previousOutputs(i);
            });
            words.finish();
            form.endWords(run, n, next);
        } else {
            envelopeRunOf<Pack>(form.envelopeRun(), form.c, n, previousOutputs);
        }
        if (previous != nullptr) {
            output.finish(*previous, previousAt, pending, done, kRun);
        }
        wordsMade = true; // the next run's, by the loop
        if (guarded.samples != 0 && guarded.mayChangeDetector == 0) {
            form.guardAfter(run, at, n);
        }

        form.gainClip(run, n, nNext == 0);
    };

    using Short = std::integral_constant<std::size_t, kShortStretch>;
    using Long = std::integral_constant<std::size_t, kWordLeap>;
    if constexpr (OneRun) {
        Run run, next;
        if (frames <= 4 * kShortStretch) {
            runOne(Short{}, run, 0, frames, next, 0, nullptr, 0);
        } else {
            runOne(Long{}, run, 0, frames, next, 0, nullptr, 0);
        }
        output.finish(run, 0, 0, 0, frames);
    } else {
        // The first run apart, so that the loop's runs have a previous one without a test.
        Run runs[3];
        runOne(Long{}, runs[0], 0, kRun, runs[1], std::min(kRun, frames - kRun), nullptr, 0);
        std::size_t at = kRun, slot = 1;
        for (; at + kRun < frames; at += kRun, slot = slot == 2 ? 0 : slot + 1) {
            runOne(Long{}, runs[slot], at, kRun, runs[slot == 2 ? 0 : slot + 1],
                   std::min(kRun, frames - at - kRun), &runs[slot == 0 ? 2 : slot - 1], at - kRun);
        }
        const std::size_t n = std::min(kRun, frames - at); // frames - at, bounded for the compiler
        runOne(Long{}, runs[slot], at, n, runs[slot == 2 ? 0 : slot + 1], 0,
               &runs[slot == 0 ? 2 : slot - 1], at - kRun);
        output.finish(runs[slot], at, 0, 0, n);
    }
}

template <typename Pack, typename Form, typename Output, typename... FormArgs>
void runBlock(const Output output, std::size_t frames, FormArgs... formArgs) {
    if (frames <= kRun) {
        runsOf<Pack, Form, true>(output, frames, formArgs...);
    } else {
        runsOf<Pack, Form, false>(output, frames, formArgs...);
    }
}

} // namespace
} // namespace tovrane::blocks
