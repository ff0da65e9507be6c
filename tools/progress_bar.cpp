/*
 * Redraws one line in place with a carriage return. The constructor reads the start time, update
 * compares each new reading with it and with the last draw, and finish blanks the line. They share
 * drawnWidth_: while it is zero, update ignores the redraw interval and finish writes nothing.
 */
#include "progress_bar.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tovrane::tools {

namespace {
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int terminalColumns(int fd) {
    winsize size{};
    return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}
} // namespace

// clock_ is declared before start_, so it is ready when start_ takes its first reading.
ProgressBar::ProgressBar(std::FILE* stream, bool enabled, std::int64_t totalFrames, Clock clock,
                         int columns)
    : stream_(stream), enabled_(enabled && columns > 1), total_(totalFrames),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)), columns_(columns), start_(clock_()) {
}

ProgressBar ProgressBar::forTerminal(std::int64_t totalFrames) {
    const bool terminal = isatty(STDERR_FILENO) == 1;
    return ProgressBar(stderr, terminal, totalFrames, {},
                       terminal ? terminalColumns(STDERR_FILENO) : 80);
}

void ProgressBar::update(std::int64_t framesDone) {
    if (!enabled_) {
        return;
    }
    const double now = clock_();
    // A call 0.9 s after the start draws nothing, one at 1.2 s draws, and one at 1.25 s is
    // skipped.
    if (now - start_ < kShowAfterSeconds || (drawnWidth_ > 0 && now - lastDraw_ < kRedrawSeconds)) {
        return;
    }
    const int room = columns_ - 1; // the last column would wrap on some terminals
    std::string line;
    char text[64];
    if (total_ > 0) {
        const double fraction = framesDone >= total_
                                    ? 1.0
                                    : static_cast<double>(framesDone) / static_cast<double>(total_);
        std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(fraction * 100.0));
        // Seven characters hold the brackets, the space and "100%". 80 columns give the full 40,
        // 30 columns give 22, and below 18 columns only the percentage remains.
        const int barWidth = std::min(kLongestBar, room - 7);
        if (barWidth >= 10) {
            const int filled = static_cast<int>(fraction * barWidth);
            line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                   std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] ";
        }
        line += text;
    } else {
        std::snprintf(text, sizeof text, "%.1f s, %lld frames", now - start_,
                      static_cast<long long>(framesDone));
        line = text;
    }
    if (static_cast<int>(line.size()) > room) {
        line.resize(static_cast<std::size_t>(room));
    }
    const int width = static_cast<int>(line.size());
    // Pad over what a longer earlier line left.
    std::fprintf(stream_, "\r%s%*s", line.c_str(), std::max(0, drawnWidth_ - width), "");
    std::fflush(stream_);
    lastDraw_ = now;
    // Keeps the widest line so far, so finish blanks all of it.
    drawnWidth_ = std::max(width, drawnWidth_);
}

void ProgressBar::finish() {
    if (drawnWidth_ > 0) {
        std::fprintf(stream_, "\r%*s\r", drawnWidth_, "");
        std::fflush(stream_);
        drawnWidth_ = 0;
    }
}

} // namespace tovrane::tools
