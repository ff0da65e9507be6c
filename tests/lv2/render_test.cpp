// Both plug-ins through lilv, bit for bit against the core's per-sample chains: block sizes from
// one frame up, uneven splits, buffers in place and moved between calls, control values changed,
// out of range and NaN, activation, unconnected ports.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "rig.h"
#include "test_signals.h"

using lv2test::Rig;
using tovrane::CompressorParams;

namespace {

constexpr unsigned kSeed = 20261225;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

enum class Buffers { Separate, InPlace, MovedEachCall };

struct RenderCase {
    const char* name;
    bool stereo;
    double rate;
    std::vector<std::uint32_t> splits; // call lengths, repeated until the signal ends
    Buffers buffers;
};

std::vector<std::vector<float>> inputSignals(int channels, std::size_t frames) {
    std::vector<std::vector<float>> in;
    for (int c = 0; c < channels; ++c) {
        in.push_back(tovrane::signals::makeMixedSignal(frames, 16 + c));
    }
    return in;
}

// The signal through the plug-in in calls of the case's lengths, its buffers laid out as the case
// says, against the reference over the same calls; parameters change every few calls.
void expectSameBits(const RenderCase& rc, std::size_t frames) {
    Rig rig(rc.stereo, rc.rate, kSeed);
    const int channels = rig.channels();
    const auto in = inputSignals(channels, frames);
    std::vector<std::vector<float>> expected(channels, std::vector<float>(frames));
    std::vector<std::vector<float>> got(channels, std::vector<float>(frames));
    // Room for the buffers to move about between calls.
    const std::size_t maxCall = *std::max_element(rc.splits.begin(), rc.splits.end());
    std::vector<std::vector<float>> hostIn(channels, std::vector<float>(maxCall + 64));
    std::vector<std::vector<float>> hostOut(channels, std::vector<float>(maxCall + 64));
    const CompressorParams settings[3] = {
        {0.5f, 0.5f, 0.5f}, {0.9f, 0.2f, 1.0f}, {0.1f, 1.0f, 0.3f}};

    std::size_t at = 0;
    for (std::size_t call = 0; at < frames; ++call) {
        const std::uint32_t n = static_cast<std::uint32_t>(
            std::min<std::size_t>(rc.splits[call % rc.splits.size()], frames - at));
        const CompressorParams& p = settings[(call / 5) % 3];
        rig.setControls(p.comp, p.speed, p.dryWet);
        const std::size_t offset = rc.buffers == Buffers::MovedEachCall ? call * 7 % 61 : 0;
        const float* inPtr[2];
        float* outPtr[2];
        for (int c = 0; c < channels; ++c) {
            float* hin = hostIn[c].data() + offset;
            std::memcpy(hin, in[c].data() + at, n * sizeof(float));
            inPtr[c] = hin;
            outPtr[c] = rc.buffers == Buffers::InPlace ? hin : hostOut[c].data() + offset;
        }
        rig.connectAudio(inPtr, outPtr);
        rig.run(n);
        const float* refIn[2];
        float* refOut[2];
        for (int c = 0; c < channels; ++c) {
            std::memcpy(got[c].data() + at, outPtr[c], n * sizeof(float));
            refIn[c] = in[c].data() + at;
            refOut[c] = expected[c].data() + at;
        }
        rig.runReference(p, refIn, refOut, n);
        at += n;
    }
    for (int c = 0; c < channels; ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(bitsOf(got[c][i]), bitsOf(expected[c][i]))
                << rc.name << ", channel " << c << ", frame " << i;
        }
    }
    EXPECT_EQ(rig.latency(), 1.0f);
}

class RenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, GivesTheBitsOfThePerSampleChain) {
    expectSameBits(GetParam(), 12000);
}

const std::vector<std::uint32_t> kUneven = {1, 7, 64, 3, 0, 513, 31, 2, 200, 0, 1000, 17};

