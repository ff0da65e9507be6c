/*
 * Keeps one self-overwriting status line on a stream, paced by a clock. An update first asks due()
 * whether a line may be drawn, and only then builds the text, cuts it to room() and passes it to
 * draw(), so frequent calls stay cheap. due() stores the time it accepted and draw() takes that as
 * the last draw, so the two belong together in this order.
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
} // namespace

// start_ calls clock_, so clock_ has to stay declared before it in the class.
StatusLine::StatusLine(std::FILE* stream, bool enabled, Clock clock, int columns)
    : stream_(stream), enabled_(enabled && columns > 1),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)), columns_(columns), start_(clock_()) {
}

bool StatusLine::terminalOnStderr(int& columns) {
    columns = 80;
    if (isatty(STDERR_FILENO) != 1) {
        return false;
    }
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        columns = size.ws_col;
    }
    return true;
}

double StatusLine::due() {
    if (!enabled_) {
        return -1.0;
    }
    const double now = clock_();
    if (now - start_ < kShowAfterSeconds || (drawnWidth_ > 0 && now - lastDraw_ < kRedrawSeconds)) {
        return -1.0;
    }
    dueAt_ = now;
    return now - start_;
}

void StatusLine::draw(const std::string& line) {
    const int width = static_cast<int>(line.size());
    // Pad over what a longer earlier line left.
    std::fprintf(stream_, "\r%s%*s", line.c_str(), std::max(0, drawnWidth_ - width), "");
    std::fflush(stream_);
    lastDraw_ = dueAt_;
    // The width never shrinks until clear(): after 50 characters, a line of 46 is padded with 4
    // spaces and still counts as 50, so clear() blanks the whole stretch.
    drawnWidth_ = std::max(width, drawnWidth_);
}

void StatusLine::clear() {
    if (drawnWidth_ > 0) {
        std::fprintf(stream_, "\r%*s\r", drawnWidth_, "");
        std::fflush(stream_);
        drawnWidth_ = 0;
    }
}

ProgressBar::ProgressBar(std::FILE* stream, bool enabled, std::int64_t totalFrames, Clock clock,
                         int columns)
    : total_(totalFrames), line_(stream, enabled, std::move(clock), columns) {}

ProgressBar ProgressBar::forTerminal(std::int64_t totalFrames) {
    int columns = 80;
    const bool terminal = StatusLine::terminalOnStderr(columns);
    return ProgressBar(stderr, terminal, totalFrames, {}, columns);
}

void ProgressBar::update(std::int64_t framesDone) {
    const double elapsed = line_.due();
    if (elapsed < 0.0) {
        return;
    }
    const int room = line_.room();
    std::string line;
    char text[64];
    if (total_ > 0) {
        // Capped at 1 because a file can hold more frames than its header says; a larger share
        // would make barWidth - filled negative and the cast to size_t huge.
        const double fraction = framesDone >= total_
                                    ? 1.0
                                    : static_cast<double>(framesDone) / static_cast<double>(total_);
        std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(fraction * 100.0));
        // The 7 are two brackets, a space and four characters of percentage. At 80 columns room is
        // 79 and the bar 40; at 17 columns room is 16, which leaves 9, so only the percentage is
        // shown.
        const int barWidth = std::min(kLongestBar, room - 7);
        if (barWidth >= 10) {
            const int filled = static_cast<int>(fraction * barWidth);
            line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                   std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] ";
        }
        line += text;
    } else {
        std::snprintf(text, sizeof text, "%.1f s, %lld frames", elapsed,
                      static_cast<long long>(framesDone));
        line = text;
    }
    if (static_cast<int>(line.size()) > room) {
        line.resize(static_cast<std::size_t>(room));
    }
    line_.draw(line);
}

void ProgressBar::finish() {
    line_.clear();
}

} // namespace tovrane::tools
