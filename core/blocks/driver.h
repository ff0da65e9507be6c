#pragma once

// The one driver of every block form and the run procedure every run of every block takes. A form
// (forms.h) holds what differs: how a run's samples are read, how the detector value is formed, how
// many channels share an envelope; the output stage (output_stages.h) how the clip outputs leave.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "blocks/envelope_stage.h"
#include "blocks/guard_stage.h"
#include "blocks/run.h"
#include "blocks/word_generators.h"

namespace tovrane::blocks {
namespace {

// A run's frames [at, at + n) of the block, and the next run's length (0 where there is none).
struct RunSpan {
    std::size_t at, n, nextN;
};

// The buffers a run uses: its own, the next run's (whose words the envelope loop makes) and the
// previous run's (whose outputs it writes); null where there is none.
template <typename Run> struct RunBuffers {
    Run& current;
    Run* next;
    const Run* previous;
};

// The run procedure, the same for every run of every block (the index conventions of run.h hold
// throughout):
//   1. the samples widened and the detector values formed as if no sample took the guard;
//   2. where the run's words are not made yet (the block's first run): leaped over where no stage
//      reads them, else made ahead where the next run's words need the envelope loop or the
//      guard may change a detector value; in that case the guard, and the detector values it
//      changes;
//   3. the envelope loop, which also steps a word generator (the next run's words, or the run's
//      own where they are not made yet) and writes the previous run's outputs, a group every width
//      iterations, so that their independent work fills the loop's latency; then the previous
//      run's rest;
//   4. the guard, where step 2 did not apply it;
//   5. the gain and clip stages.
// Where the run lies in its block (HasPrevious, HasNext) is known at compile time, so that each
// place compiles only its own steps; Length is the stretch length of a run's own words.
template <typename Pack, std::size_t Length, bool HasPrevious, bool HasNext, typename Form,
          typename Output>
inline void runOne(Form& form, const Output& output, RunBuffers<typename Form::Run> buffers,
                   RunSpan span) {
    auto& run = buffers.current;
    const std::size_t at = span.at, n = span.n;
    const GuardedFrames guarded = form.widen(run, at, n);
    bool wordsMade = HasPrevious; // the loop before made them
    if constexpr (!HasPrevious) {
        form.startWords(run);
        if constexpr (!Output::readsWords) {
            if (guarded.samples == 0) {
                form.leapWords(run, n);
                wordsMade = true;
            }
        }
        if (!wordsMade && (HasNext || guarded.mayChangeDetector != 0)) {
            constexpr std::size_t aheadLength = HasNext ? kWordLeap : Length;
            wordsAhead(form.template words<aheadLength>(run, n));
            wordsMade = true;
        }
    }
    if (wordsMade) {
        form.endWords(run, n);
        if constexpr (HasNext) {
            form.startWords(*buffers.next); // from the state endWords left
        }
    }
    if (guarded.mayChangeDetector != 0) {
        form.guardFirst(run, at, n);
    }

    std::size_t done = 0; // frames of the previous run written so far
    std::uint64_t pending = 0;
    const auto previousOutputs = [&](std::size_t i) {
        if (HasPrevious && i % Pack::width == 0) {
            pending |= output.group(*buffers.previous, at - kRun, i);
            done = i + Pack::width;
        }
    };
    if constexpr (HasNext) {
        auto words = form.template words<kWordLeap>(*buffers.next, span.nextN);
        envelopeRunOf<Pack>(form.envelopeRun(), form.c, n, [&](std::size_t i) {
            stepEvery<kStretchSpacing>(words, i);
            previousOutputs(i);
        });
        words.finish();
    } else if (!wordsMade) {
        auto words = form.template words<Length>(run, n);
        envelopeRunOf<Pack>(form.envelopeRun(), form.c, n, [&](std::size_t i) {
            stepEvery<1>(words, i);
            previousOutputs(i);
        });
        words.finish();
        form.endWords(run, n);
    } else {
        envelopeRunOf<Pack>(form.envelopeRun(), form.c, n, previousOutputs);
    }
    if constexpr (HasPrevious) {
        output.finish(*buffers.previous, at - kRun, pending, done, kRun);
    }
    if (guarded.samples != 0 && guarded.mayChangeDetector == 0) {
        form.guardAfter(run, at, n);
    }
    form.gainClip(run, at, n, !HasNext);
}

// A long block's first or last run, in a function of its own: inlined beside the runs between
// them, the two doubled the long block's code, which then took longer to run (core/BLOCKS.md).
template <typename Pack, bool HasPrevious, bool HasNext, typename Form, typename Output>
TOVRANE_BLOCK_OUT_OF_LINE TOVRANE_BLOCK_INLINE_ALL void
endRun(Form& form, const Output& output, RunBuffers<typename Form::Run> buffers, RunSpan span) {
    runOne<Pack, kWordLeap, HasPrevious, HasNext>(form, output, buffers, span);
}

// A block through a form made here of the output stage, the block's length and formArgs (the form
// is the function's local, so that its pointers and counts stay in registers), in runs of at most
// kRun frames, each through the run procedure, then the last run's output stage. Every input of a
// run is read before any output of the run before it is written, so outputs may alias inputs.
// Blocks of one run and longer ones each have a function, where the compiler inlines every stage
// (core/BLOCKS.md); the entry points choose between them (forms.h).

// A block of one run, the stretch length of its own words chosen once: short stretches where four
// of them cover the run, so that their chains are half as long.
template <typename Pack, typename Form, typename Output, typename... FormArgs>
TOVRANE_BLOCK_INLINE_ALL void oneRunBlock(const Output output, std::size_t frames,
                                          FormArgs... formArgs) {
    if (frames > kRun) {
        __builtin_unreachable(); // the entry's choice, for the form and the stages' bounds
    }
    Form form(output, frames, formArgs...);
    typename Form::Run run;
    if (frames <= 4 * kShortStretch) {
        runOne<Pack, kShortStretch, false, false>(form, output, {run, nullptr, nullptr},
                                                  {0, frames, 0});
    } else {
        runOne<Pack, kWordLeap, false, false>(form, output, {run, nullptr, nullptr},
                                              {0, frames, 0});
    }
    output.finish(run, 0, 0, 0, frames);
}

// A block of several runs, three run buffers in turn.
template <typename Pack, typename Form, typename Output, typename... FormArgs>
TOVRANE_BLOCK_INLINE_ALL void longBlock(const Output output, std::size_t frames,
                                        FormArgs... formArgs) {
    if (frames <= kRun) {
        __builtin_unreachable(); // the entry's choice, for the form and the stages' bounds
    }
    Form form(output, frames, formArgs...);
    typename Form::Run runs[3];
    endRun<Pack, false, true>(form, output, {runs[0], &runs[1], nullptr},
                              {0, kRun, std::min(kRun, frames - kRun)});
    std::size_t at = kRun, slot = 1;
    for (; at + kRun < frames; at += kRun, slot = slot == 2 ? 0 : slot + 1) {
        runOne<Pack, kWordLeap, true, true>(
            form, output, {runs[slot], &runs[(slot + 1) % 3], &runs[(slot + 2) % 3]},
            {at, kRun, std::min(kRun, frames - at - kRun)});
    }
    const std::size_t n = std::min(kRun, frames - at); // frames - at, bounded for the compiler
    endRun<Pack, true, false>(form, output, {runs[slot], nullptr, &runs[(slot + 2) % 3]},
                              {at, n, 0});
    output.finish(runs[slot], at, 0, 0, n);
}

} // namespace
} // namespace tovrane::blocks