INSTANTIATE_TEST_SUITE_P(
    Lv2, RenderTest,
    ::testing::Values(
        RenderCase{"stereo_frame_by_frame", true, 48000, {1}, Buffers::Separate},
        RenderCase{"stereo_uneven_separate", true, 44100, kUneven, Buffers::Separate},
        RenderCase{"stereo_uneven_in_place", true, 48000, kUneven, Buffers::InPlace},
        RenderCase{"stereo_uneven_moved", true, 96000, kUneven, Buffers::MovedEachCall},
        RenderCase{"stereo_large", true, 48000, {8192}, Buffers::Separate},
        RenderCase{"mono_frame_by_frame", false, 48000, {1}, Buffers::Separate},
        RenderCase{"mono_uneven_separate", false, 44100, kUneven, Buffers::Separate},
        RenderCase{"mono_uneven_in_place", false, 48000, kUneven, Buffers::InPlace},
        RenderCase{"mono_uneven_moved", false, 22050, kUneven, Buffers::MovedEachCall},
        RenderCase{"mono_large", false, 48000, {8192}, Buffers::InPlace}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs `frames` of a signal through the plug-in with the controls as sent and through the
// reference with the values the plug-in should have taken; compares every bit.
void expectCall(Rig& rig, const CompressorParams& sent, const CompressorParams& taken,
                std::uint64_t seed, std::uint32_t frames, const std::string& what) {
    const int channels = rig.channels();
    std::vector<std::vector<float>> in, out, ref;
    const float* inPtr[2];
    float* outPtr[2];
    float* refPtr[2];
    for (int c = 0; c < channels; ++c) {
        in.push_back(tovrane::signals::makeMixedSignal(frames, seed + c));
        out.emplace_back(frames);
        ref.emplace_back(frames);
    }
    for (int c = 0; c < channels; ++c) {
        inPtr[c] = in[c].data();
        outPtr[c] = out[c].data();
        refPtr[c] = ref[c].data();
    }
    rig.setControls(sent.comp, sent.speed, sent.dryWet);
    rig.connectAudio(inPtr, outPtr);
    rig.run(frames);
    rig.runReference(taken, inPtr, refPtr, frames);
    for (int c = 0; c < channels; ++c) {
        for (std::uint32_t i = 0; i < frames; ++i) {
            ASSERT_EQ(bitsOf(out[c][i]), bitsOf(ref[c][i])) << what << ", frame " << i;
        }
    }
}

CompressorParams with(CompressorParams params, int index, float value) {
    (index == tovrane::kParamComp    ? params.comp
     : index == tovrane::kParamSpeed ? params.speed
                                     : params.dryWet) = value;
    return params;
}

// A value out of range is clamped into it; a NaN keeps the value of the previous run, so that
// the next good value brings the sound back.
TEST(ControlValues, OutOfRangeClampedAndNaNKeepsThePreviousValue) {
    struct Case {
        float sent;
        float taken;
    };
    const Case cases[] = {{-0.5f, 0.0f}, {1.5f, 1.0f},   {kInf, 1.0f},  {-kInf, 0.0f},
                          {kNaN, 0.25f}, {-0.0f, -0.0f}, {0.25f, 0.25f}};
    for (const bool stereo : {true, false}) {
        for (int k = 0; k < tovrane::kParamCount; ++k) {
            Rig rig(stereo, 48000, kSeed);
            const CompressorParams before = with({0.5f, 0.5f, 0.5f}, k, 0.25f);
            expectCall(rig, before, before, 1, 300, "first");
            for (const Case& c : cases) {
                expectCall(rig, with(before, k, c.sent), with(before, k, c.taken), 2, 300,
                           std::string(stereo ? "stereo" : "mono") + " parameter " +
                               std::to_string(k) + " sent " + std::to_string(c.sent));
                // Back to the known value, so that each case starts from it.
                expectCall(rig, before, before, 3, 100, "after");
            }
        }
    }
}

// Activation resets the envelope and the output stage; the noise generators run on.
TEST(Activation, ResetsEnvelopeAndOutputStageAndKeepsTheNoiseRunning) {
    for (const bool stereo : {true, false}) {
        Rig rig(stereo, 44100, kSeed);
        const CompressorParams p{0.8f, 0.4f, 0.9f};
        expectCall(rig, p, p, 5, 700, "before");
        rig.reactivate();
        expectCall(rig, p, p, 6, 700, "after reactivation");
        rig.reactivate();
        rig.reactivate();
        expectCall(rig, p, p, 7, 50, "after two more");
    }
}

// A host that has not connected every port yet: no crash, connected outputs silent, the state
// as it was; a run of 0 frames changes nothing either.
TEST(Ports, UnconnectedPortsAndEmptyRunsLeaveTheStateAlone) {
    for (const bool stereo : {true, false}) {
        const int channels = stereo ? 2 : 1;
        for (int missing = 0; missing < 2 * channels; ++missing) {
            Rig rig(stereo, 48000, kSeed);
            const CompressorParams p{0.7f, 0.3f, 1.0f};
            expectCall(rig, p, p, 8, 256, "before");
            std::vector<float> in(64, 0.5f), out0(64, 7.0f), out1(64, 7.0f);
            const float* inPtr[2] = {in.data(), in.data()};
            float* outPtr[2] = {out0.data(), out1.data()};
            rig.connectAudio(inPtr, outPtr);
            const std::uint32_t port = rig.plugin().portIndex(
                missing < channels ? (stereo ? (missing == 0 ? "in_l" : "in_r") : "in")
                                   : (stereo ? (missing == 2 ? "out_l" : "out_r") : "out"));
            rig.instance().connect(port, static_cast<void*>(nullptr));
            for (int k = 0; k < tovrane::kParamCount; ++k) {
                rig.instance().connect(static_cast<std::uint32_t>(k), static_cast<void*>(nullptr));
            }
            rig.run(64);
            rig.run(0);
            for (int c = 0; c < channels; ++c) {
                const std::vector<float>& out = c == 0 ? out0 : out1;
                const bool disconnected = missing == channels + c;
                for (float y : out) {
                    ASSERT_EQ(y, disconnected ? 7.0f : 0.0f) << "port " << port;
                }
            }
            // The control ports are still unconnected: what the host writes there is not seen.
            expectCall(rig, CompressorParams{0.1f, 0.9f, 0.2f}, p, 9, 256, "after");
        }
    }
}

} // namespace
