#include "batch_progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sys/ioctl.h>
#include <unistd.h>

#include "progress_bar.h"

namespace tovrane::tools {

namespace {

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// 950, 12.3k, 4.80M, 1.07G: frame counts of a batch run to billions.
std::string compactCount(std::int64_t n) {
    char text[32];
    const double v = static_cast<double>(n);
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

int terminalColumns(int fd) {
    winsize size{};
    return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

} // namespace

std::string batchProgressLine(const BatchProgressState& s, int room) {
    std::string text = std::to_string(s.filesDone) + "/" + std::to_string(s.files) + " files  ";
    double fraction = -1.0;
    if (s.frames > 0) {
        fraction = std::min(1.0, static_cast<double>(s.framesDone) / static_cast<double>(s.frames));
        text += compactCount(s.framesDone) + "/" + compactCount(s.frames) + " frames  ETA ";
        text += s.framesDone > 0 ? clockTime(s.elapsedSeconds * (1.0 - fraction) / fraction) : "-";
    } else {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.1f s", s.elapsedSeconds);
        text += compactCount(s.framesDone) + " frames  " + elapsed;
    }
    const int barWidth =
        std::min(ProgressBar::kLongestBar, room - static_cast<int>(text.size()) - 3);
    std::string line;
    if (fraction >= 0.0 && barWidth >= 10) {
        const int filled = static_cast<int>(fraction * barWidth);
        line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
               std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] ";
    }
    line += text;
    if (static_cast<int>(line.size()) > room) {
        line.resize(static_cast<std::size_t>(std::max(0, room)));
    }
    return line;
}

BatchProgress::BatchProgress(std::FILE* stream, bool enabled, Clock clock, int columns)
    : stream_(stream), enabled_(enabled && columns > 1),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)), columns_(columns), start_(clock_()) {
}

BatchProgress BatchProgress::forTerminal() {
    const bool terminal = isatty(STDERR_FILENO) == 1;
    return BatchProgress(stderr, terminal, {}, terminal ? terminalColumns(STDERR_FILENO) : 80);
}

void BatchProgress::update(BatchProgressState state) {
    if (!enabled_) {
        return;
    }
    const double now = clock_();
    if (now - start_ < ProgressBar::kShowAfterSeconds ||
        (drawnWidth_ > 0 && now - lastDraw_ < ProgressBar::kRedrawSeconds)) {
        return;
    }
    state.elapsedSeconds = now - start_;
    const std::string line = batchProgressLine(state, columns_ - 1);
    const int width = static_cast<int>(line.size());
    std::fprintf(stream_, "\r%s%*s", line.c_str(), std::max(0, drawnWidth_ - width), "");
    std::fflush(stream_);
    lastDraw_ = now;
    drawnWidth_ = std::max(width, drawnWidth_);
}

void BatchProgress::clear() {
    if (drawnWidth_ > 0) {
        std::fprintf(stream_, "\r%*s\r", drawnWidth_, "");
        std::fflush(stream_);
        drawnWidth_ = 0;
        lastDraw_ = -1.0; // back at the next update
    }
}

} // namespace tovrane::tools
