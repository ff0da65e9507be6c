// The process callbacks against the core's per-sample chain, bit for bit.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vst_test_plugin.h"

using namespace tovrane;
using namespace tovrane::vsttest;

namespace {

constexpr unsigned kSeed = 1234;
constexpr std::size_t kFrames = 20000;

template <typename Sample> class VstProcess : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(VstProcess, SampleTypes);

void setAll(hosting::VstPlugin& plugin, const CompressorParams& p) {
    plugin.setParameter(0, p.comp);
    plugin.setParameter(1, p.speed);
    plugin.setParameter(2, p.dryWet);
}

TYPED_TEST(VstProcess, MatchesTheCoreChain) {
    const struct {
        CompressorParams params;
        float rate; // 0: the host never sends one, so 44100 applies
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, 0.0f},       {{0.8f, 0.55f, 0.7f}, 48000.0f},
        {{1.0f, 0.0f, 1.0f}, 44100.0f},   {{0.0f, 1.0f, 0.0f}, 96000.0f},
        {{0.9f, 0.13f, 0.95f}, 22050.0f}, {{1.5f, -0.2f, 1.2f}, 192000.0f},
    };
    const Stereo<TypeParam> in = mixedStereo<TypeParam>(kFrames, 11);
    for (const auto& c : cases) {
        auto plugin = loadSeeded(kSeed);
        ReferenceChain reference(kSeed);
        setAll(*plugin, c.params);
        if (c.rate != 0.0f) {
            plugin->setSampleRate(c.rate);
        }
        const double rate = c.rate != 0.0f ? c.rate : 44100.0;
        EXPECT_TRUE(sameBits(reference.render(c.params, rate, in), renderThrough(*plugin, in)))
            << "comp " << c.params.comp << " speed " << c.params.speed << " rate " << c.rate;
    }
}

// Separate, in-place and crossed buffers give the same samples.
TYPED_TEST(VstProcess, BufferLayouts) {
    const Stereo<TypeParam> in = mixedStereo<TypeParam>(kFrames, 21);
    ReferenceChain reference(kSeed);
    const Stereo<TypeParam> expected = reference.render(CompressorParams{}, 44100.0, in);
    for (int layout = 0; layout < 3; ++layout) {
        auto plugin = loadSeeded(kSeed);
        Stereo<TypeParam> a = in;
        Stereo<TypeParam> out(kFrames);
        TypeParam* inputs[2] = {a.left.data(), a.right.data()};
        TypeParam* separate[2] = {out.left.data(), out.right.data()};
        TypeParam* crossed[2] = {a.right.data(), a.left.data()};
        TypeParam** outputs = layout == 0 ? separate : layout == 1 ? inputs : crossed;
        if constexpr (sizeof(TypeParam) == 4) {
            plugin->processReplacing(inputs, outputs, kFrames);
        } else {
            plugin->processDoubleReplacing(inputs, outputs, kFrames);
        }
        Stereo<TypeParam> got = layout == 0 ? out : a;
        if (layout == 2) {
            std::swap(got.left, got.right);
        }
        EXPECT_TRUE(sameBits(expected, got)) << "layout " << layout;
    }
}

// Uneven splits, empty and negative calls, and a switch off and on between blocks all continue
// exactly as one call over the whole signal.
TYPED_TEST(VstProcess, SplitBlocksEqualOneBlock) {
    const Stereo<TypeParam> in = mixedStereo<TypeParam>(kFrames, 31);
    ReferenceChain reference(kSeed);
    const CompressorParams params{0.7f, 0.3f, 0.8f};
    const Stereo<TypeParam> expected = reference.render(params, 48000.0, in);

    auto plugin = loadSeeded(kSeed);
    setAll(*plugin, params);
    plugin->setSampleRate(48000.0f);
    plugin->resume();
    Stereo<TypeParam> out(kFrames);
    out.left.assign(kFrames, TypeParam(7));
    out.right.assign(kFrames, TypeParam(7));
    const std::size_t splits[] = {1, 0, 255, 256, 7, 0, 1024, 3000, 1, 2};
    std::size_t at = 0;
    for (std::size_t i = 0; at < kFrames; ++i) {
        const std::size_t n = std::min(splits[i % 10], kFrames - at);
        if (n == 0) {
            // Empty and negative calls touch no buffer.
            TypeParam* ins[2] = {const_cast<TypeParam*>(in.left.data()) + at,
                                 const_cast<TypeParam*>(in.right.data()) + at};
            TypeParam* outs[2] = {out.left.data() + at, out.right.data() + at};
            for (std::int32_t frames : {0, -16}) {
                if constexpr (sizeof(TypeParam) == 4) {
                    plugin->processReplacing(ins, outs, frames);
                } else {
                    plugin->processDoubleReplacing(ins, outs, frames);
                }
            }
            EXPECT_EQ(out.left[at], TypeParam(7));
            EXPECT_EQ(out.right[at], TypeParam(7));
            plugin->suspend();
            plugin->resume();
        }
        processThrough(*plugin, in, out, at, n);
        at += n;
    }
    EXPECT_TRUE(sameBits(expected, out));
}

