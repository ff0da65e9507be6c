/*
 * Checks the numbers behind the summary and the plot: levels, counts of non-finite samples,
 * windows of extremes, and the gain of the wet path. A LevelMeter takes matching input and output
 * blocks through add, then finish closes it, and only after that do the tests read peaks, RMS
 * values and windows. WetGainTrace is stepped one frame at a time instead and reports through two
 * reference arguments. Expected levels are in decibels, converted by toDbfs.
 */
#include "level_meter.h"

#include <cmath>

#include <gtest/gtest.h>

namespace tovrane::tools {
namespace {

TEST(LevelMeter, PeakAndRmsOfKnownSignals) {
    // On a constant signal peak and RMS are the same, so one dB figure serves both: 20 *
    // log10(0.5) = -6.0206 and 20 * log10(0.25) = -12.0412.
    const struct {
        const char* what;
        float in, out; // constant levels on every sample
        double inDb, outDb;
    } cases[] = {
        {"halved", 0.5f, 0.25f, -6.0206, -12.0412},
        {"louder out (make-up gain)", 0.1f, 0.2f, -20.0, -13.9794},
        {"silent output", 0.5f, 0.0f, -6.0206, -INFINITY},
    };
    for (const auto& c : cases) {
        LevelMeter meter(1000, 2);
        // Samples are interleaved: 150 frames of 2 channels make 300 floats, and index 7 is
        // channel 1 of frame 3.
        std::vector<float> in(2 * 150, c.in), out(2 * 150, c.out);
        in[7] = -c.in; // the sign does not matter
        meter.add(in.data(), out.data(), 100);
        // The first call took 100 frames, which is 200 floats, so the second starts at + 200.
        // Splitting the signal shows that the levels carry over from call to call.
        meter.add(in.data() + 200, out.data() + 200, 50);
        meter.finish();
        EXPECT_EQ(meter.frames(), 150u) << c.what;
        EXPECT_NEAR(toDbfs(meter.inputPeak()), c.inDb, 1e-3) << c.what;
        EXPECT_NEAR(toDbfs(meter.inputRms()), c.inDb, 1e-3) << c.what;
        // Infinity needs an exact comparison, because EXPECT_NEAR would subtract two infinities,
        // get NaN and fail.
        if (std::isinf(c.outDb)) {
            EXPECT_EQ(toDbfs(meter.outputRms()), -INFINITY) << c.what;
        } else {
            EXPECT_NEAR(toDbfs(meter.outputPeak()), c.outDb, 1e-3) << c.what;
            EXPECT_NEAR(toDbfs(meter.outputRms()), c.outDb, 1e-3) << c.what;
        }
    }
}

TEST(LevelMeter, SamplesThatAreNotFiniteAreCountedAndShow) {
    const float nan = NAN, inf = INFINITY;
    // The third row fixes the priority: with both an infinity and a NaN in the signal, the peak is
    // infinite, not NaN.
    const struct {
        const char* what;
        std::vector<float> in;
        std::uint64_t nans, infinities;
        bool peakNan, peakInf;
    } cases[] = {
        {"NaN", {0.5f, nan, 0.25f, nan}, 2, 0, true, false},
        {"+inf", {0.5f, inf, 0.25f, 0.0f}, 0, 1, false, true},
        {"-inf and NaN", {-inf, nan, 0.25f, 0.0f}, 1, 1, false, true},
        {"finite", {0.5f, -0.5f, 0.25f, 0.0f}, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        LevelMeter meter(1000, 1);
        // The same buffer serves as input and output, so the output marks summed below must equal
        // the input counts, such as 1 + 1 for "-inf and NaN".
        meter.add(c.in.data(), c.in.data(), c.in.size());
        meter.finish();
        EXPECT_EQ(meter.inputNonFinite().nan, c.nans) << c.what;
        EXPECT_EQ(meter.inputNonFinite().infinite, c.infinities) << c.what;
        EXPECT_EQ(std::isnan(meter.inputPeak()), c.peakNan) << c.what;
        EXPECT_EQ(std::isinf(meter.inputPeak()), c.peakInf) << c.what;
        std::uint64_t marked = 0;
        for (const LevelWindow& w : meter.windows()) {
            marked += w.outputNonFinite;
        }
        EXPECT_EQ(marked, c.nans + c.infinities) << c.what << ": the plot's marks";
    }
}

TEST(LevelMeter, WindowsStayBoundedAndKeepEveryExtreme) {
    LevelMeter meter(48000, 1);
    // Not a multiple of 4096: 244 full blocks cover 999424 frames and the last one holds 579, so a
    // partly filled end is tested too.
    const std::size_t frames = 1000003;
    std::vector<float> in(frames, 0.1f), out(frames, 0.1f);
    in[777777] = -0.9f;
    // The very last frame carries the output's extreme, so it is lost if finish drops an
    // incomplete window.
    out[frames - 1] = 0.7f;
    for (std::size_t from = 0; from < frames; from += 4096) {
        const std::size_t n = std::min<std::size_t>(4096, frames - from);
        meter.add(in.data() + from, out.data() + from, n);
    }
    meter.finish();
    const auto& w = meter.windows();
    ASSERT_LE(w.size(), LevelMeter::kMaxWindows);
    std::uint64_t covered = 0;
    // Both start on the far side of the test samples, so the first window replaces them.
    float lowest = 1.0f, highest = -1.0f;
    for (const LevelWindow& x : w) {
        covered += x.frames;
        lowest = std::min(lowest, x.inputMin);
        highest = std::max(highest, x.outputMax);
    }
    // An exact sum shows that merging windows to stay within the bound neither loses a frame nor
    // counts one twice.
    EXPECT_EQ(covered, frames);
    EXPECT_EQ(lowest, -0.9f);
    EXPECT_EQ(highest, 0.7f);
    // Integer division finds the window of a frame, which holds only while all earlier windows
    // have windowFrames() frames.
    EXPECT_EQ(w[777777 / meter.windowFrames()].inputMin, -0.9f) << "in its own window";
}

// The gain the wet path applies, from the core: make-up alone on silence, closed by a loud
// input at full Comp, and one gain for all channels when the envelope is linked.
TEST(WetGainTrace, FollowsTheCoresEnvelopeAndLink) {
    const struct {
        const char* what;
        float comp;
        EnvelopeLink link;
        float left, right;
        double lowDb, highDb; // of the factor over the last frames
    } cases[] = {
        {"silence: make-up only", 1.0f, EnvelopeLink::Linked, 0.0f, 0.0f, 18.13, 18.13},
        {"no comp: unity", 0.0f, EnvelopeLink::PerChannel, 0.8f, 0.0f, 0.0, 0.0},
        {"loud, linked: both closed", 1.0f, EnvelopeLink::Linked, 0.8f, 0.0f, -INFINITY, -INFINITY},
        {"loud, per channel: one closed", 1.0f, EnvelopeLink::PerChannel, 0.8f, 0.0f, -INFINITY,
         18.13},
    };
    for (const auto& c : cases) {
        EffectSettings settings;
        settings[kParamComp] = c.comp;
        WetGainTrace trace(settings, 48000.0, 2, c.link);
        const float frame[2] = {c.left, c.right};
        double low = 0.0, high = 0.0;
        // One second at 48 kHz lets the envelope settle; low and high then hold what the last step
        // left in them.
        for (int i = 0; i < 48000; ++i) {
            trace.step(frame, low, high);
        }
        for (const auto& [got, expected] : {std::pair{low, c.lowDb}, std::pair{high, c.highDb}}) {
            // A closed gain is a factor of exactly 0, so it is compared as a factor. The open one,
            // 18.13 dB, is a factor of about 8.06.
            if (std::isinf(expected)) {
                EXPECT_EQ(got, 0.0) << c.what;
            } else {
                EXPECT_NEAR(toDbfs(got), expected, 0.01) << c.what;
            }
        }
    }
}

} // namespace
} // namespace tovrane::tools
