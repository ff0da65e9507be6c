#pragma once

// The progress line of a batch render, on standard error when it is a terminal: files done, frames
// done against the total and the time left at the rate so far. Like the single render's bar it
// waits a moment before it draws, so short batches print nothing, and redraws a few times a
// second. Lines printed meanwhile clear it first (clear()), and it comes back at the next update.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "progress_bar.h"

namespace tovrane::tools {

struct BatchProgressState {
    std::size_t filesDone = 0;
    std::size_t files = 0;
    std::int64_t framesDone = 0;
    std::int64_t frames = 0; // total; 0 or less: unknown (an input is a stream)
    double elapsedSeconds = 0.0;
};

// The line, at most `room` characters: "[####....] 3/10 files  1.20M/4.80M frames  ETA 0:42". The
// bar goes first when room is short; without a total, frames done and the time so far.
std::string batchProgressLine(const BatchProgressState& state, int room);

class BatchProgress {
  public:
    using Clock = std::function<double()>; // seconds, monotonic

    BatchProgress(std::FILE* stream, bool enabled, Clock clock = {}, int columns = 80);
    // On standard error when it is a terminal, as wide as that terminal.
    static BatchProgress forTerminal();

    void update(BatchProgressState state);
    void clear();

  private:
    StatusLine line_;
};

} // namespace tovrane::tools
