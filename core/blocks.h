#pragma once

// Block forms of the per-sample chains: what the plug-in bindings call once per process call.
// Each gives exactly the bits of the per-sample chain run frame by frame, and reads a frame's
// inputs before writing its outputs, so outputs may alias inputs (in place, or crossed between
// the two channels).

#include <cstddef>

#include "chains.h"

namespace tovrane {

// A block of a stereo pair: `frames` samples of each input and output, one after another.
template <typename Sample> struct StereoBlock {
    const Sample* inL;
    const Sample* inR;
    Sample* outL;
    Sample* outR;
    std::size_t frames;
};

// A block of one channel: `frames` samples, `stride` samples apart in source and destination
// alike.
struct ChannelBlock {
    const float* in;
    float* out;
    std::size_t frames;
    std::size_t stride;
};

void processLinkedBlock32(LinkedCoreState& state, const BlockCoefficients& c,
                          const StereoBlock<float>& block);

void processLinkedBlock64(LinkedCoreState& state, const BlockCoefficients& c,
                          const StereoBlock<double>& block);

void processChannelBlock(ChannelCoreState& state, const BlockCoefficients& c,
                         const ChannelBlock& block);

// Two channels of that form, each with its own state and block of the same frames and stride:
// the bits of processChannelBlock on the first channel, then on the second, even where the first
// one's outputs are the second one's inputs. Faster than two calls on short blocks.
void processChannelPairBlock(ChannelCoreState& first, ChannelCoreState& second,
                             const BlockCoefficients& c, const ChannelBlock& firstBlock,
                             const ChannelBlock& secondBlock);

} // namespace tovrane
