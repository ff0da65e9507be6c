#include "progress_bar.h"

#include <chrono>
#include <unistd.h>

namespace tovrane::tools {

namespace {
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
constexpr int kBarWidth = 40;
} // namespace

ProgressBar::ProgressBar(std::FILE* stream, bool enabled, std::int64_t totalFrames, Clock clock)
    : stream_(stream), enabled_(enabled && totalFrames > 0), total_(totalFrames),
      clock_(clock ? std::move(clock) : Clock(steadySeconds)), start_(clock_()) {}

ProgressBar ProgressBar::forTerminal(std::int64_t totalFrames) {
    return ProgressBar(stderr, isatty(STDERR_FILENO) == 1, totalFrames);
}

void ProgressBar::update(std::int64_t framesDone) {
    if (!enabled_) {
        return;
    }
    const double now = clock_();
    if (now - start_ < kShowAfterSeconds || (drawn_ && now - lastDraw_ < kRedrawSeconds)) {
        return;
    }
    const double fraction =
        framesDone >= total_ ? 1.0 : static_cast<double>(framesDone) / static_cast<double>(total_);
    const int filled = static_cast<int>(fraction * kBarWidth);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) {
        bar[i] = i < filled ? '#' : '.';
    }
    bar[kBarWidth] = '\0';
    std::fprintf(stream_, "\r[%s] %3d%%", bar, static_cast<int>(fraction * 100.0));
    std::fflush(stream_);
    lastDraw_ = now;
    drawn_ = true;
}

void ProgressBar::finish() {
    if (drawn_) {
        std::fprintf(stream_, "\r%*s\r", kBarWidth + 8, "");
        std::fflush(stream_);
        drawn_ = false;
    }
}

} // namespace tovrane::tools
