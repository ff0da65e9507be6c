// What a host reads from the bundle's Turtle against what the binary does, through lilv.

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>

#include "exported_symbols.h"
#include "gain_meter.h"
#include "host_error.h"
#include "lv2_test_support.h"
#include "parameter_table.h"

using lv2test::kMonoUri;
using lv2test::kStereoUri;
using lv2test::openPlugin;
using tovrane::hosting::Lv2Instance;
using tovrane::hosting::Lv2Port;

namespace {

// The URIs are compared as a set, so the order in which the bundle lists its plug-ins does not
// matter, while a missing or additional URI fails.
TEST(Bundle, HoldsBothPluginsInOneBinaryAndNeedsNoFeature) {
    const std::vector<std::string> uris =
        tovrane::hosting::Lv2Plugin::bundlePluginUris(TOVRANE_LV2_BUNDLE);
    EXPECT_EQ(std::set<std::string>(uris.begin(), uris.end()),
              (std::set<std::string>{kStereoUri, kMonoUri}));
    const auto stereo = openPlugin(kStereoUri);
    const auto mono = openPlugin(kMonoUri);
    EXPECT_EQ(stereo->name(), "Tovrane");
    EXPECT_EQ(mono->name(), "Tovrane Mono");
    // Both plug-ins must resolve to the same shared object, which tells them apart by descriptor
    // index. The path is compared as text, so the bundle path must be spelled as lilv gives it
    // back.
    EXPECT_EQ(stereo->binaryPath(), std::string(TOVRANE_LV2_BUNDLE) + "/tovrane.so");
    EXPECT_EQ(mono->binaryPath(), stereo->binaryPath());
    // A required feature would keep a host that does not offer it from instantiating the plug-in,
    // so both lists have to stay empty.
    EXPECT_TRUE(stereo->requiredFeatures().empty());
    EXPECT_TRUE(mono->requiredFeatures().empty());
}

// One audio port as the Turtle should declare it. The position in the list passed to expectPorts
// gives the port index, so the entries must follow the bundle's port order.
struct ExpectedAudio {
    const char* symbol;
    bool input;
};

// Controls first, in the parameter table's order, then the latency output, then the audio, then
// the meter output and the bypass switch.
void expectPorts(const std::string& uri, const std::vector<ExpectedAudio>& audio) {
    const auto plugin = openPlugin(uri);
    const std::vector<Lv2Port>& ports = plugin->ports();
    // One latency port, the audio ports, then two more: kParamCount + 7 ports for stereo with its
    // four audio ports, kParamCount + 5 for mono. The assertion leaves this function on a
    // mismatch, so none of the indexing below can run past the end.
    ASSERT_EQ(ports.size(), tovrane::kParamCount + 1 + audio.size() + 2) << uri;
    for (int k = 0; k < tovrane::kParamCount; ++k) {
        const tovrane::ParameterInfo& info = tovrane::kParameters[k];
        const Lv2Port& port = ports[k];
        EXPECT_EQ(port.index, static_cast<std::uint32_t>(k));
        EXPECT_TRUE(port.control && port.input && !port.audio) << info.symbol;
        EXPECT_EQ(port.symbol, info.symbol);
        EXPECT_EQ(port.name, info.name);
        // The three range values are compared exactly, so the decimals in the Turtle must parse to
        // the very floats in the table. A rounded decimal that gives a neighbouring float fails.
        EXPECT_EQ(port.defaultValue, info.defaultValue) << info.symbol;
        EXPECT_EQ(port.minimum, info.minimum) << info.symbol;
        EXPECT_EQ(port.maximum, info.maximum) << info.symbol;
        EXPECT_FALSE(port.reportsLatency);
    }
    const Lv2Port& latency = ports[tovrane::kParamCount];
    EXPECT_EQ(latency.symbol, "latency");
    EXPECT_TRUE(latency.control && !latency.input && latency.reportsLatency);
    for (std::size_t a = 0; a < audio.size(); ++a) {
        // Audio starts right after the latency port: for stereo, in_l is at kParamCount + 1 and
        // out_r at kParamCount + 4.
        const Lv2Port& port = ports[tovrane::kParamCount + 1 + a];
        EXPECT_EQ(port.symbol, audio[a].symbol);
        EXPECT_TRUE(port.audio && !port.control);
        EXPECT_EQ(port.input, audio[a].input) << port.symbol;
    }
    const Lv2Port& meter = ports[tovrane::kParamCount + 1 + audio.size()];
    EXPECT_EQ(meter.symbol, "gain_reduction");
    EXPECT_TRUE(meter.control && !meter.input);
    EXPECT_EQ(meter.minimum, tovrane::kGainMeterFloorDb);
    EXPECT_EQ(meter.maximum, 0.0f);
    // The last port: kParamCount + 6 for stereo, kParamCount + 4 for mono.
    const Lv2Port& enabled = ports[tovrane::kParamCount + 1 + audio.size() + 1];
    EXPECT_EQ(enabled.symbol, "enabled");
    EXPECT_TRUE(enabled.control && enabled.input);
    // Hosts recognise the bypass switch by this designation, not by its symbol. The default of 1
    // means processing is on for a host that leaves the port at its default.
    EXPECT_EQ(enabled.designation, LV2_CORE__enabled);
    EXPECT_EQ(enabled.defaultValue, 1.0f);
}

TEST(Bundle, PortsAgreeWithTheParameterTable) {
    expectPorts(kStereoUri, {{"in_l", true}, {"in_r", true}, {"out_l", false}, {"out_r", false}});
    expectPorts(kMonoUri, {{"in", true}, {"out", false}});
}

// The binary reports the latency the Turtle announces (the output stage's one-sample hold) as
// soon as the port is connected, again at activation and on every run, also before any audio
// port is connected: hosts that read it before the first run compensate it. The meter reads no
// reduction until a run says otherwise.
TEST(Bundle, LatencyAndMeterPortsHoldTheirValuesBeforeAnyRun) {
    for (const std::string& uri : {kStereoUri, kMonoUri}) {
        const auto plugin = openPlugin(uri);
        Lv2Instance instance(*plugin, 48000.0);
        // Neither port can legitimately read -1 here, so finding 1 or 0 afterwards proves that the
        // binary wrote the value itself.
        float latency = -1.0f, meter = -1.0f;
        instance.connect(plugin->portIndex("latency"), &latency);
        instance.connect(plugin->portIndex("gain_reduction"), &meter);
        EXPECT_EQ(latency, 1.0f) << uri << ", after connect_port";
        EXPECT_EQ(meter, 0.0f) << uri << ", after connect_port";
        latency = meter = -1.0f; // a host that cleared its buffers after connecting them
        instance.activate();
        EXPECT_EQ(latency, 1.0f) << uri << ", after activate";
        EXPECT_EQ(meter, 0.0f) << uri << ", after activate";
        latency = -1.0f;
        // A run of no frames needs no audio buffers, so the unconnected audio ports are never a
        // problem, yet the latency must still be written.
        instance.run(0);
        EXPECT_EQ(latency, 1.0f) << uri << ", after a run";
    }
}

// A usable rate is positive and finite, with no further limit within the values tried: 1 Hz and
// 1e9 Hz are taken, while zero of either sign, negatives, NaN and both infinities are refused.
TEST(Bundle, UnusableSampleRatesRefuseInstantiation) {
    const double inf = std::numeric_limits<double>::infinity();
    const double refused[] = {0.0, -0.0, -44100.0, std::nan(""), inf, -inf};
    const double accepted[] = {1.0, 8000.0, 44100.0, 48000.0, 384000.0, 1e9};
    for (const std::string& uri : {kStereoUri, kMonoUri}) {
        const auto plugin = openPlugin(uri);
        for (double rate : refused) {
            EXPECT_FALSE(Lv2Instance::instantiates(*plugin, rate)) << uri << " at " << rate;
            // The same refusal seen through the constructor, which must throw rather than leave an
            // instance without a handle.
            EXPECT_THROW(Lv2Instance(*plugin, rate), tovrane::hosting::HostError);
        }
        for (double rate : accepted) {
            EXPECT_TRUE(Lv2Instance::instantiates(*plugin, rate)) << uri << " at " << rate;
        }
    }
}

TEST(Bundle, BinaryExportsOnlyTheDescriptor) {
    // The whole list is compared, so any additional exported symbol fails just as a missing entry
    // point does. Helpers and library code linked into the binary must therefore stay hidden.
    EXPECT_EQ(exportedSymbols(TOVRANE_NM, std::string(TOVRANE_LV2_BUNDLE) + "/tovrane.so"),
              std::vector<std::string>{"lv2_descriptor"});
}

} // namespace
