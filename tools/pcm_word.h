#pragma once

// The one conversion of samples to PCM words for writing. libsndfile reads PCM by dividing by
// 2^(bits-1); writing multiplies by the same power and rounds to nearest (halves away from zero,
// the same on both sides of zero), so a sample read from a PCM file is written back as the word it
// came from. Beyond full scale saturates; NaN becomes 0, +inf and -inf the largest and smallest
// word.

#include <cmath>
#include <cstdint>

namespace tovrane::tools {

// `bits` is 8 to 32; the word is left-justified in 32 bits, as libsndfile's int interface takes
// it for every PCM width.
inline std::int32_t pcmWord(double x, int bits) {
    if (std::isnan(x)) {
        return 0;
    }
    const double full = std::ldexp(1.0, bits - 1);
    double q = std::round(x * full); // exact scaling: a power of two
    if (q > full - 1.0) {
        q = full - 1.0;
    } else if (q < -full) {
        q = -full;
    }
    return static_cast<std::int32_t>(static_cast<std::int64_t>(q) *
                                     (std::int64_t{1} << (32 - bits)));
}

} // namespace tovrane::tools
