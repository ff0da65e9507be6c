#pragma once

// Levels of a render: peak and RMS of input and output over the whole file, and per window of
// 20 ms the waveform extremes and the gain reduction that the plot shows.

#include <cstddef>
#include <optional>
#include <vector>

namespace tovrane::tools {

constexpr double kLevelWindowSeconds = 0.02;
// Windows whose input RMS is below this carry no gain reduction: the ratio of two near-silent
// levels says nothing about the compressor.
constexpr double kGainReductionFloorDbfs = -60.0;

struct LevelWindow {
    float inputMin = 0.0f, inputMax = 0.0f, outputMin = 0.0f, outputMax = 0.0f;
    double inputSquares = 0.0, outputSquares = 0.0;
    std::size_t samples = 0; // frames times channels
};

// Input RMS over output RMS in dB: positive when the output is quieter. None below the floor or
// when the output is silent.
std::optional<double> gainReductionDb(const LevelWindow& window);

// 20 log10 of a linear level; minus infinity for 0.
double toDbfs(double level);

class LevelMeter {
  public:
    LevelMeter(int sampleRate, int channels);

    // Interleaved frames, the input and the output the plug-in made of it.
    template <typename Sample>
    void add(const Sample* input, const Sample* output, std::size_t frames);
    // Closes the last, possibly short, window.
    void finish();

    double inputPeak() const { return inputPeak_; }
    double outputPeak() const { return outputPeak_; }
    double inputRms() const;
    double outputRms() const;
    // The largest gain reduction of any window, in dB; none when no window qualifies.
    std::optional<double> largestGainReduction() const;

    const std::vector<LevelWindow>& windows() const { return windows_; }
    double windowSeconds() const;

  private:
    int sampleRate_;
    int channels_;
    std::size_t windowFrames_;
    std::size_t framesInWindow_ = 0;
    LevelWindow current_;
    std::vector<LevelWindow> windows_;
    double inputPeak_ = 0.0, outputPeak_ = 0.0;
    double inputSquares_ = 0.0, outputSquares_ = 0.0;
    std::size_t samples_ = 0;
};

} // namespace tovrane::tools
