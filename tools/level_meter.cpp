/*
 * Gathers the levels of a render frame by frame: running totals for the whole file and a list of
 * windows for the plot. Each frame goes into the totals and the open window, and a full window is
 * appended to the list, which halves itself when it reaches its limit. Call finish after the last
 * add, since the open window and its gain extremes are missing from the results until then.
 */
#include "level_meter.h"

#include <algorithm>
#include <cmath>

namespace tovrane::tools {

// Empty extremes start at plus and minus infinity, so merging a window without finite samples or
// gain leaves the other's extremes unchanged.
void LevelWindow::merge(const LevelWindow& o) {
    inputMin = std::min(inputMin, o.inputMin);
    inputMax = std::max(inputMax, o.inputMax);
    outputMin = std::min(outputMin, o.outputMin);
    outputMax = std::max(outputMax, o.outputMax);
    gainLow = std::min(gainLow, o.gainLow);
    gainHigh = std::max(gainHigh, o.gainHigh);
    inputNonFinite += o.inputNonFinite;
    outputNonFinite += o.outputNonFinite;
    frames += o.frames;
}

// NaN is tested first because it would fail the comparison with 0 and come out as minus infinity.
// A level of 0.5 gives about -6.02.
double toDbfs(double level) {
    if (std::isnan(level) || std::isinf(level)) {
        return level;
    }
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

LevelMeter::LevelMeter(int sampleRate, int channels, std::unique_ptr<WetGainTrace> gain)
    : sampleRate_(sampleRate), channels_(channels), gain_(std::move(gain)) {}

namespace {
// One sample into the totals of its signal and the window's extremes; a sample that is not
// finite is counted instead.
void meterSample(double v, NonFiniteCount& count, double& peak, double& squares, float& low,
                 float& high, std::uint64_t& windowNonFinite) {
    // Added before the finite test, so one NaN or infinite sample makes the RMS non-finite too,
    // while the extremes and the finite peak leave it out.
    squares += v * v;
    if (std::isnan(v) || std::isinf(v)) {
        ++(std::isnan(v) ? count.nan : count.infinite);
        ++windowNonFinite;
        return;
    }
    const float vf = static_cast<float>(v);
    low = std::min(low, vf);
    high = std::max(high, vf);
    peak = std::max(peak, std::fabs(v));
}
} // namespace

template <typename Sample>
void LevelMeter::add(const Sample* input, const Sample* output, std::size_t frames) {
    const std::size_t channels = static_cast<std::size_t>(channels_);
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            meterSample(static_cast<double>(input[f * channels + c]), inputNonFinite_, inputPeak_,
                        inputSquares_, current_.inputMin, current_.inputMax,
                        current_.inputNonFinite);
            meterSample(static_cast<double>(output[f * channels + c]), outputNonFinite_,
                        outputPeak_, outputSquares_, current_.outputMin, current_.outputMax,
                        current_.outputNonFinite);
        }
        if (gain_) {
            double low = 0.0, high = 0.0;
            // Called once for each frame, in order, whatever the block size.
            gain_->step(input + f * channels, low, high);
            current_.gainLow = std::min(current_.gainLow, low);
            current_.gainHigh = std::max(current_.gainHigh, high);
        }
        ++frames_;
        if (++current_.frames == windowFrames_) {
            closeWindow();
        }
    }
}

// The template body is visible only here, so other sources can link against just these two sample
// types.
template void LevelMeter::add<float>(const float*, const float*, std::size_t);
template void LevelMeter::add<double>(const double*, const double*, std::size_t);

void LevelMeter::closeWindow() {
    gainLow_ = std::min(gainLow_, current_.gainLow);
    gainHigh_ = std::max(gainHigh_, current_.gainHigh);
    windows_.push_back(current_);
    current_ = LevelWindow{};
    if (windows_.size() == kMaxWindows) {
        // Merging in place works because the pair read, 2i and 2i + 1, never lies before the slot
        // written. The first 4096 windows of 1 frame become 2048 of 2 frames, and the next merge
        // comes at 8192 frames.
        for (std::size_t i = 0; i < kMaxWindows / 2; ++i) {
            windows_[i] = windows_[2 * i];
            windows_[i].merge(windows_[2 * i + 1]);
        }
        windows_.resize(kMaxWindows / 2);
        windowFrames_ *= 2;
    }
}

void LevelMeter::finish() {
    // When the frames filled the last window exactly, nothing is open and no empty window is
    // added.
    if (current_.frames > 0) {
        closeWindow();
    }
}

double LevelMeter::peak(double finitePeak, const NonFiniteCount& n) {
    if (n.infinite > 0) {
        return std::numeric_limits<double>::infinity();
    }
    return n.nan > 0 ? std::numeric_limits<double>::quiet_NaN() : finitePeak;
}

double LevelMeter::inputRms() const {
    // Squares are summed over all channels, so the mean is per sample, not per frame; with no
    // frames the division is skipped and the result is 0.
    const double samples = static_cast<double>(frames_) * channels_;
    return frames_ ? std::sqrt(inputSquares_ / samples) : 0.0;
}

double LevelMeter::outputRms() const {
    const double samples = static_cast<double>(frames_) * channels_;
    return frames_ ? std::sqrt(outputSquares_ / samples) : 0.0;
}

std::optional<std::pair<double, double>> LevelMeter::gainRange() const {
    // The bounds are still crossed until a window with a traced gain has closed.
    if (!gain_ || gainLow_ > gainHigh_) {
        return std::nullopt;
    }
    return std::make_pair(gainLow_, gainHigh_);
}

} // namespace tovrane::tools
