/*
 * Supplies the stereo audio ports and the linked core to the shared LV2 calls in PluginCalls,
 * which own the controls, latency, meter and bypass ports. Those calls seed the form at
 * instantiation, reset it at activation and run process() once all four audio ports are connected.
 * The lowest gain that process() returns goes to the meter output.
 */
#include "stereo_plugin.h"

#include <algorithm>

#include "blocks.h"
#include "bypass_switch.h"
#include "chains.h"
#include "plugin_calls.h"

namespace tovrane::lv2 {

namespace {

struct StereoForm {
    static constexpr uint32_t kGainReductionPort = stereo::kGainReduction;
    static constexpr uint32_t kEnabledPort = stereo::kEnabled;
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    LinkedCoreState core;
    BypassState<float, 2> bypass;

    // Both noise generators from rand, left before right, as the VST instance does.
    void seed() { resetLinkedCore(core); }
    // Resets the parts of the core one by one instead of calling resetLinkedCore, which would draw
    // new noise seeds from rand.
    void activate() {
        resetEnvelope(core.envelope);
        resetClip(core.clipLeft);
        resetClip(core.clipRight);
        resetBypass(bypass);
    }
    void connectAudio(uint32_t port, float* data) {
        if (port == stereo::kInLeft) {
            inLeft = data;
        } else if (port == stereo::kInRight) {
            inRight = data;
        } else if (port == stereo::kOutLeft) {
            outLeft = data;
        } else if (port == stereo::kOutRight) {
            outRight = data;
        }
    }
    bool wired() const {
        return inLeft != nullptr && inRight != nullptr && outLeft != nullptr && outRight != nullptr;
    }
    void silenceOutputs(uint32_t frames) {
        // Works with a partly connected instance: if just the left output is connected, that one
        // alone is zeroed.
        for (float* out : {outLeft, outRight}) {
            if (out != nullptr) {
                std::fill(out, out + frames, 0.0f);
            }
        }
    }
    double process(BlockCoefficientCache& coefficients, const CompressorParams& params, double rate,
                   uint32_t frames, bool bypassed) {
        const BlockCoefficients& c = coefficients.get(params, rate);
        // Starts at 1.0, meaning no reduction, and takes the lower value after each block handed
        // to the lambda, so a run processed in several pieces reports the deepest reduction among
        // them.
        double lowest = 1.0;
        processWithBypass(bypass, bypassed, {inLeft, inRight}, {outLeft, outRight}, frames,
                          [&](const auto& in, const auto& out, std::size_t n) {
                              processLinkedBlock32(core, c, {in[0], in[1], out[0], out[1], n});
                              lowest = lowerGain(lowest, core.lowestWetGain);
                          });
        return lowest;
    }
};

} // namespace

const LV2_Descriptor kStereoDescriptor = PluginCalls<StereoForm>::descriptor(kStereoUri);

} // namespace tovrane::lv2
