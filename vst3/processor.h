#pragma once

// The VST3 effect's audio processor component: stereo in, stereo out, the core's linked forms for
// 32-bit and 64-bit samples, sample-accurate parameter changes, a bypass with a crossfade, and the
// VST 2.4 plug-in's 12-byte state. vst3/README.md states its behaviour towards the host.
//
// Threads: process runs on the host's audio thread, everything else on its main thread, some of
// it while audio runs; each call below says which calls may race with the audio call.

#include <atomic>

#include "audio_processor.h"
#include "blocks_coefficient_cache.h"
#include "bypass_switch.h"
#include "chains.h"
#include "component.h"
#include "parameters.h"

namespace tovrane::vst3fx {

class Processor final : public vst3::IComponent, public vst3::IAudioProcessor {
  public:
    Processor();

    // FUnknown.
    // Any thread, may race with the audio call: touches only the count.
    vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** object) override;
    // Any thread, may race with the audio call: the count is atomic.
    vst3::uint32 PLUGIN_API addRef() override;
    // Any thread, may race with the audio call but for the last release, which deletes.
    vst3::uint32 PLUGIN_API release() override;

    // IPluginBase, IComponent.
    // Main thread, never while process runs: the host has not set up processing yet.
    vst3::tresult PLUGIN_API initialize(vst3::FUnknown* context) override;
    // Main thread, never while process runs: the host has deactivated first.
    vst3::tresult PLUGIN_API terminate() override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API getControllerClassId(vst3::TUID classId) override;
    // Main thread, may race with the audio call: touches nothing.
    vst3::tresult PLUGIN_API setIoMode(vst3::IoMode mode) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::int32 PLUGIN_API getBusCount(vst3::MediaType type, vst3::BusDirection dir) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API getBusInfo(vst3::MediaType type, vst3::BusDirection dir,
                                        vst3::int32 index, vst3::BusInfo& bus) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API getRoutingInfo(vst3::RoutingInfo& inInfo,
                                            vst3::RoutingInfo& outInfo) override;
    // Main thread, may race with the audio call: touches nothing, the buses stay on.
    vst3::tresult PLUGIN_API activateBus(vst3::MediaType type, vst3::BusDirection dir,
                                         vst3::int32 index, vst3::TBool state) override;
    // Main thread, never while process runs: it resets what process runs on.
    vst3::tresult PLUGIN_API setActive(vst3::TBool state) override;
    // Main thread, may race with the audio call: each value and the switch are atomics.
    vst3::tresult PLUGIN_API setState(vst3::IBStream* state) override;
    // Main thread, may race with the audio call: reads the values' atomics.
    vst3::tresult PLUGIN_API getState(vst3::IBStream* state) override;

    // IAudioProcessor.
    // Main thread, may race with the audio call: touches nothing, the buses stay stereo.
    vst3::tresult PLUGIN_API setBusArrangements(vst3::SpeakerArrangement* inputs,
                                                vst3::int32 numIns,
                                                vst3::SpeakerArrangement* outputs,
                                                vst3::int32 numOuts) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                               vst3::SpeakerArrangement& arrangement) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::uint32 PLUGIN_API getLatencySamples() override;
    // Main thread, never while process runs: the host calls it only while inactive.
    vst3::tresult PLUGIN_API setupProcessing(vst3::ProcessSetup& setup) override;
    // Main or audio thread, may race with the audio call: touches nothing.
    vst3::tresult PLUGIN_API setProcessing(vst3::TBool state) override;
    // The audio call: races with the state calls, the counts and the calls that touch nothing.
    vst3::tresult PLUGIN_API process(vst3::ProcessData& data) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::uint32 PLUGIN_API getTailSamples() override;

  private:
    ~Processor() = default;

    void updateReady();
    vst3::tresult processChecked(vst3::ProcessData& data);
    double applyChanges(vst3::ProcessData& data, vst3::IParameterChanges* changes,
                        vst3::int32 queueCount, bool audio);
    void reportMeter(vst3::IParameterChanges* changes, double lowestGain);
    void applyPoint(vst3::ParamID id, vst3::ParamValue value);
    void resetForActivation();
    void processPiece(vst3::ProcessData& data, vst3::int32 from, vst3::int32 frames);
    template <typename Sample>
    void processFrames(Sample** in, Sample** out, vst3::int32 from, vst3::int32 frames);
    template <typename Sample>
    void processSwitching(BypassState<Sample, 2>& bypass, bool bypassed, Sample** in, Sample** out,
                          vst3::int32 from, vst3::int32 frames, const BlockCoefficients& c);
    template <typename Sample> BypassState<Sample, 2>& bypassState();

    std::atomic<vst3::uint32> references_{1};
    bool initialized_ = false;
    bool setUp_ = false;
    bool active_ = false;
    bool ready_ = false;          // all three: process may run
    vst3::int32 readyFrames_ = 0; // the most frames process takes now: 0 while not ready
    double sampleRate_ = 44100.0;
    vst3::int32 maxSamples_ = 0;

    // In the table's order, then the bypass: written by process (parameter changes) and by
    // setState on the main thread, read by process.
    std::atomic<float> values_[kParamCount];
    std::atomic<bool> bypass_{false};

    // Touched by process only, and by setActive while not processing. One bypass state per
    // sample size: each holds the delayed frame in its own type.
    LinkedCoreState core_;
    BlockCoefficientCache coefficients_;
    BypassState<float, 2> bypass32_;
    BypassState<double, 2> bypass64_;
};

} // namespace tovrane::vst3fx
