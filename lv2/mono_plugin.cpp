#include "mono_plugin.h"

#include <algorithm>

#include "blocks.h"
#include "chains.h"
#include "denormal_mode.h"
#include "plugin_calls.h"

namespace tovrane::lv2 {

namespace {

struct MonoForm {
    const float* in = nullptr;
    float* out = nullptr;
    ChannelCoreState core;

    // One draw from rand, as an Audio Unit kernel's reset does: a host making one instance per
    // channel in channel order gives each the seed of that channel's kernel.
    void seed() { resetChannelCore(core); }
    void activate() {
        resetEnvelope(core.envelope);
        resetClip(core.clip);
    }
    void connectAudio(uint32_t port, float* data) {
        if (port == mono::kIn) {
            in = data;
        } else if (port == mono::kOut) {
            out = data;
        }
    }
    bool wired() const { return in != nullptr && out != nullptr; }
    void silenceOutputs(uint32_t frames) {
        if (out != nullptr) {
            std::fill(out, out + frames, 0.0f);
        }
    }
    // The coefficients too under the render's mode, as in the Audio Unit: under
    // denormals-are-zero a subnormal control value counts as 0.
    void process(BlockCoefficientCache& coefficients, const CompressorParams& params, double rate,
                 uint32_t frames) {
        const ScopedDenormalMode flushing;
        processChannelBlock(core, coefficients.get(params, rate), in, out, frames, 1);
    }
};

} // namespace

const LV2_Descriptor kMonoDescriptor = PluginCalls<MonoForm>::descriptor(kMonoUri);

} // namespace tovrane::lv2
