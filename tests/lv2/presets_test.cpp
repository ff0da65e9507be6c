// States a host restores through lilv: the bundle's factory presets, and a session saved by lilv
// when the plug-ins had only their three controls, the latency and the audio ports
// (saved_states/). Each must reach the control ports it names and give the sound of its values.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "factory_presets.h"
#include "lv2_state.h"
#include "rig.h"
#include "test_signals.h"

using lv2test::Rig;
using tovrane::CompressorParams;
using tovrane::hosting::Lv2State;

namespace {

constexpr unsigned kSeed = 20270102;

// Sets the rig's controls from a state as a host does (by port symbol, to that port's index) and
// checks a render against the reference at `expected`.
void expectRestoredSound(Rig& rig, const Lv2State& state, const CompressorParams& expected) {
    float values[tovrane::kParamCount] = {-1.0f, -1.0f, -1.0f};
    for (const auto& [symbol, value] : state.portValues) {
        const std::uint32_t index = rig.plugin().portIndex(symbol);
        ASSERT_LT(index, static_cast<std::uint32_t>(tovrane::kParamCount)) << symbol;
        values[index] = value;
    }
    rig.setControls(values[0], values[1], values[2]);
    EXPECT_EQ(values[0], expected.comp) << state.uri;
    EXPECT_EQ(values[1], expected.speed) << state.uri;
    EXPECT_EQ(values[2], expected.dryWet) << state.uri;
    const std::size_t frames = 3000;
    std::vector<std::vector<float>> in, out, ref;
    for (int c = 0; c < rig.channels(); ++c) {
        in.push_back(tovrane::signals::makeMixedSignal(frames, 40 + c));
        out.emplace_back(frames);
        ref.emplace_back(frames);
    }
    const float* inPtr[2] = {in[0].data(), in.back().data()};
    float* outPtr[2] = {out[0].data(), out.back().data()};
    float* refPtr[2] = {ref[0].data(), ref.back().data()};
    rig.connectAudio(inPtr, outPtr);
    rig.run(frames);
    rig.runReference(expected, inPtr, refPtr, frames);
    for (int c = 0; c < rig.channels(); ++c) {
        for (std::size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(bitsOf(out[c][i]), bitsOf(ref[c][i])) << state.uri << ", frame " << i;
        }
    }
}

// Each plug-in offers the four factory presets with their labels; each sets the controls it
// names to the table's values and sounds as those values do.
TEST(Presets, LoadThroughLilvAndGiveTheSettingsTheyName) {
    for (bool stereo : {true, false}) {
        const auto plugin = lv2test::openPlugin(stereo ? lv2test::kStereoUri : lv2test::kMonoUri);
        const std::vector<Lv2State> presets = tovrane::hosting::lv2Presets(*plugin);
        std::map<std::string, const Lv2State*> byLabel;
        for (const Lv2State& p : presets) {
            byLabel[p.label] = &p;
        }
        ASSERT_EQ(presets.size(), std::size(tovrane::kFactoryPresets)) << plugin->uri();
        for (const tovrane::FactoryPreset& preset : tovrane::kFactoryPresets) {
            SCOPED_TRACE(::testing::Message() << plugin->uri() << ", " << preset.name);
            ASSERT_EQ(byLabel.count(preset.label), 1u);
            const Lv2State& state = *byLabel[preset.label];
            EXPECT_EQ(state.uri, plugin->uri() + "#preset-" + preset.name);
            EXPECT_EQ(state.portValues.size(), static_cast<std::size_t>(tovrane::kParamCount))
                << "the controls only: a preset leaves the bypass switch alone";
            Rig rig(stereo, 48000.0, kSeed);
            expectRestoredSound(rig, state, {preset.values[0], preset.values[1], preset.values[2]});
        }
    }
}

// A session saved when the plug-ins had three controls and no meter or switch loads into today's
// plug-ins: its three values reach the same ports, the new switch stays on, and the sound is the
// compressor's at those values.
TEST(SavedSession, FromTheEarlierPortLayoutKeepsItsThreeControls) {
    for (bool stereo : {true, false}) {
        Rig rig(stereo, 48000.0, kSeed);
        const Lv2State state = tovrane::hosting::lv2StateFromFile(
            rig.plugin(),
            std::string(TOVRANE_SAVED_STATES) + (stereo ? "/stereo.ttl" : "/mono.ttl"));
        EXPECT_EQ(state.label, "Saved session");
        expectRestoredSound(rig, state, {0.7f, 0.3f, 0.8f});
    }
}

} // namespace
