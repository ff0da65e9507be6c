#pragma once

// `tovrane render IN... -o DIR/`: every input rendered into DIR under its own name, up to --jobs
// files at once, each in a process of its own (batch_worker.h). One line per file as it ends, a
// progress line on a terminal, and a closing line with the counts.
//
// Exit status: refusals before anything is written as a single render has them (2, 4); 6 when
// any file failed (the others are written); 0 otherwise. A terminating signal ends the running
// renders (their temporary files go), keeps every finished output, names the files not done and
// then ends the command by that signal.

#include "command_line.h"

namespace tovrane::tools {

int runBatch(const RenderOptions& options);

// The processors this process may run on: the default of --jobs.
unsigned availableProcessors();

} // namespace tovrane::tools
