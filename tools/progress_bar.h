#pragma once

// A one-line progress bar on standard error for long renders. It stays silent when the stream is
// not a terminal, and until the render has run for a while, so short renders print nothing. The
// line fits the terminal's width; without a known total (a stream) it shows the time elapsed and
// the frames done instead of a share.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace tovrane::tools {

// The line a progress display draws on: nothing until kShowAfterSeconds have passed, then at most
// every kRedrawSeconds, each line padded over what a longer earlier one left.
class StatusLine {
  public:
    using Clock = std::function<double()>; // seconds, monotonic

    // Draws only when `enabled` and `columns` leave room; the default clock is the steady clock.
    StatusLine(std::FILE* stream, bool enabled, Clock clock, int columns);
    // Whether standard error is a terminal, and its width (80 where it is not or cannot say).
    static bool terminalOnStderr(int& columns);

    // The seconds since the start when a line is due now (draw() then takes it); negative when
    // none is.
    double due();
    // At most room() characters: the last column would wrap on some terminals.
    int room() const { return columns_ - 1; }
    void draw(const std::string& line);
    // Clears the line, if one was drawn; the next due() is at once.
    void clear();

    static constexpr double kShowAfterSeconds = 1.0;
    static constexpr double kRedrawSeconds = 0.1;

  private:
    std::FILE* stream_;
    bool enabled_;
    Clock clock_;
    int columns_;
    double start_;
    double lastDraw_ = -1.0;
    double dueAt_ = -1.0;
    int drawnWidth_ = 0; // characters on the line now
};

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

    static constexpr int kLongestBar = 40;

  private:
    std::int64_t total_;
    StatusLine line_;
};

} // namespace tovrane::tools
