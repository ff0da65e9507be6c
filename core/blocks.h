#pragma once

// Block forms of the per-sample chains: what the plug-in bindings call once per process call.
// Each gives exactly the bits of the per-sample chain run frame by frame, and reads a frame's
// inputs before writing its outputs, so outputs may alias inputs (in place, or crossed between
// the two channels).

#include <cstddef>

#include "chains.h"

namespace tovrane {

void processLinkedBlock32(LinkedCoreState& state, const BlockCoefficients& c, const float* inLeft,
                          const float* inRight, float* outLeft, float* outRight,
                          std::size_t frames);

void processLinkedBlock64(LinkedCoreState& state, const BlockCoefficients& c, const double* inLeft,
                          const double* inRight, double* outLeft, double* outRight,
                          std::size_t frames);

// One channel with a stride (in samples) between frames, for source and destination alike.
void processChannelBlock(ChannelCoreState& state, const BlockCoefficients& c, const float* in,
                         float* out, std::size_t frames, std::size_t stride);

// Two channels of that form, each with its own state, over the same frames and stride: the bits of
// processChannelBlock on the first channel, then on the second, even where the first one's
// outputs are the second one's inputs. Faster than two calls on short blocks.
void processChannelPairBlock(ChannelCoreState& first, ChannelCoreState& second,
                             const BlockCoefficients& c, const float* inFirst, float* outFirst,
                             const float* inSecond, float* outSecond, std::size_t frames,
                             std::size_t stride);

} // namespace tovrane
