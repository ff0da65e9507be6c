#pragma once

// Levels of a render: peak and RMS of input and output over the whole file, counts of samples
// that are not finite, the range of the wet path's gain, and a bounded list of windows that the
// plot decimates further: waveform extremes, gain extremes and non-finite samples per window.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "wet_gain_trace.h"

namespace tovrane::tools {

struct LevelWindow {
    // Extremes of the finite samples; min > max when there was none.
    float inputMin = std::numeric_limits<float>::infinity();
    float inputMax = -std::numeric_limits<float>::infinity();
    float outputMin = std::numeric_limits<float>::infinity();
    float outputMax = -std::numeric_limits<float>::infinity();
    // Wet-path gain factor (linear); low > high when no gain is traced.
    double gainLow = std::numeric_limits<double>::infinity();
    double gainHigh = -std::numeric_limits<double>::infinity();
    std::uint64_t inputNonFinite = 0, outputNonFinite = 0;
    std::uint64_t frames = 0;

    void merge(const LevelWindow& o);
};

struct NonFiniteCount {
    std::uint64_t nan = 0, infinite = 0;
    std::uint64_t total() const { return nan + infinite; }
};

// 20 log10 of a linear level; minus infinity for 0, NaN and +inf as they are.
double toDbfs(double level);

class LevelMeter {
  public:
    // The window list never grows past this: when full, neighbours merge and windows double.
    static constexpr std::size_t kMaxWindows = 4096;

    // `gain` may be null: no gain is traced.
    LevelMeter(int sampleRate, int channels, std::unique_ptr<WetGainTrace> gain = nullptr);

    // Interleaved frames, the input and the output the plug-in made of it. A meter made by
    // splitGain reads the input alone: `output` may be null there.
    template <typename Sample>
    void add(const Sample* input, const Sample* output, std::size_t frames);
    // Closes the last, possibly short, window.
    void finish();

    // Moves the gain trace into a meter of its own that meters nothing else, so that the two can
    // take the same frames on two threads; joinGain then brings back what it traced. Windows
    // depend on frame counts alone, so both meters' windows cover the same frames.
    LevelMeter splitGain();
    // `gainPart` came from splitGain and took the same frames as this meter.
    void joinGain(LevelMeter&& gainPart);

    // NaN when a sample was NaN, +inf when one was infinite (and none NaN).
    double inputPeak() const { return peak(inputPeak_, inputNonFinite_); }
    double outputPeak() const { return peak(outputPeak_, outputNonFinite_); }
    double inputRms() const;
    double outputRms() const;
    const NonFiniteCount& inputNonFinite() const { return inputNonFinite_; }
    const NonFiniteCount& outputNonFinite() const { return outputNonFinite_; }
    std::uint64_t frames() const { return frames_; }

    // Smallest and largest wet-path gain factor of the render; none without a trace or frames.
    std::optional<std::pair<double, double>> gainRange() const;
    double makeUp() const { return gain_ ? gain_->makeUp() : 1.0; }

    const std::vector<LevelWindow>& windows() const { return windows_; }
    std::uint64_t windowFrames() const { return windowFrames_; }
    int sampleRate() const { return sampleRate_; }

  private:
    static double peak(double finitePeak, const NonFiniteCount& n);
    void closeWindow();

    int sampleRate_;
    int channels_;
    std::unique_ptr<WetGainTrace> gain_;
    bool levels_ = true; // false in a meter that traces the gain alone
    std::uint64_t windowFrames_ = 1;
    LevelWindow current_;
    std::vector<LevelWindow> windows_;
    double inputPeak_ = 0.0, outputPeak_ = 0.0; // of the finite samples
    double inputSquares_ = 0.0, outputSquares_ = 0.0;
    NonFiniteCount inputNonFinite_, outputNonFinite_;
    double gainLow_ = std::numeric_limits<double>::infinity();
    double gainHigh_ = -std::numeric_limits<double>::infinity();
    std::uint64_t frames_ = 0;
};

} // namespace tovrane::tools