// The parameters are read at the start of each call; a change applies from the next call on.
TYPED_TEST(VstProcess, ParameterChangesApplyPerCall) {
    const Stereo<TypeParam> in = mixedStereo<TypeParam>(kFrames, 41);
    ReferenceChain reference(kSeed);
    auto plugin = loadSeeded(kSeed);
    Stereo<TypeParam> expected(kFrames), out(kFrames);
    for (std::size_t at = 0, call = 0; at < kFrames; at += 500, ++call) {
        const float v = static_cast<float>(call % 7) / 6.0f;
        const CompressorParams params{v, 1.0f - v, 0.5f + v / 2.0f};
        setAll(*plugin, params);
        const float rate = call % 2 ? 48000.0f : 44100.0f;
        plugin->setSampleRate(rate);
        reference.process(params, rate, in.left.data() + at, in.right.data() + at,
                          expected.left.data() + at, expected.right.data() + at, 500);
        processThrough(*plugin, in, out, at, 500);
    }
    EXPECT_TRUE(sameBits(expected, out));
}

// One core state behind both callbacks: envelope, clip and noise carry over between them.
TEST(VstProcessMixed, AlternatingPrecisionsContinueTheSignal) {
    const Stereo<float> in32 = mixedStereo<float>(kFrames, 51);
    const Stereo<double> in64 = mixedStereo<double>(kFrames, 51);
    ReferenceChain reference(kSeed);
    auto plugin = loadSeeded(kSeed);
    plugin->setSampleRate(48000.0f);
    Stereo<float> expected32(kFrames), out32(kFrames);
    Stereo<double> expected64(kFrames), out64(kFrames);
    const CompressorParams params{};
    for (std::size_t at = 0, call = 0; at < kFrames; at += 400, ++call) {
        if (call % 3 == 1) {
            reference.process(params, 48000.0, in64.left.data() + at, in64.right.data() + at,
                              expected64.left.data() + at, expected64.right.data() + at, 400);
            processThrough(*plugin, in64, out64, at, 400);
        } else {
            reference.process(params, 48000.0, in32.left.data() + at, in32.right.data() + at,
                              expected32.left.data() + at, expected32.right.data() + at, 400);
            processThrough(*plugin, in32, out32, at, 400);
        }
    }
    EXPECT_TRUE(sameBits(expected32, out32));
    EXPECT_TRUE(sameBits(expected64, out64));
}

double energy(const std::vector<float>& s) {
    double sum = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        sum += static_cast<double>(s[i]) * s[i];
    }
    return sum;
}

// A NaN parameter or sample rate is refused where it enters; the instance keeps compressing
// (at Dry/Wet 1.0 a stalled envelope would leave silence) and matches a chain that never saw it.
TEST(VstProcessMixed, NaNValuesDoNotStallTheEnvelope) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CompressorParams params{0.8f, 0.4f, 1.0f};
    const Stereo<float> in = mixedStereo<float>(kFrames, 61);
    for (int source = 0; source < 4; ++source) {
        ReferenceChain reference(kSeed);
        const Stereo<float> expected = reference.render(params, 48000.0, in);
        auto plugin = loadSeeded(kSeed);
        setAll(*plugin, params);
        plugin->setSampleRate(48000.0f);
        if (source < 3) {
            plugin->setParameter(source, nan);
        } else {
            plugin->setSampleRate(nan);
        }
        const Stereo<float> out = renderThrough(*plugin, in);
        EXPECT_TRUE(sameBits(expected, out)) << "source " << source;
        EXPECT_GT(energy(out.left), 0.01 * energy(in.left)) << "source " << source;
    }
}

// A negative rate (-0.0 too) makes the phase step negative, so the envelope's phase runs away
// below zero and, for -0.0, to minus infinity for good; such rates are refused like a NaN and
// the last rate stays. Zero and positive rates are taken.
TEST(VstProcessMixed, NegativeSampleRatesAreIgnored) {
    const CompressorParams params{0.8f, 0.4f, 1.0f};
    const Stereo<float> in = mixedStereo<float>(kFrames, 71);
    ReferenceChain reference(kSeed);
    const Stereo<float> expected = reference.render(params, 48000.0, in);
    for (const float rate : {-0.0f, -44100.0f, -1e-30f, -std::numeric_limits<float>::infinity()}) {
        auto plugin = loadSeeded(kSeed);
        setAll(*plugin, params);
        plugin->setSampleRate(48000.0f);
        plugin->setSampleRate(rate);
        const Stereo<float> out = renderThrough(*plugin, in);
        EXPECT_TRUE(sameBits(expected, out)) << "rate " << rate;
        EXPECT_GT(energy(out.left), 0.01 * energy(in.left)) << "rate " << rate;
    }
}

} // namespace
