#pragma once

// The bits of floats and doubles and back, for the core's exact comparisons and for reading
// exponents from the encoding. Comparing bits also tells +0.0 from -0.0 and matches NaNs.

#include <cstdint>
#include <cstring>

namespace tovrane {

inline std::uint32_t bitsOf(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

inline std::uint64_t bitsOf(double d) {
    std::uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Whether two values have the same bits (unlike ==, tells -0.0 from 0.0 and matches NaNs).
inline bool sameBits(float a, float b) {
    return bitsOf(a) == bitsOf(b);
}

inline bool sameBits(double a, double b) {
    return bitsOf(a) == bitsOf(b);
}

inline float floatFromBits(std::uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

inline double doubleFromBits(std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

} // namespace tovrane
