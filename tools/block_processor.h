#pragma once

// The one thing a render needs from an effect: process a block of planar audio, one buffer per
// file channel. The plug-in backends are thin adapters behind it; tests use trivial ones.

#include <cstddef>

namespace tovrane::tools {

class BlockProcessor {
  public:
    virtual ~BlockProcessor() = default;
    // `in` and `out` hold one buffer per channel of the file and never alias; frames is at most
    // the block size the processor was made for.
    virtual void process(const float* const* in, float* const* out, std::size_t frames) = 0;
    virtual void process(const double* const* in, double* const* out, std::size_t frames) = 0;
};

} // namespace tovrane::tools
