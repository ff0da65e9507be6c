#include "stereo_plugin.h"

#include <algorithm>
#include <new>

#include "blocks.h"
#include "blocks_coefficient_cache.h"
#include "chains.h"
#include "control_values.h"
#include "port_layout.h"
#include "sample_rate_check.h"

namespace tovrane::lv2 {

namespace {

struct StereoInstance {
    const float* controls[kParamCount] = {};
    float* latency = nullptr;
    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    double sampleRate = 0.0;
    CompressorParams params; // the values of the last run, kept for NaN and unconnected ports
    LinkedCoreState core;
    BlockCoefficientCache coefficients;
};

StereoInstance* self(LV2_Handle handle) {
    return static_cast<StereoInstance*>(handle);
}

// Seeds both noise generators from rand, left before right, as the VST instance does.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const*) {
    if (!isUsableSampleRate(rate)) {
        return nullptr;
    }
    StereoInstance* instance = new (std::nothrow) StereoInstance;
    if (instance != nullptr) {
        instance->sampleRate = rate;
        resetLinkedCore(instance->core);
    }
    return instance;
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    StereoInstance& s = *self(handle);
    float* buffer = static_cast<float*>(data);
    if (port < kParamCount) {
        s.controls[port] = buffer;
    } else if (port == kLatencyPort) {
        s.latency = buffer;
    } else if (port == stereo::kInLeft) {
        s.inLeft = buffer;
    } else if (port == stereo::kInRight) {
        s.inRight = buffer;
    } else if (port == stereo::kOutLeft) {
        s.outLeft = buffer;
    } else if (port == stereo::kOutRight) {
        s.outRight = buffer;
    }
}

// A fresh envelope and output stage; the noise generators run on from where they are, so an
// instance's noise depends on its seeds alone, not on how often a host activates it.
void activate(LV2_Handle handle) {
    LinkedCoreState& core = self(handle)->core;
    resetEnvelope(core.envelope);
    resetClip(core.clipLeft);
    resetClip(core.clipRight);
}

void run(LV2_Handle handle, uint32_t frames) {
    StereoInstance& s = *self(handle);
    readControls(s.controls, s.params);
    if (s.latency != nullptr) {
        *s.latency = kLatencyFrames;
    }
    if (frames == 0) {
        return;
    }
    if (s.inLeft == nullptr || s.inRight == nullptr || s.outLeft == nullptr ||
        s.outRight == nullptr) {
        // Not wired up yet: silence where there is somewhere to write it, the state untouched.
        for (float* out : {s.outLeft, s.outRight}) {
            if (out != nullptr) {
                std::fill(out, out + frames, 0.0f);
            }
        }
        return;
    }
    processLinkedBlock32(s.core, s.coefficients.get(s.params, s.sampleRate), s.inLeft, s.inRight,
                         s.outLeft, s.outRight, frames);
}

void cleanup(LV2_Handle handle) {
    delete self(handle);
}

const void* extensionData(const char*) {
    return nullptr;
}

} // namespace

const LV2_Descriptor kStereoDescriptor = {
    kStereoUri, instantiate, connectPort, activate, run, nullptr, cleanup, extensionData,
};

} // namespace tovrane::lv2
