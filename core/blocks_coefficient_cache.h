#pragma once

// computeBlockCoefficients is pure but not cheap (an exactly rounded sixth power, a square root):
// at small blocks it costs more than the samples. A binding keeps one of these per instance and
// asks it once per process call; it recomputes only when a parameter or the rate has changed.

#include <cstdint>

#include "compressor_params.h"
#include "float_bits.h"

namespace tovrane {

class BlockCoefficientCache {
  public:
    const BlockCoefficients& get(const CompressorParams& params, double sampleRate) {
        // Compared by their bits, so that -0.0 and NaN parameters are recomputed faithfully. Comp
        // and speed are paired in one word from their registers: paired by the compiler they
        // would go through memory, stored as two floats and loaded as one word, which stalls.
        const Key key{bitsOf(params.comp) | std::uint64_t{bitsOf(params.speed)} << 32,
                      bitsOf(params.dryWet), bitsOf(sampleRate)};
        if (valid_ && key.compSpeed == key_.compSpeed && key.dryWet == key_.dryWet &&
            key.rate == key_.rate) {
            return coefficients_;
        }
        return recompute(params, sampleRate, key);
    }

  private:
    struct Key {
        std::uint64_t compSpeed;
        std::uint32_t dryWet;
        std::uint64_t rate;
    };

    // Out of line, so that the check above, made once per process call, stays a few instructions.
    const BlockCoefficients& recompute(CompressorParams params, double sampleRate, Key key);

    Key key_{};
    BlockCoefficients coefficients_;
    bool valid_ = false;
};

} // namespace tovrane
