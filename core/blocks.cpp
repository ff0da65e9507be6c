#include "blocks.h"

namespace tovrane {

void processLinkedBlock32(LinkedCoreState& state, const BlockCoefficients& c, const float* inLeft,
                          const float* inRight, float* outLeft, float* outRight,
                          std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        const StereoFrame<float> f = processLinkedFrame32(state, c, inLeft[i], inRight[i]);
        outLeft[i] = f.left;
        outRight[i] = f.right;
    }
}

void processLinkedBlock64(LinkedCoreState& state, const BlockCoefficients& c, const double* inLeft,
                          const double* inRight, double* outLeft, double* outRight,
                          std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        const StereoFrame<double> f = processLinkedFrame64(state, c, inLeft[i], inRight[i]);
        outLeft[i] = f.left;
        outRight[i] = f.right;
    }
}

void processChannelBlock(ChannelCoreState& state, const BlockCoefficients& c, const float* in,
                         float* out, std::size_t frames, std::size_t stride) {
    for (std::size_t i = 0; i < frames; ++i) {
        out[i * stride] = processChannelSample(state, c, in[i * stride]);
    }
}

} // namespace tovrane
