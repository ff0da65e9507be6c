// The effect as a host runs it through hosting/vst3_plugin: the loader's errors, automation on a
// timeline that the host cuts into blocks, the orders hosts activate in and what reactivation
// resets, and the state moving between instances, controllers and streams.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chains.h"
#include "clip.h"
#include "envelope.h"
#include "host_error.h"
#include "vst3_plugin.h"
#include "vst3_rig.h"
#include "vst_test_plugin.h"

using namespace tovrane;
using namespace tovrane::vst3test;
using hosting::Vst3Plugin;
using hosting::Vst3PluginOptions;
using vsttest::mixedStereo;
using vsttest::sameBits;
using vsttest::Stereo;

namespace {

constexpr unsigned kSeed = 4242;

std::unique_ptr<Vst3Plugin> makePlugin(bool hostContext = true) {
    std::srand(kSeed);
    Vst3PluginOptions options;
    options.hostContext = hostContext;
    return std::make_unique<Vst3Plugin>(module().loaded(), options);
}

TEST(Vst3Host, TheLoaderFindsTheModuleInTheBundleAndNamesWhatFails) {
    ASSERT_NE(module().factory(), nullptr) << module().error();
    EXPECT_EQ(hosting::vst3ModulePath(TOVRANE_VST3_BUNDLE_PATH), std::string(TOVRANE_VST3_PATH));
    EXPECT_EQ(hosting::vst3ModulePath(std::string(TOVRANE_VST3_BUNDLE_PATH) + "/"),
              std::string(TOVRANE_VST3_PATH));
    Vst3Plugin fromBundle(TOVRANE_VST3_BUNDLE_PATH);
    EXPECT_FALSE(fromBundle.controllerIsComponent());
    // Comp, Speed, Dry/Wet, Bypass, Gain reduction, Program.
    EXPECT_EQ(fromBundle.parameters().size(), 6u);

    const struct {
        std::string path;
        const char* message;
    } failures[] = {
        {std::string(TOVRANE_VST3_BUNDLE_PATH) + ".missing", "cannot load VST3 module"},
#if defined(_WIN32)
        {TOVRANE32_PATH, "exports no GetPluginFactory"},
#else
        // A VST 2.4 module: no VST3 entry.
        {TOVRANE32_PATH, "exports no ModuleEntry"},
#endif
    };
    for (const auto& f : failures) {
        try {
            hosting::Vst3Module loaded(f.path);
            ADD_FAILURE() << f.path << " loaded";
        } catch (const hosting::HostError& e) {
            EXPECT_NE(std::string(e.what()).find(f.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(f.path), std::string::npos) << e.what();
        }
    }
}

// Whatever value a host asks a text for, every parameter gives a terminated text (the UBSan build
// also shows any undefined conversion on the way).
TEST(Vst3Host, EveryParameterHasATextForAnyValue) {
    Vst3Plugin plugin(module().loaded());
    const double odd[] = {std::nan(""), -1.0, 2.0, 0.0, 1.0, 1e300, -1e300, 5e-324};
    for (const vst3::ParameterInfo& p : plugin.parameters()) {
        for (double v : odd) {
            String128 text;
            std::fill(std::begin(text), std::end(text), u'x');
            if (plugin.controller()->getParamStringByValue(p.id, v, text) == kResultOk) {
                EXPECT_NE(std::find(std::begin(text), std::end(text), u'\0'), std::end(text))
                    << p.id << " " << v;
            }
        }
    }
}

template <typename Sample> class Vst3HostAudio : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Vst3HostAudio, SampleTypes);

// A change at a frame of the whole render; the host puts it into the block holding that frame.
struct TimedChange {
    std::size_t frame;
    ParamID id;
    float value;
};

// The host cuts the render into blocks of the given sizes (cycled) and hands each block the
// changes that fall in it, at their offsets; the result is the chain with each value changed at
// its frame, whatever the cut, in place or not, with or without a host context.
TYPED_TEST(Vst3HostAudio, AutomationAtAnyFrameEqualsTheChainsWhereverTheBlocksEnd) {
    constexpr double kRate = 48000.0;
    constexpr std::size_t kFrames = 20000;
    const TimedChange timeline[] = {
        {0, kParamComp, 0.9f},       {31, kParamDryWet, 0.75f}, {32, kParamSpeed, 0.2f},
        {33, kParamComp, 0.85f},     {700, kParamComp, 0.3f},   {8191, kParamDryWet, 1.0f},
        {8192, kParamSpeed, 0.8f},   {8192, kParamComp, 1.0f},  {12001, kParamSpeed, 0.05f},
        {19999, kParamDryWet, 0.4f},
    };
    const Stereo<TypeParam> in = mixedStereo<TypeParam>(kFrames, 23);

    vsttest::ReferenceChain reference(kSeed);
    Stereo<TypeParam> expected(kFrames);
    CompressorParams params;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= std::size(timeline); ++k) {
        const std::size_t to = k < std::size(timeline) ? timeline[k].frame : kFrames;
        reference.process(params, kRate, in.left.data() + from, in.right.data() + from,
                          expected.left.data() + from, expected.right.data() + from, to - from);
        if (k < std::size(timeline)) {
            (timeline[k].id == kParamComp    ? params.comp
             : timeline[k].id == kParamSpeed ? params.speed
                                             : params.dryWet) = timeline[k].value;
        }
        from = to;
    }

