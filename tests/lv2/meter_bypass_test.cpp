// The gain-reduction meter port against the command's gain trace, and the bypass switch
// (lv2:enabled) through the binary: the compressor's bits or the input one frame late outside a
// fade, every step within the fade's bound while a host automates the port every run.

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "bypass_switch.h"
#include "gain_meter.h"
#include "rig.h"
#include "wet_gain_trace.h"

using lv2test::Rig;
using tovrane::CompressorParams;

namespace {

constexpr unsigned kSeed = 20270101;
const double kPi = 3.14159265358979323846;

// Sines whose level sweeps from quiet to full scale and back, so that the gain goes from barely
// reduced to closed. No sample is small enough for the input guard, whose noise the trace leaves
// out.
std::vector<std::vector<float>> sweptSines(int channels, std::size_t frames) {
    std::vector<std::vector<float>> s(channels, std::vector<float>(frames));
    for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
            const double level = 0.02 + 0.88 * std::sin(kPi * i / frames);
            double x = level * std::sin(2.0 * kPi * (220.0 + 110.0 * c) * i / 48000.0);
            if (std::fabs(x) < 1e-6) {
                x = 1e-6;
            }
            s[c][i] = static_cast<float>(x);
        }
    }
    return s;
}

// Each run's meter reading is the lowest factor the trace follows over the run's frames, without
// its make-up, in the meter's dB; the mono plug-in's is its own channel's.
TEST(MeterPort, ReadsTheGainTraceOfEachRunAtEveryBlockSize) {
    const std::size_t frames = 48000;
    const CompressorParams params{0.25f, 0.6f, 0.7f};
    for (bool stereo : {true, false}) {
        for (std::uint32_t block : {1u, 32u, 64u, 100u, 512u, 4096u}) {
            SCOPED_TRACE(::testing::Message()
                         << (stereo ? "stereo" : "mono") << ", block " << block);
            Rig rig(stereo, 48000.0, kSeed);
            rig.setControls(params.comp, params.speed, params.dryWet);
            const int channels = rig.channels();
            tovrane::tools::EffectSettings settings;
            settings[tovrane::kParamComp] = params.comp;
            settings[tovrane::kParamSpeed] = params.speed;
            settings[tovrane::kParamDryWet] = params.dryWet;
            tovrane::tools::WetGainTrace trace(settings, 48000.0, channels,
                                               tovrane::tools::EnvelopeLink::Linked);
            const auto in = sweptSines(channels, frames);
            std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
            float deepest = 0.0f, shallowest = tovrane::kGainMeterFloorDb;
            for (std::size_t at = 0; at < frames; at += block) {
                const std::uint32_t n =
                    static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - at));
                const float* inPtr[2] = {in[0].data() + at, in[channels - 1].data() + at};
                float* outPtr[2] = {out[0].data() + at, out[channels - 1].data() + at};
                rig.connectAudio(inPtr, outPtr);
                rig.run(n);
                double lowest = trace.makeUp();
                for (std::size_t i = at; i < at + n; ++i) {
                    const float frame[2] = {in[0][i], in[channels - 1][i]};
                    double low = 0.0, high = 0.0;
                    trace.step(frame, low, high);
                    lowest = std::min(lowest, low);
                }
                const float expected = tovrane::gainReductionDb(lowest / trace.makeUp());
                ASSERT_NEAR(rig.meter(), expected, 1e-4) << "run at frame " << at;
                deepest = std::min(deepest, rig.meter());
                shallowest = std::max(shallowest, rig.meter());
            }
            EXPECT_EQ(deepest, tovrane::kGainMeterFloorDb) << "the gain closes at the loudest";
            EXPECT_GT(shallowest, deepest + 40.0f) << "the readings span the meter's range";
        }
    }
}

// Both plug-ins on a full-scale sine, the switch off and on again, then flipped every run: the
// always-on render's bits or the input one frame late wherever no fade is under way, every step
// within the fade's bound, the latency reported all along.
TEST(EnabledPort, BypassKeepsTheLatencyAndStepsWithinTheFadeBound) {
    const std::size_t frames = 24000;
    const std::uint32_t block = 96;
    const auto bypassedAt = [](std::size_t run) {
        return (run >= 40 && run < 90) || (run >= 150 && run % 2 == 1);
    };
    for (bool stereo : {true, false}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        const CompressorParams params{1.0f, 0.5f, 1.0f};
        Rig rig(stereo, 48000.0, kSeed);
        Rig always(stereo, 48000.0, kSeed);
        rig.setControls(params.comp, params.speed, params.dryWet);
        always.setControls(params.comp, params.speed, params.dryWet);
        const int channels = rig.channels();
        std::vector<std::vector<float>> in(channels, std::vector<float>(frames));
        for (int c = 0; c < channels; ++c) {
            for (std::size_t i = 0; i < frames; ++i) {
                in[c][i] = static_cast<float>(std::sin(2.0 * kPi * 1000.0 * i / 48000.0 + c));
            }
        }
        auto out = in; // in place, as many hosts run
        std::vector<std::vector<float>> on(channels, std::vector<float>(frames));
        std::vector<double> position(frames); // 0 the compressor, 1 the input delayed
        double p = 0.0;
        for (std::size_t at = 0, run = 0; at < frames; at += block, ++run) {
            const float* inPtr[2] = {out[0].data() + at, out[channels - 1].data() + at};
            float* outPtr[2] = {out[0].data() + at, out[channels - 1].data() + at};
            rig.setEnabled(!bypassedAt(run));
            rig.connectAudio(inPtr, outPtr);
            rig.run(block);
            ASSERT_EQ(rig.latency(), 1.0f);
            const float* alwaysIn[2] = {in[0].data() + at, in[channels - 1].data() + at};
            float* alwaysOut[2] = {on[0].data() + at, on[channels - 1].data() + at};
            always.connectAudio(alwaysIn, alwaysOut);
            always.run(block);
            for (std::size_t i = at; i < at + block; ++i) {
                const double step = 1.0 / tovrane::kBypassFadeFrames;
                p = bypassedAt(run) ? std::min(1.0, p + step) : std::max(0.0, p - step);
                position[i] = p;
            }
        }
        for (int c = 0; c < channels; ++c) {
            double largest = 0.0;
            for (std::size_t i = 1; i < frames; ++i) {
                if (position[i] == 0.0) {
                    ASSERT_EQ(bitsOf(out[c][i]), bitsOf(on[c][i])) << "frame " << i;
                } else if (position[i] == 1.0) {
                    ASSERT_EQ(bitsOf(out[c][i]), bitsOf(in[c][i - 1])) << "frame " << i;
                }
                if (i > 2000) { // once the envelope has settled
                    largest = std::max(largest,
                                       std::fabs(static_cast<double>(out[c][i]) - out[c][i - 1]));
                }
            }
            // A 1 kHz sine at 48 kHz steps by at most 2 sin(pi / 48) = 0.1308 per frame; the
            // compressed signal, closed at full Comp, by less.
            EXPECT_LE(largest, 0.1309 + 2.0 / tovrane::kBypassFadeFrames) << "channel " << c;
        }
    }
}

} // namespace
