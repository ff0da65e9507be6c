/*
 * Measures input and output together: sums of squares, peaks, non-finite counts and the wet gain's
 * range, for the whole run and in a bounded list of time windows. add() cuts its blocks at window
 * ends, and closeWindow() files each window, halving the list when it is full. splitGain() moves
 * the gain work to a second meter fed with the same input, and joinGain() brings the results back.
 * finish() must come last, since a partial window is not in the list or the gain range until it is
 * closed.
 */
#include "level_meter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovrane::tools {

// Extremes combine and counts add up, so the result is what one window over both spans would have
// held.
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

double toDbfs(double level) {
    if (std::isnan(level) || std::isinf(level)) {
        return level;
    }
    // Full scale 1.0 gives 0 dB and 0.5 about -6.02 dB; silence gives minus infinity. NaN and
    // infinite levels have already been returned unchanged.
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

LevelMeter::LevelMeter(int sampleRate, int channels, std::unique_ptr<WetGainTrace> gain)
    : sampleRate_(sampleRate), channels_(channels), gain_(std::move(gain)) {}

namespace {

// The sums of squares of input and output over `count` samples, in sample order as a single sum
// each (the two sums' chains run side by side).
template <typename Sample>
void addSquares(const Sample* input, const Sample* output, std::size_t count, double& inSquares,
                double& outSquares) {
    // Continuing from the running totals keeps one chain of additions, so the rounding does not
    // depend on how the audio was cut into blocks.
    double in = inSquares, out = outSquares;
    for (std::size_t i = 0; i < count; ++i) {
        // Samples that are not finite are not skipped here, so they carry through into the RMS.
        const double x = static_cast<double>(input[i]);
        const double y = static_cast<double>(output[i]);
        in += x * x;
        out += y * y;
    }
    inSquares = in;
    outSquares = out;
}

// Extremes of a signal over a run: the finite samples' peak magnitude and window extremes, and
// the samples that are not finite, counted.
struct RunExtremes {
    // The references point into the meter: count and peak belong to the whole run, the other three
    // to the current window.
    NonFiniteCount& count;
    double& peak;
    float& low;
    float& high;
    std::uint64_t& windowNonFinite;
};

// Sample by sample: the definition, and the way for runs that hold samples that are not finite.
template <typename Sample>
void extremesBySample(const Sample* v, std::size_t count, const RunExtremes& e) {
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(v[i]);
        if (std::isnan(x) || std::isinf(x)) {
            // Counted both by sort for the whole run and together for the window, then kept out of
            // the extremes.
            ++(std::isnan(x) ? e.count.nan : e.count.infinite);
            ++e.windowNonFinite;
            continue;
        }
        const float xf = static_cast<float>(x);
        e.low = std::min(e.low, xf);
        e.high = std::max(e.high, xf);
        // The peak is taken from the double, while the window's extremes are narrowed to float.
        e.peak = std::max(e.peak, std::fabs(x));
    }
}

#if defined(__SSE2__)
// Four floats or two doubles a register: the smallest, largest and largest magnitude lane by
// lane, and whether any lane was not finite (beyond the largest finite magnitude, or unordered).
// Where every sample is finite they give what extremesBySample gives, whatever the order.
struct FloatLanes {
    using V = __m128;
    static constexpr std::size_t width = 4;
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static V set(float v) { return _mm_set1_ps(v); }
    // Clears the sign bit of each lane, which is the magnitude.
    static V absolute(V x) { return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
    static V min(V a, V b) { return _mm_min_ps(a, b); }
    static V max(V a, V b) { return _mm_max_ps(a, b); }
    static V beyondFinite(V magnitude) {
        // "Not less or equal" is also true for unordered operands, so one comparison catches both
        // infinity and NaN.
        return _mm_cmpnle_ps(magnitude, set(std::numeric_limits<float>::max()));
    }
    static V orMask(V a, V b) { return _mm_or_ps(a, b); }
    static bool any(V mask) { return _mm_movemask_ps(mask) != 0; }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
};

// The same operations as FloatLanes on two doubles, so that finiteExtremes is written once for
// both.
struct DoubleLanes {
    using V = __m128d;
    static constexpr std::size_t width = 2;
    static V load(const double* p) { return _mm_loadu_pd(p); }
    static V set(double v) { return _mm_set1_pd(v); }
    static V absolute(V x) {
        return _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll)));
    }
    static V min(V a, V b) { return _mm_min_pd(a, b); }
    static V max(V a, V b) { return _mm_max_pd(a, b); }
    static V beyondFinite(V magnitude) {
        return _mm_cmpnle_pd(magnitude, set(std::numeric_limits<double>::max()));
    }
    static V orMask(V a, V b) { return _mm_or_pd(a, b); }
    static bool any(V mask) { return _mm_movemask_pd(mask) != 0; }
    static void store(double* p, V v) { _mm_storeu_pd(p, v); }
};

