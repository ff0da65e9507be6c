#pragma once

// A one-line progress bar on standard error for long renders. It stays silent when the stream is
// not a terminal, and until the render has run for a while, so short renders print nothing. The
// line fits the terminal's width; without a known total (a stream) it shows the time elapsed and
// the frames done instead of a share.

#include <cstdint>
#include <cstdio>
#include <functional>

namespace tovrane::tools {

class ProgressBar {
  public:
    using Clock = std::function<double()>; // seconds, monotonic

    // Draws only when `enabled`; `totalFrames` 0 or less: unknown. The line takes at most
    // `columns - 1` characters. The default clock is the steady clock.
    ProgressBar(std::FILE* stream, bool enabled, std::int64_t totalFrames, Clock clock = {},
                int columns = 80);
    // On standard error when it is a terminal, as wide as that terminal.
    static ProgressBar forTerminal(std::int64_t totalFrames);

    void update(std::int64_t framesDone);
    // Clears the bar, if one was drawn.
    void finish();

    static constexpr double kShowAfterSeconds = 1.0;
    static constexpr double kRedrawSeconds = 0.1;
    static constexpr int kLongestBar = 40;

  private:
    std::FILE* stream_;
    bool enabled_;
    std::int64_t total_;
    Clock clock_;
    int columns_;
    double start_;
    double lastDraw_ = -1.0;
    int drawnWidth_ = 0; // characters on the line now
};

} // namespace tovrane::tools
