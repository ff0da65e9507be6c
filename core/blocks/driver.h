#pragma once

// The one driver of every block form. A form (forms.h) holds what differs: its
// envelopes and channels, how a run's inputs are read and guarded, its run buffers (`Run`); the
// output stage (output_stages.h) how the clip outputs leave. The driver cuts a block into
// runs and orders the stages.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "blocks/run.h"
#include "blocks/word_generators.h"

namespace tovrane::blocks {
namespace {

// A block of one run through a form made here of the output stage and formArgs (the form is the
// function's local, so that its pointers and counts stay in registers): the form's stages up to
// the clip outputs, then the output stage.
template <typename Pack, typename Form, typename Output, typename... FormArgs>
void singleRunBlock(const Output output, std::size_t frames, FormArgs... formArgs) {
    Form form(output, formArgs...);
    typename Form::Run run;
    form.singleRunToClip(run, frames);
    output.finish(run, 0, 0, 0, frames);
}

// A block of several runs in three rotating run buffers: the envelope loop of a run also makes the
// next run's words (the form's word chain) and writes the previous run's outputs, a group every
// width iterations, so that their independent work fills the loop's latency. Every input of a run
// is read before any output of the run before it is written, so outputs may alias inputs.
template <typename Pack, typename Form, typename Output, typename... FormArgs>
void runByRunBlock(const Output output, std::size_t frames, FormArgs... formArgs) {
    Form form(output, formArgs...);
    using Run = typename Form::Run;
    Run runs[3];
    form.firstWords(runs[0]); // frames > kRun
    const Run* previous = nullptr;
    std::size_t previousAt = 0;
    for (std::size_t at = 0, slot = 0; at < frames; at += kRun, slot = slot == 2 ? 0 : slot + 1) {
        const std::size_t n = std::min(kRun, frames - at);
        const std::size_t nNext = std::min(kRun, frames - at - n);
        Run& run = runs[slot];
        auto chain = form.guardRun(run, at, n, runs[slot == 2 ? 0 : slot + 1], nNext);
        if (previous != nullptr) { // then a full run
            const Run& p = *previous;
            std::size_t done = 0; // frames of the previous run written so far
            std::uint32_t pending = 0;
            form.envelope(n, [&](std::size_t i) {
                stepInside(chain, i);
                if (i % Pack::width == 0) {
                    pending |= output.group(p, previousAt, i);
                    done = i + Pack::width;
                }
            });
            output.finish(p, previousAt, pending, done, kRun);
        } else {
            form.envelope(n, [&](std::size_t i) { stepInside(chain, i); });
        }
        chain.finish();
        form.gainClip(run, n);
        previous = &run;
        previousAt = at;
    }
    output.finish(*previous, previousAt, 0, 0, frames - previousAt);
}

// A block of `frames` frames through a form made of the output stage and formArgs. Blocks of one
// run take their own function, before the long form's stack frame is set up.
template <typename Pack, typename Form, typename Output, typename... FormArgs>
void runBlock(const Output output, std::size_t frames, FormArgs... formArgs) {
    if (frames <= kRun) {
        singleRunBlock<Pack, Form>(output, frames, formArgs...);
    } else {
        runByRunBlock<Pack, Form>(output, frames, formArgs...);
    }
}

} // namespace
} // namespace tovrane::blocks
