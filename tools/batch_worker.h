#pragma once

// One file of a batch, rendered in a process of its own, and the lines it reports to the batch
// through a pipe. A process per file gives every file what a single render has: its own C library
// generator seeded before its plug-in is made (so any number of jobs gives the same bytes), its
// own signal handlers that remove its temporary file, and a crash that ends that file alone.
//
// Each report is one line, a letter and its text:
//   P FRAMES            frames rendered so far, a few times a second
//   W TEXT              a warning of the finished render
//   S FRAMES SUMMARY    done: the output is under its name
//   E MESSAGE           failed: nothing was written

#include <cstdint>
#include <string>

#include "command_line.h"

namespace tovrane::tools {

// Renders `options` (one input, one output) and reports on `reportFd`, then ends the process.
[[noreturn]] void runBatchWorker(const RenderOptions& options, int reportFd);

struct WorkerReport {
    char kind = 0;           // 'P', 'W', 'S', 'E'; 0: not a report line
    std::int64_t frames = 0; // P, S
    std::string text;
};

WorkerReport parseWorkerReport(const std::string& line);

} // namespace tovrane::tools
