#pragma once

// computeBlockCoefficients is pure but not cheap (an exactly rounded sixth power, a square root):
// at small blocks it costs more than the samples. A binding keeps one of these per instance and
// asks it once per process call; it recomputes only when a parameter or the rate has changed.

#include <cstring>

#include "compressor_params.h"

namespace tovrane {

class BlockCoefficientCache {
  public:
    const BlockCoefficients& get(const CompressorParams& params, double sampleRate) {
        // Compared by their bits, so that -0.0 and NaN parameters are recomputed faithfully.
        if (!valid_ || std::memcmp(&params, &params_, sizeof params) != 0 ||
            std::memcmp(&sampleRate, &rate_, sizeof rate_) != 0) {
            coefficients_ = computeBlockCoefficients(params, sampleRate);
            params_ = params;
            rate_ = sampleRate;
            valid_ = true;
        }
        return coefficients_;
    }

  private:
    CompressorParams params_;
    double rate_ = 0.0;
    BlockCoefficients coefficients_;
    bool valid_ = false;
};

} // namespace tovrane
