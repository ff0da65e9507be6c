#include "sixth_power.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "noise.h" // powerOfTwo

namespace tovrane {

namespace {

// Little-endian 32-bit limbs, wide enough for a 24-bit significand to the sixth power.
constexpr int kLimbs = 6;

struct Wide {
    std::uint32_t limb[kLimbs] = {};
};

Wide multiply(const Wide& a, const Wide& b) {
    Wide out;
    for (int i = 0; i < kLimbs; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; i + j < kLimbs; ++j) {
            const std::uint64_t t =
                static_cast<std::uint64_t>(a.limb[i]) * b.limb[j] + out.limb[i + j] + carry;
            out.limb[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    }
    return out;
}

bool bitAt(const Wide& w, int i) {
    return (w.limb[i / 32] >> (i % 32)) & 1u;
}

int bitLength(const Wide& w) {
    for (int i = kLimbs * 32 - 1; i >= 0; --i) {
        if (bitAt(w, i)) {
            return i + 1;
        }
    }
    return 0;
}

} // namespace

double sixthPower(float x) {
    if (std::isnan(x)) {
        return static_cast<double>(x);
    }
    if (std::isinf(x)) {
        return INFINITY;
    }
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 23) & 0xFFu);
    const std::uint32_t fraction = bits & 0x7FFFFFu;
    if (biased == 0 && fraction == 0) {
        return 0.0;
    }
    // |x| = significand * 2^exponent with an integer significand below 2^24.
    const std::uint32_t significand = biased == 0 ? fraction : (fraction | 0x800000u);
    const int exponent = (biased == 0 ? 1 : biased) - 150;

    Wide m;
    m.limb[0] = significand;
    const Wide m2 = multiply(m, m);
    const Wide m6 = multiply(multiply(m2, m2), m2);

    // Keep the top 53 bits and round the rest to nearest, ties to even.
    const int length = bitLength(m6);
    const int shift = length > 53 ? length - 53 : 0;
    std::uint64_t kept = 0;
    for (int i = length - 1; i >= shift; --i) {
        kept = (kept << 1) | static_cast<std::uint64_t>(bitAt(m6, i));
    }
    int scale = shift;
    if (shift > 0) {
        const bool roundBit = bitAt(m6, shift - 1);
        bool sticky = false;
        for (int i = 0; i < shift - 1 && !sticky; ++i) {
            sticky = bitAt(m6, i);
        }
        if (roundBit && (sticky || (kept & 1u))) {
            ++kept;
            if (kept == (std::uint64_t{1} << 53)) {
                kept >>= 1;
                ++scale;
            }
        }
    }
    // Every finite float's sixth power is a normal double, so this scaling is exact.
    return static_cast<double>(kept) * powerOfTwo(scale + 6 * exponent);
}

} // namespace tovrane
