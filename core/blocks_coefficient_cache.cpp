/*
 * Refills the cache on a miss; the reference returned is to the member, which the next miss
 * overwrites.
 */
#include "blocks_coefficient_cache.h"

namespace tovrane {

const BlockCoefficients& BlockCoefficientCache::recompute(CompressorParams params,
                                                          double sampleRate, Key key) {
    coefficients_ = computeBlockCoefficients(params, sampleRate);
    key_ = key;
    valid_ = true;
    return coefficients_;
}

} // namespace tovrane
