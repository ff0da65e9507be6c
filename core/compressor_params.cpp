#include "compressor_params.h"

#include "sixth_power.h"

#include <cmath>

namespace tovrane {

BlockCoefficients computeBlockCoefficients(const CompressorParams& params, double sampleRate) {
    const double comp = params.comp;

    BlockCoefficients c;
    // The square of a widened float has at most 48 significant bits, so this is exact.
    c.compScale = (comp * comp) * 64.0;
    c.makeUp = std::sqrt(c.compScale + 1.0);
    const double q = (sixthPower(params.speed) + 0.0001) / rateScale(sampleRate);
    // Written as "greater than" so a NaN quotient passes through and an infinite one becomes 1.
    c.phaseStep = q > 1.0 ? 1.0 : q;
    c.wet = params.dryWet;
    return c;
}

} // namespace tovrane
