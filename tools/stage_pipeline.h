#pragma once

// Runs the stages of a render over a ring of chunk slots, each stage on its own thread (one on
// the caller's), so that reading, processing, metering and writing overlap. Chunk k lives in slot
// k % slots. A stage takes chunk k once the stage it follows has finished chunk k; the source,
// stage 0, fills chunk k once every stage has finished chunk k - slots. Every stage takes the
// chunks in order. A stage that waits sleeps until it can take a quarter of the ring in a row
// (or what is left), so that threads are not woken for every chunk.
//
// Stages are listed in the order a render done one chunk at a time would take them, each after
// the one it follows. Errors keep that order: a stage that throws on chunk k stops every stage
// from that point of the order on (so an output written directly holds what a sequential render
// would have written), and of several errors the first in that order is rethrown on the
// caller's thread once every thread has stopped.

#include <cstddef>
#include <functional>
#include <vector>

namespace tovrane::tools {

struct PipelineStage {
    // Works on one slot's chunk. The source returns false when there is nothing more to fill (the
    // slot is left unused and the pipeline ends); the others' result is ignored.
    std::function<bool(std::size_t slot)> run;
    std::size_t after = 0; // the stage whose chunks this one takes; ignored for the source
    bool onCaller = false; // at most one stage runs on the calling thread
};

// Returns when every stage has finished every chunk; rethrows a stage's exception after every
// thread has stopped.
void runPipeline(std::size_t slots, const std::vector<PipelineStage>& stages);

} // namespace tovrane::tools
