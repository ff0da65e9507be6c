/*
 * Supplies the stereo form that PluginCalls turns into an LV2 descriptor. The host's port
 * connections store buffer pointers here, and each run hands them, with the shared coefficient
 * cache, to the linked core. That core keeps one envelope for both channels but a clip state for
 * each. PluginCalls calls process only when wired() holds and frames is above 0, so process uses
 * the four pointers unchecked.
 */
#include "stereo_plugin.h"

#include <algorithm>

#include "blocks.h"
#include "chains.h"
#include "plugin_calls.h"

namespace tovrane::lv2 {

namespace {

struct StereoForm {
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    LinkedCoreState core;

    // Both noise generators from rand, left before right, as the VST instance does.
    void seed() { resetLinkedCore(core); }
    void activate() {
        resetEnvelope(core.envelope);
        resetClip(core.clipLeft);
        resetClip(core.clipRight);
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
        // With only one output connected, that one is still zeroed and the null one skipped.
        for (float* out : {outLeft, outRight}) {
            if (out != nullptr) {
                std::fill(out, out + frames, 0.0f);
            }
        }
    }
    void process(BlockCoefficientCache& coefficients, const CompressorParams& params, double rate,
                 uint32_t frames) {
        // Runs in the caller's floating-point mode; unlike the mono form, it sets no
        // FlushDenormals.
        processLinkedBlock32(core, coefficients.get(params, rate), inLeft, inRight, outLeft,
                             outRight, frames);
    }
};

} // namespace

const LV2_Descriptor kStereoDescriptor = PluginCalls<StereoForm>::descriptor(kStereoUri);

} // namespace tovrane::lv2