template <typename Sample>
using LanesOf = std::conditional_t<sizeof(Sample) == sizeof(float), FloatLanes, DoubleLanes>;

// The run's extremes in vector lanes, two registers of each so that the chains overlap; false,
// with nothing changed, when a sample is not finite.
template <typename Sample>
bool finiteExtremes(const Sample* v, std::size_t count, const RunExtremes& e) {
    using L = LanesOf<Sample>;
    // Eight floats or four doubles a round.
    constexpr std::size_t step = 2 * L::width;
    typename L::V low[2], high[2], peak[2], bad[2];
    for (int k = 0; k < 2; ++k) {
        // Neutral starting values: a run shorter than one step leaves them as they are, and they
        // change nothing when folded in below.
        low[k] = L::set(std::numeric_limits<Sample>::infinity());
        high[k] = L::set(-std::numeric_limits<Sample>::infinity());
        peak[k] = L::set(0);
        bad[k] = L::set(0);
    }
    std::size_t i = 0;
    for (; i + step <= count; i += step) {
        for (int k = 0; k < 2; ++k) {
            const typename L::V x = L::load(v + i + k * L::width);
            const typename L::V magnitude = L::absolute(x);
            low[k] = L::min(low[k], x);
            high[k] = L::max(high[k], x);
            peak[k] = L::max(peak[k], magnitude);
            // The mask is gathered rather than tested each round. A NaN may spoil the lanes in the
            // meantime, but they are dropped if the mask is set.
            bad[k] = L::orMask(bad[k], L::beyondFinite(magnitude));
        }
    }
    if (L::any(L::orMask(bad[0], bad[1]))) {
        return false;
    }
    // The samples left after the last full step, such as 3 of 19 floats. They are tested before
    // any result is written.
    for (; i < count; ++i) {
        if (!std::isfinite(v[i])) {
            return false;
        }
    }
    Sample lanes[3][step];
    for (int k = 0; k < 2; ++k) {
        L::store(lanes[0] + k * L::width, low[k]);
        L::store(lanes[1] + k * L::width, high[k]);
        L::store(lanes[2] + k * L::width, peak[k]);
    }
    float lowest = e.low, highest = e.high;
    double largest = e.peak;
    // Folds the lanes into one value each, starting from the extremes held so far.
    for (std::size_t k = 0; k < step; ++k) {
        lowest = std::min(lowest, static_cast<float>(lanes[0][k]));
        highest = std::max(highest, static_cast<float>(lanes[1][k]));
        largest = std::max(largest, static_cast<double>(lanes[2][k]));
    }
    // Starts where the vector loop stopped: 19 - 19 % 8 = 16.
    for (std::size_t k = count - count % step; k < count; ++k) {
        const double x = static_cast<double>(v[k]);
        lowest = std::min(lowest, static_cast<float>(x));
        highest = std::max(highest, static_cast<float>(x));
        largest = std::max(largest, std::fabs(x));
    }
    // Stored only once the whole run has proved finite, so the fallback starts from unchanged
    // values.
    e.low = lowest;
    e.high = highest;
    e.peak = largest;
    return true;
}
#else
// Without SSE2 this reports failure for any run, which sends meterExtremes to the sample-by-sample
// path.
template <typename Sample> bool finiteExtremes(const Sample*, std::size_t, const RunExtremes&) {
    return false;
}
#endif

template <typename Sample>
void meterExtremes(const Sample* v, std::size_t count, const RunExtremes& e) {
    // On failure the whole run is read again from its first sample, which also does the counting
    // of non-finite ones.
    if (!finiteExtremes(v, count, e)) {
        extremesBySample(v, count, e);
    }
}

} // namespace

