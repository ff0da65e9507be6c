#pragma once

// The bundle in the build tree, loaded through lilv only, and the core's per-sample chains that
// its plug-ins must match bit for bit.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chains.h"
#include "denormal_mode.h"
#include "lv2_plugin.h"

namespace lv2test {

inline const std::string kStereoUri = "http://veldhaven.example/plugins/tovrane";
inline const std::string kMonoUri = "http://veldhaven.example/plugins/tovrane-mono";

inline std::unique_ptr<tovrane::hosting::Lv2Plugin> openPlugin(const std::string& uri) {
    return std::make_unique<tovrane::hosting::Lv2Plugin>(TOVRANE_LV2_BUNDLE, uri);
}

// What the stereo plug-in must give: the linked chain, seeded as the instance is.
struct StereoReference {
    tovrane::LinkedCoreState state;
    explicit StereoReference(unsigned seed) {
        std::srand(seed);
        tovrane::resetLinkedCore(state);
    }
    void process(const tovrane::CompressorParams& params, double rate, const float* inL,
                 const float* inR, float* outL, float* outR, std::size_t frames) {
        const auto c = tovrane::computeBlockCoefficients(params, rate);
        for (std::size_t i = 0; i < frames; ++i) {
            const auto y = tovrane::processLinkedFrame32(state, c, inL[i], inR[i]);
            outL[i] = y.left;
            outR[i] = y.right;
        }
    }
    void activate() {
        tovrane::resetEnvelope(state.envelope);
        tovrane::resetClip(state.clipLeft);
        tovrane::resetClip(state.clipRight);
    }
};

// What the mono plug-in must give: the per-channel chain under flush-to-zero.
struct MonoReference {
    tovrane::ChannelCoreState state;
    explicit MonoReference(unsigned seed) {
        std::srand(seed);
        tovrane::resetChannelCore(state);
    }
    void process(const tovrane::CompressorParams& params, double rate, const float* in, float* out,
                 std::size_t frames) {
        const tovrane::ScopedDenormalMode flushing;
        const auto c = tovrane::computeBlockCoefficients(params, rate);
        for (std::size_t i = 0; i < frames; ++i) {
            out[i] = tovrane::processChannelSample(state, c, in[i]);
        }
    }
    void activate() {
        tovrane::resetEnvelope(state.envelope);
        tovrane::resetClip(state.clip);
    }
};

} // namespace lv2test