    const std::vector<std::size_t> cuts[] = {{1}, {32}, {7, 300, 1, 4096, 13, 0, 31}, {8192}};
    for (std::size_t c = 0; c < std::size(cuts); ++c) {
        for (bool inPlace : {false, true}) {
            const bool context = (c + inPlace) % 2 == 0;
            auto plugin = makePlugin(context);
            plugin->setup(hosting::vst3SampleSize<TypeParam>(), kRate, 8192);
            plugin->start();
            Stereo<TypeParam> source = in;
            Stereo<TypeParam> out = inPlace ? in : Stereo<TypeParam>(kFrames);
            Stereo<TypeParam>& read = inPlace ? out : source;
            std::size_t next = 0;
            for (std::size_t at = 0, k = 0; at < kFrames; ++k) {
                const std::size_t n = std::min(cuts[c][k % cuts[c].size()], kFrames - at);
                for (; next < std::size(timeline) && timeline[next].frame < at + n; ++next) {
                    plugin->addChange(timeline[next].id,
                                      static_cast<int32>(timeline[next].frame - at),
                                      timeline[next].value);
                }
                TypeParam* inputs[2] = {read.left.data() + at, read.right.data() + at};
                TypeParam* outputs[2] = {out.left.data() + at, out.right.data() + at};
                ASSERT_EQ(plugin->process(inputs, outputs, static_cast<int32>(n)), kResultOk);
                at += n;
            }
            EXPECT_TRUE(sameBits(expected, out))
                << "cut " << c << (inPlace ? " in place" : " separate")
                << (context ? " with" : " without") << " a host context";
        }
    }
}

// Whatever order a host activates in, the output is the chain's. setActive(true) after
// setActive(false) starts the envelope and the output stage's hold over and keeps the noise's
// sequence, as the LV2 plug-in's activate does.
TEST(Vst3Host, ActivationInAnyOrderAndWhatReactivationResets) {
    constexpr double kRate = 44100.0;
    constexpr std::size_t kFrames = 3000;
    const Stereo<float> in = mixedStereo<float>(2 * kFrames, 31);
    const CompressorParams params{0.8f, 0.4f, 0.9f};
    const BlockCoefficients coefficients = computeBlockCoefficients(params, kRate);
    LinkedCoreState state;
    std::srand(kSeed);
    resetLinkedCore(state);
    Stereo<float> expected(2 * kFrames);
    for (std::size_t i = 0; i < 2 * kFrames; ++i) {
        if (i == kFrames) {
            resetEnvelope(state.envelope);
            resetClip(state.clipLeft);
            resetClip(state.clipRight);
        }
        const StereoFrame<float> f =
            processLinkedFrame32(state, coefficients, in.left[i], in.right[i]);
        expected.left[i] = f.left;
        expected.right[i] = f.right;
    }

    enum Step { Active, Inactive, Processing, Stopped, Setup };
    const struct {
        const char* what;
        std::vector<Step> first;
        std::vector<Step> again;
    } orders[] = {
        {"host order", {Setup, Active, Processing}, {Stopped, Inactive, Active, Processing}},
        {"processing first", {Setup, Processing, Active}, {Inactive, Processing, Active}},
        {"set up while active", {Active, Setup}, {Inactive, Setup, Active}},
        {"never processing", {Setup, Active, Active}, {Inactive, Inactive, Active}},
    };
    for (const auto& order : orders) {
        auto plugin = makePlugin();
        plugin->addChange(kParamComp, 0, params.comp);
        plugin->addChange(kParamSpeed, 0, params.speed);
        plugin->addChange(kParamDryWet, 0, params.dryWet);
        const auto apply = [&](const std::vector<Step>& steps) {
            for (Step s : steps) {
                if (s == Setup) {
                    plugin->setup(kSample32, kRate, 1024);
                } else if (s == Active || s == Inactive) {
                    EXPECT_EQ(plugin->component().setActive(s == Active), kResultOk);
                } else {
                    EXPECT_EQ(plugin->processor().setProcessing(s == Processing), kResultOk);
                }
            }
        };
        Stereo<float> out(2 * kFrames);
        for (std::size_t half = 0; half < 2; ++half) {
            apply(half == 0 ? order.first : order.again);
            for (std::size_t at = half * kFrames; at < (half + 1) * kFrames; at += 1000) {
                float* inputs[2] = {const_cast<float*>(in.left.data()) + at,
                                    const_cast<float*>(in.right.data()) + at};
                float* outputs[2] = {out.left.data() + at, out.right.data() + at};
                ASSERT_EQ(plugin->process(inputs, outputs, 1000), kResultOk) << order.what;
            }
        }
        EXPECT_TRUE(sameBits(expected, out)) << order.what;
        plugin->component().setActive(0);
    }
}

