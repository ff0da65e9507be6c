#include "mono_plugin.h"

#include <algorithm>

#include "blocks.h"
#include "bypass_switch.h"
#include "chains.h"
#include "denormal_mode.h"
#include "plugin_calls.h"

namespace tovrane::lv2 {

namespace {

struct MonoForm {
    static constexpr uint32_t kGainReductionPort = mono::kGainReduction;
    static constexpr uint32_t kEnabledPort = mono::kEnabled;
    const float* in = nullptr;
    float* out = nullptr;
    ChannelCoreState core;
    BypassState<float, 1> bypass;

    // One draw from rand, as an Audio Unit kernel's reset does: a host making one instance per
    // channel in channel order gives each the seed of that channel's kernel.
    void seed() { resetChannelCore(core); }
    void activate() {
        resetEnvelope(core.envelope);
        resetClip(core.clip);
        resetBypass(bypass);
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
    double process(BlockCoefficientCache& coefficients, const CompressorParams& params, double rate,
                   uint32_t frames, bool bypassed) {
        const ScopedDenormalMode flushing;
        const BlockCoefficients& c = coefficients.get(params, rate);
        double lowest = 1.0;
        processWithBypass(bypass, bypassed, {in}, {out}, frames,
                          [&](const auto& from, const auto& to, std::size_t n) {
                              processChannelBlock(core, c, {from[0], to[0], n, 1});
                              lowest = lowerGain(lowest, core.lowestWetGain);
                          });
        return lowest;
    }
};

} // namespace

const LV2_Descriptor kMonoDescriptor = PluginCalls<MonoForm>::descriptor(kMonoUri);

} // namespace tovrane::lv2
