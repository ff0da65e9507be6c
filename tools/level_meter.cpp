#include "level_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovrane::tools {

std::optional<double> gainReductionDb(const LevelWindow& window) {
    if (window.samples == 0 || window.outputSquares <= 0.0) {
        return std::nullopt;
    }
    const double n = static_cast<double>(window.samples);
    if (toDbfs(std::sqrt(window.inputSquares / n)) < kGainReductionFloorDbfs) {
        return std::nullopt;
    }
    return 10.0 * std::log10(window.inputSquares / window.outputSquares);
}

double toDbfs(double level) {
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

LevelMeter::LevelMeter(int sampleRate, int channels)
    : sampleRate_(sampleRate), channels_(channels),
      windowFrames_(std::max<std::size_t>(
          1, static_cast<std::size_t>(std::lround(sampleRate * kLevelWindowSeconds)))) {}

template <typename Sample>
void LevelMeter::add(const Sample* input, const Sample* output, std::size_t frames) {
    const std::size_t channels = static_cast<std::size_t>(channels_);
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            const double x = static_cast<double>(input[f * channels + c]);
            const double y = static_cast<double>(output[f * channels + c]);
            const float xf = static_cast<float>(x);
            const float yf = static_cast<float>(y);
            if (current_.samples == 0) {
                current_.inputMin = current_.inputMax = xf;
                current_.outputMin = current_.outputMax = yf;
            }
            current_.inputMin = std::min(current_.inputMin, xf);
            current_.inputMax = std::max(current_.inputMax, xf);
            current_.outputMin = std::min(current_.outputMin, yf);
            current_.outputMax = std::max(current_.outputMax, yf);
            current_.inputSquares += x * x;
            current_.outputSquares += y * y;
            ++current_.samples;
            inputPeak_ = std::max(inputPeak_, std::fabs(x));
            outputPeak_ = std::max(outputPeak_, std::fabs(y));
        }
        if (++framesInWindow_ == windowFrames_) {
            finish();
        }
    }
}

template void LevelMeter::add<float>(const float*, const float*, std::size_t);
template void LevelMeter::add<double>(const double*, const double*, std::size_t);

void LevelMeter::finish() {
    if (current_.samples == 0) {
        return;
    }
    inputSquares_ += current_.inputSquares;
    outputSquares_ += current_.outputSquares;
    samples_ += current_.samples;
    windows_.push_back(current_);
    current_ = LevelWindow{};
    framesInWindow_ = 0;
}

double LevelMeter::inputRms() const {
    return samples_ ? std::sqrt(inputSquares_ / static_cast<double>(samples_)) : 0.0;
}

double LevelMeter::outputRms() const {
    return samples_ ? std::sqrt(outputSquares_ / static_cast<double>(samples_)) : 0.0;
}

std::optional<double> LevelMeter::largestGainReduction() const {
    std::optional<double> largest;
    for (const LevelWindow& w : windows_) {
        if (const auto r = gainReductionDb(w); r && (!largest || *r > *largest)) {
            largest = r;
        }
    }
    return largest;
}

double LevelMeter::windowSeconds() const {
    return static_cast<double>(windowFrames_) / static_cast<double>(sampleRate_);
}

} // namespace tovrane::tools
