// Call sequences seen from real hosts, replayed: the answers make sense and the audio afterwards
// is the core's.

#include <gtest/gtest.h>

#include "idle_thread.h"
#include "vst_test_plugin.h"

using namespace tovrane;
using namespace tovrane::vsttest;

namespace {

constexpr unsigned kSeed = 77;

std::vector<unsigned char> chunkOf(float a, float b, float c) {
    std::vector<unsigned char> bytes(12);
    const float values[3] = {a, b, c};
    std::memcpy(bytes.data(), values, 12); // the little-endian layout of the x86 targets
    return bytes;
}

// A Wine-bridged host loading a saved project, then rendering at its own rate in 256-frame
// blocks while its interface thread sends editor idle calls.
TEST(VstHostSequence, WineBridgedProjectLoadAndRender) {
    std::srand(kSeed);
    hosting::VstPlugin plugin(pluginPath(), 2300);
    EXPECT_EQ(plugin.dispatch(effOpen), 0);
    EXPECT_EQ(plugin.dispatch(effSetBlockSize, 0, 256), 0);
    EXPECT_EQ(plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f), 0);
    EXPECT_EQ(plugin.dispatch(effMainsChanged, 0, 1), 0);
    EXPECT_EQ(plugin.effectName(), "Tovrane");
    EXPECT_EQ(plugin.vendorVersion(), 1000);
    EXPECT_EQ(plugin.vendorString(), "veldhaven");
    EXPECT_EQ(plugin.productString(), "veldhaven Tovrane");

    EXPECT_EQ(plugin.dispatch(effSetProgram, 0, -1), 0);
    EXPECT_EQ(plugin.programName(), "Default");
    EXPECT_EQ(plugin.dispatch(effGetProgram), 0);
    const std::vector<unsigned char> project = chunkOf(0.75f, 0.2f, 0.9f);
    EXPECT_EQ(plugin.restoreChunk(project, false), 0);
    const char* names[] = {"Comp", "Speed", "Dry/Wet"};
    const float values[] = {0.75f, 0.2f, 0.9f};
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plugin.parameterName(i), names[i]);
        EXPECT_EQ(plugin.getParameter(i), values[i]);
    }

    plugin.suspend();
    plugin.setSampleRate(48000.0f);
    plugin.resume();
    const Stereo<float> in = mixedStereo<float>(256 * 120, 5);
    Stereo<float> out(in.frames());
    {
        IdleThread idle([&plugin] { plugin.dispatch(effEditIdle); }, 2);
        for (std::size_t at = 0; at < in.frames(); at += 256) {
            processThrough(plugin, in, out, at, 256);
        }
    }
    ReferenceChain reference(kSeed);
    EXPECT_TRUE(sameBits(reference.render({0.75f, 0.2f, 0.9f}, 48000.0, in), out));

    EXPECT_EQ(plugin.saveChunk(false), project);
    plugin.suspend();
    EXPECT_EQ(plugin.close(), 1);
    EXPECT_EQ(plugin.hostCalls(), std::vector<std::int32_t>{audioMasterVersion});
}

// A native Linux host probing capabilities and parameters, then processing 1024-frame blocks.
TEST(VstHostSequence, NativeHostProbeAndProcess) {
    std::srand(kSeed);
    hosting::VstPlugin plugin(pluginPath());
    EXPECT_EQ(plugin.dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(plugin.dispatch(effGetPlugCategory), 1);
    for (const char* capability :
         {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstMidiEvents", "sendVstEvents",
          "sendVstMidiEvent", "sendVstMidiEvents", "bypass"}) {
        EXPECT_EQ(plugin.canDo(capability), -1) << capability;
    }
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plugin.dispatch(effCanBeAutomated, i), 1);
        // The host's properties record is left alone: no properties are offered.
        std::vector<unsigned char> properties(128, 0xA5);
        EXPECT_EQ(plugin.dispatch(effGetParameterProperties, i, 0, properties.data()), 0);
        EXPECT_EQ(properties, std::vector<unsigned char>(128, 0xA5));
    }
    EXPECT_EQ(plugin.dispatch(effSetBypass, 0, 0), 0);
    EXPECT_EQ(plugin.dispatch(effSetBlockSize, 0, 1024), 0);

    const Stereo<float> in = mixedStereo<float>(1024 * 30, 6);
    Stereo<float> out(in.frames());
    for (std::size_t at = 0; at < in.frames(); at += 1024) {
        processThrough(plugin, in, out, at, 1024);
    }
    ReferenceChain reference(kSeed);
    EXPECT_TRUE(sameBits(reference.render(CompressorParams{}, 44100.0, in), out));
}

} // namespace