std::vector<float> shown(IEditController& controller) {
    return {static_cast<float>(controller.getParamNormalized(0)),
            static_cast<float>(controller.getParamNormalized(1)),
            static_cast<float>(controller.getParamNormalized(2))};
}

// A project's values: edited on one instance, saved, restored on another (the processor and its
// controller), from streams that hand out a few bytes per read; the controller's own state holds
// them too, for hosts that restore it last.
TEST(Vst3Host, StateMovesBetweenInstancesControllersAndStreams) {
    const std::vector<float> values = {0.81f, 0.07f, 0.66f};
    auto first = makePlugin();
    first->setup(kSample32, 44100.0, 64);
    first->start();
    for (ParamID k = 0; k < 3; ++k) {
        first->setParameter(k, values[k]);
    }
    ProcessData noFrames{};
    noFrames.inputParameterChanges = &first->inputChanges();
    ASSERT_EQ(first->processor().process(noFrames), kResultOk);
    first->inputChanges().clear();
    const std::vector<unsigned char> saved = first->saveState();
    ASSERT_EQ(saved.size(), 12u);

    hosting::Vst3MemoryStream controllerState;
    ASSERT_EQ(first->controller()->getState(&controllerState), kResultOk);
    EXPECT_EQ(controllerState.bytes(), saved);

    for (std::size_t chunk : {0, 1, 5}) {
        auto second = makePlugin();
        hosting::Vst3MemoryStream stream(saved, chunk);
        ASSERT_EQ(second->component().setState(&stream), kResultOk) << chunk;
        EXPECT_EQ(second->saveState(), saved) << chunk;
        hosting::Vst3MemoryStream again(controllerState.bytes(), chunk);
        ASSERT_EQ(second->controller()->setState(&again), kResultOk) << chunk;
        EXPECT_EQ(shown(*second->controller()), values) << chunk;
    }

    // Restored as a host reopens a project, the second instance sounds as the first.
    auto second = makePlugin();
    ASSERT_EQ(second->loadState(saved), kResultOk);
    EXPECT_EQ(shown(*second->controller()), values);
    const Stereo<float> in = mixedStereo<float>(64, 5);
    Stereo<float> a(64), b(64);
    float* inputs[2] = {const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data())};
    second->setup(kSample32, 44100.0, 64);
    second->start();
    first->component().setActive(0);
    first->component().setActive(1);
    float* outA[2] = {a.left.data(), a.right.data()};
    float* outB[2] = {b.left.data(), b.right.data()};
    // Both instances were seeded alike, and the first has drawn nothing since.
    ASSERT_EQ(first->process(inputs, outA, 64), kResultOk);
    ASSERT_EQ(second->process(inputs, outB, 64), kResultOk);
    EXPECT_TRUE(sameBits(a, b));
}

} // namespace