template <typename Sample>
void LevelMeter::add(const Sample* input, const Sample* output, std::size_t frames) {
    const std::size_t channels = static_cast<std::size_t>(channels_);
    // Run by run, each up to the current window's end.
    for (std::size_t done = 0; done < frames;) {
        // With windows of 100 frames and 70 already in the current one, a block of 50 is cut into
        // 30 and 20. A full window is closed at once, so there is room for at least one frame and
        // the loop moves on.
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(frames - done, windowFrames_ - current_.frames));
        const std::size_t at = done * channels, samples = n * channels;
        // Off in the meter that splitGain() returns, which does the gain work alone.
        if (levels_) {
            addSquares(input + at, output + at, samples, inputSquares_, outputSquares_);
            meterExtremes(input + at, samples,
                          {inputNonFinite_, inputPeak_, current_.inputMin, current_.inputMax,
                           current_.inputNonFinite});
            meterExtremes(output + at, samples,
                          {outputNonFinite_, outputPeak_, current_.outputMin, current_.outputMax,
                           current_.outputNonFinite});
        }
        // Null when no trace was given, or while it is lent to the split part.
        if (gain_) {
            gain_->run(input + at, n, current_.gainLow, current_.gainHigh);
        }
        done += n;
        frames_ += n;
        current_.frames += n;
        if (current_.frames == windowFrames_) {
            closeWindow();
        }
    }
}

// The template's body is in this source file, so the two sample types in use are instantiated
// here; another type would need its own line.
template void LevelMeter::add<float>(const float*, const float*, std::size_t);
template void LevelMeter::add<double>(const double*, const double*, std::size_t);

void LevelMeter::closeWindow() {
    // The overall gain range grows only here, from closed windows.
    gainLow_ = std::min(gainLow_, current_.gainLow);
    gainHigh_ = std::max(gainHigh_, current_.gainHigh);
    windows_.push_back(current_);
    current_ = LevelWindow{};
    if (windows_.size() == kMaxWindows) {
        // Merges neighbours in place: window 0 takes 0 and 1, window 1 takes 2 and 3. The source
        // index is not behind the target, so no window is overwritten before it is read.
        for (std::size_t i = 0; i < kMaxWindows / 2; ++i) {
            windows_[i] = windows_[2 * i];
            windows_[i].merge(windows_[2 * i + 1]);
        }
        windows_.resize(kMaxWindows / 2);
        // Windows to come get the same length as the merged ones. The current window was emptied
        // above, so none is begun at the old length.
        windowFrames_ *= 2;
    }
}

LevelMeter LevelMeter::splitGain() {
    // The new meter starts at frame zero, so the split has to come before either is fed; otherwise
    // their windows would not line up.
    LevelMeter part(sampleRate_, channels_, std::move(gain_));
    part.levels_ = false;
    return part;
}

void LevelMeter::joinGain(LevelMeter&& gainPart) {
    // Windows are matched by index, which holds when both meters were fed the same number of
    // frames and are both finished or both not. The gain fields are replaced, not merged, as this
    // meter had no trace to fill them.
    for (std::size_t i = 0; i < windows_.size() && i < gainPart.windows_.size(); ++i) {
        windows_[i].gainLow = gainPart.windows_[i].gainLow;
        windows_[i].gainHigh = gainPart.windows_[i].gainHigh;
    }
    current_.gainLow = gainPart.current_.gainLow;
    current_.gainHigh = gainPart.current_.gainHigh;
    gainLow_ = gainPart.gainLow_;
    gainHigh_ = gainPart.gainHigh_;
    // The trace comes back too, because gainRange() gives no result without it.
    gain_ = std::move(gainPart.gain_);
}

void LevelMeter::finish() {
    // With no frames pending nothing is added, so a second call has no effect.
    if (current_.frames > 0) {
        closeWindow();
    }
}

double LevelMeter::peak(double finitePeak, const NonFiniteCount& n) {
    // Infinity outranks NaN when a signal held both; the finite peak is given only when it held
    // neither.
    if (n.infinite > 0) {
        return std::numeric_limits<double>::infinity();
    }
    return n.nan > 0 ? std::numeric_limits<double>::quiet_NaN() : finitePeak;
}

double LevelMeter::inputRms() const {
    // The mean is over all channels' samples: two stereo frames with squares adding up to 1.0 give
    // sqrt(1 / 4) = 0.5. With no frames the result is 0 instead of 0 / 0.
    const double samples = static_cast<double>(frames_) * channels_;
    return frames_ ? std::sqrt(inputSquares_ / samples) : 0.0;
}

double LevelMeter::outputRms() const {
    const double samples = static_cast<double>(frames_) * channels_;
    return frames_ ? std::sqrt(outputSquares_ / samples) : 0.0;
}

std::optional<std::pair<double, double>> LevelMeter::gainRange() const {
    // A low above the high means that no closed window has brought in a gain yet.
    if (!gain_ || gainLow_ > gainHigh_) {
        return std::nullopt;
    }
    return std::make_pair(gainLow_, gainHigh_);
}

} // namespace tovrane::tools
