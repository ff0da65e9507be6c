#include "mono_plugin.h"

#include <algorithm>
#include <new>

#include "blocks.h"
#include "blocks_coefficient_cache.h"
#include "chains.h"
#include "control_values.h"
#include "flush_denormals.h"
#include "port_layout.h"
#include "sample_rate_check.h"

namespace tovrane::lv2 {

namespace {

struct MonoInstance {
    const float* controls[kParamCount] = {};
    float* latency = nullptr;
    const float* in = nullptr;
    float* out = nullptr;
    double sampleRate = 0.0;
    CompressorParams params; // the values of the last run, kept for NaN and unconnected ports
    ChannelCoreState core;
    BlockCoefficientCache coefficients;
};

MonoInstance* self(LV2_Handle handle) {
    return static_cast<MonoInstance*>(handle);
}

// Seeds the noise generator with one draw from rand, as an Audio Unit kernel's reset does: a
// host making one instance per channel in channel order gives each the kernel's seed.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    if (!isUsableSampleRate(rate)) {
        return nullptr;
    }
    MonoInstance* instance = new (std::nothrow) MonoInstance;
    if (instance != nullptr) {
        instance->sampleRate = rate;
        resetChannelCore(instance->core);
    }
    return instance;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    MonoInstance& s = *self(handle);
    float* buffer = static_cast<float*>(data);
    if (port < kParamCount) {
        s.controls[port] = buffer;
    } else if (port == kLatencyPort) {
        s.latency = buffer;
    } else if (port == mono::kIn) {
        s.in = buffer;
    } else if (port == mono::kOut) {
        s.out = buffer;
    }
}

// A fresh envelope and output stage; the noise generator runs on (see the stereo plug-in).
void activate(LV2_Handle handle) {
    ChannelCoreState& core = self(handle)->core;
    resetEnvelope(core.envelope);
    resetClip(core.clip);
}

void run(LV2_Handle handle, uint32_t frames) {
    MonoInstance& s = *self(handle);
    readControls(s.controls, s.params);
    if (s.latency != nullptr) {
        *s.latency = kLatencyFrames;
    }
    if (frames == 0) {
        return;
    }
    if (s.in == nullptr || s.out == nullptr) {
        if (s.out != nullptr) {
            std::fill(s.out, s.out + frames, 0.0f);
        }
        return;
    }
    // The coefficients too, as in the Audio Unit's render: under denormals-are-zero a subnormal
    // control value counts as 0.
    const FlushDenormals flushing;
    processChannelBlock(s.core, s.coefficients.get(s.params, s.sampleRate), s.in, s.out, frames, 1);
}

void cleanup(LV2_Handle handle) {
    delete self(handle);
}

const void* extensionData(const char*) {
    return nullptr;
}

} // namespace

const LV2_Descriptor kMonoDescriptor = {
    kMonoUri, instantiate, connectPort, activate, run, nullptr, cleanup, extensionData,
};

} // namespace tovrane::lv2
