#pragma once

// What the entry-level suites share: the module under test, a host instance of it, and the
// core's per-channel chain as the reference the rendered audio must match bit for bit.

#include <cstdlib>
#include <memory>
#include <vector>

#include "au_plugin.h"
#include "blocks.h"
#include "chains.h"
#include "denormal_mode.h"

namespace autest {

inline std::unique_ptr<tovrane::hosting::AuPlugin> openModule() {
    return std::make_unique<tovrane::hosting::AuPlugin>(TOVRANE_MONO_PATH);
}

// One independent chain per channel, seeded in channel order like the kernels.
struct ReferenceChannels {
    std::vector<tovrane::ChannelCoreState> states;

    explicit ReferenceChannels(std::size_t channels) : states(channels) {}
    void reset() {
        for (auto& s : states) {
            tovrane::resetChannelCore(s);
        }
    }
    // One kernel call: coefficients once, then every frame, under the render's denormal mode.
    void process(std::size_t channel, const tovrane::CompressorParams& params, double rate,
                 const float* in, float* out, std::size_t frames, std::size_t stride = 1) {
        const tovrane::ScopedDenormalMode flushing;
        const auto c = tovrane::computeBlockCoefficients(params, rate);
        for (std::size_t i = 0; i < frames; ++i) {
            out[i * stride] = tovrane::processChannelSample(states[channel], c, in[i * stride]);
        }
    }
};

// Separate channel buffers of one length.
struct Channels {
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;

    Channels(std::size_t channels, std::size_t frames)
        : data(channels, std::vector<float>(frames)) {
        for (auto& d : data) {
            pointers.push_back(d.data());
        }
    }
    float* const* ptrs() { return pointers.data(); }
};

} // namespace autest
