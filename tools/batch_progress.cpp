/*
 * Formats the progress line of a batch and draws it when the status line says a redraw is due.
 * batchProgressLine is a pure function of the counts and the width, so the text can be worked out
 * without a terminal. BatchProgress leaves timing and drawing to its StatusLine, whose clock also
 * supplies the elapsed time used for the estimate.
 */
#include "batch_progress.h"

#include <algorithm>
#include <cmath>

namespace tovrane::tools {

namespace {

// 950, 12.3k, 4.80M, 1.07G: frame counts of a batch run to billions.
std::string compactCount(std::int64_t n) {
    char text[32];
    const double v = static_cast<double>(n);
    // Counts up to 9999 are printed in full; 12345 becomes "12.3k".
    if (n < 10000) {
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
    } else if (v < 1e6) {
        std::snprintf(text, sizeof text, "%.1fk", v / 1e3);
    } else if (v < 1e9) {
        std::snprintf(text, sizeof text, "%.2fM", v / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2fG", v / 1e9);
    }
    return text;
}

// 0:42, 12:05, 1:02:03.
std::string clockTime(double seconds) {
    // Rounding to whole seconds comes before the split, so 59.6 seconds gives 1:00 and not 0:60.
    // For 3723 the parts are 1, 62 % 60 = 2 and 3, shown as 1:02:03.
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

} // namespace

std::string batchProgressLine(const BatchProgressState& s, int room) {
    std::string text = std::to_string(s.filesDone) + "/" + std::to_string(s.files) + " files  ";
    // A negative fraction stands for an unknown total and keeps the bar from being drawn below.
    double fraction = -1.0;
    if (s.frames > 0) {
        // Header lengths are only promises, so more frames may be done than the total; the cap
        // keeps the time left from going negative and the bar from overflowing.
        fraction = std::min(1.0, static_cast<double>(s.framesDone) / static_cast<double>(s.frames));
        text += compactCount(s.framesDone) + "/" + compactCount(s.frames) + " frames  ETA ";
        // Scales the time so far by the work left over the work done: 14 s at a quarter done gives
        // 14 * 0.75 / 0.25 = 42 s. With nothing done that would divide by zero, hence the dash.
        text += s.framesDone > 0 ? clockTime(s.elapsedSeconds * (1.0 - fraction) / fraction) : "-";
    } else {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.1f s", s.elapsedSeconds);
        text += compactCount(s.framesDone) + " frames  " + elapsed;
    }
    // The 3 covers both brackets and the space after them. With room for 80 and a text of 45
    // characters, 32 are left for the bar, or kLongestBar if that is less.
    const int barWidth =
        std::min(ProgressBar::kLongestBar, room - static_cast<int>(text.size()) - 3);
    std::string line;
    if (fraction >= 0.0 && barWidth >= 10) {
        // Truncation means the last cell fills only when the fraction reaches 1.
        const int filled = static_cast<int>(fraction * barWidth);
        line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] ";
    }
    line += text;
    // The text alone can be wider than the room, and is then cut at the right; a negative room
    // gives an empty line.
    if (static_cast<int>(line.size()) > room) {
        line.resize(static_cast<std::size_t>(std::max(0, room)));
    }
    return line;
}

BatchProgress::BatchProgress(std::FILE* stream, bool enabled, Clock clock, int columns)
    : line_(stream, enabled, std::move(clock), columns) {}

BatchProgress BatchProgress::forTerminal() {
    int columns = 80;
    const bool terminal = StatusLine::terminalOnStderr(columns);
    return BatchProgress(stderr, terminal, {}, columns);
}

void BatchProgress::update(BatchProgressState state) {
    // Overwrites whatever elapsed time the caller passed. A negative value from due() means that
    // nothing is to be drawn now.
    state.elapsedSeconds = line_.due();
    if (state.elapsedSeconds < 0.0) {
        return;
    }
    line_.draw(batchProgressLine(state, line_.room()));
}

void BatchProgress::clear() {
    line_.clear(); // back at the next update
}

} // namespace tovrane::tools
