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
    // The parameters as separate values: the bindings read them from their atomics straight into
    // registers, and a parameter record stored just before would cost the comparison a stall.
    const BlockCoefficients& get(float comp, float speed, float dryWet, double sampleRate) {
        // Compared by their bits, so that -0.0 and NaN parameters are recomputed faithfully.
        // Two of them are paired in one word here rather than left to the compiler, which would
        // pair them through memory.
        const Key key{bitsOf(comp) | std::uint64_t{bitsOf(speed)} << 32, bitsOf(dryWet),
                      bitsOf(sampleRate)};
        if (!valid_ || key.compSpeed != key_.compSpeed || key.dryWet != key_.dryWet ||
            key.rate != key_.rate) {
            recompute(comp, speed, dryWet, sampleRate);
            key_ = key;
        }
        return coefficients_;
    }
    const BlockCoefficients& get(const CompressorParams& params, double sampleRate) {
        return get(params.comp, params.speed, params.dryWet, sampleRate);
    }

  private:
    struct Key {
        std::uint64_t compSpeed;
        std::uint32_t dryWet;
        std::uint64_t rate;
    };
    void recompute(float comp, float speed, float dryWet, double sampleRate) {
        CompressorParams params;
        params.comp = comp;
        params.speed = speed;
        params.dryWet = dryWet;
        coefficients_ = computeBlockCoefficients(params, sampleRate);
        valid_ = true;
    }

    Key key_{};
    BlockCoefficients coefficients_;
    bool valid_ = false;
};

} // namespace tovrane
