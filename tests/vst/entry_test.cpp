// The exported entry and the AEffect record a host finds.

#include <gtest/gtest.h>

#include "host_error.h"
#include "vst_test_plugin.h"

using namespace tovrane;
using namespace tovrane::vsttest;

namespace {

// Pins the values a host reads straight from the record, before it makes any further call.
TEST(VstEntry, RecordHoldsTheEffectsFields) {
    hosting::VstPlugin plugin(pluginPath());
    const AEffect& e = plugin.effect();
    EXPECT_EQ(e.magic, 0x56737450);
    EXPECT_NE(e.dispatcher, nullptr);
    EXPECT_NE(e.process, nullptr);
    EXPECT_NE(e.setParameter, nullptr);
    EXPECT_NE(e.getParameter, nullptr);
    EXPECT_NE(e.processReplacing, nullptr);
    EXPECT_NE(e.processDoubleReplacing, nullptr);
    EXPECT_NE(e.object, nullptr);
    EXPECT_EQ(e.numPrograms, 0);
    EXPECT_EQ(e.numParams, 3);
    EXPECT_EQ(e.numInputs, 2);
    EXPECT_EQ(e.numOutputs, 2);
    // Compared as a whole, so an added flag fails as surely as a missing one.
    EXPECT_EQ(e.flags, 0x10 | 0x20 | 0x1000);
    EXPECT_EQ(e.initialDelay, 0);
    EXPECT_EQ(e.ioRatio, 1.0f);
    // The four characters are packed with the first in the highest byte, which fixes the number
    // whatever the machine's byte order.
    EXPECT_EQ(e.uniqueID, ('t' << 24) | ('v' << 16) | ('r' << 8) | 'q');
    EXPECT_EQ(e.version, 1);
    EXPECT_EQ(e.resvd1, 0);
    EXPECT_EQ(e.resvd2, 0);
    EXPECT_EQ(e.realQualities, 0);
    EXPECT_EQ(e.offQualities, 0);
    EXPECT_EQ(e.user, nullptr);
    for (char byte : e.future) {
        EXPECT_EQ(byte, 0);
    }
}

TEST(VstEntry, BothExportNamesCreateAnInstance) {
    // The record's id and the effect name are read through each export, so both must lead to a
    // working instance of the same effect.
    for (const char* entry : {"VSTPluginMain", "main"}) {
        hosting::VstPlugin plugin(pluginPath(), 2400, entry);
        EXPECT_EQ(plugin.effect().uniqueID, ('t' << 24) | ('v' << 16) | ('r' << 8) | 'q') << entry;
        EXPECT_EQ(plugin.effectName(), "Tovrane") << entry;
    }
}

// The old accumulating entry is there for hosts that call it, and leaves the output alone.
TEST(VstEntry, AccumulatingProcessWritesNothing) {
    hosting::VstPlugin plugin(pluginPath());
    Stereo<float> in = mixedStereo<float>(256, 4);
    Stereo<float> out(256);
    // Constant levels that are not zero reveal adding, overwriting and clearing alike; the bit
    // comparison then allows no change at all.
    out.left.assign(256, 0.25f);
    out.right.assign(256, -0.25f);
    const Stereo<float> before = out;
    float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {out.left.data(), out.right.data()};
    // Called through the record's own pointer, as a host would, with the record as first argument.
    plugin.effect().process(&plugin.effect(), inputs, outputs, 256);
    EXPECT_TRUE(sameBits(before, out));
}

TEST(VstEntry, HostAnsweringVersionZeroGetsNoInstance) {
    // The second argument is the version the test host answers with. Given zero, creation fails
    // and the constructor reports it by throwing.
    EXPECT_THROW(hosting::VstPlugin(pluginPath(), 0), hosting::HostError);
}

// The version query is the only call the plug-in makes to its host, also when switched on.
TEST(VstEntry, AsksTheHostOnlyForItsVersion) {
    hosting::VstPlugin plugin(pluginPath(), 2300);
    plugin.open();
    plugin.setSampleRate(48000.0f);
    plugin.resume();
    Stereo<float> in = mixedStereo<float>(64, 3), out(64);
    processThrough(plugin, in, out, 0, 64);
    plugin.suspend();
    // The whole list is compared, so a second version query would fail as well as a different
    // request. It covers creation, opening, a sample rate change, one block and switching off.
    EXPECT_EQ(plugin.hostCalls(), std::vector<std::int32_t>{audioMasterVersion});
}

// Both instances come from the same plug-in file, so state shared between them would show as a
// changed parameter in the second, either after the first is set or after it is closed.
TEST(VstEntry, CloseAnswersOneAndInstancesAreIndependent) {
    hosting::VstPlugin first(pluginPath());
    hosting::VstPlugin second(pluginPath());
    EXPECT_NE(first.effect().object, second.effect().object);
    first.setParameter(0, 0.9f);
    EXPECT_EQ(second.getParameter(0), 0.5f);
    EXPECT_EQ(first.close(), 1);
    EXPECT_EQ(second.getParameter(0), 0.5f);
}

} // namespace
