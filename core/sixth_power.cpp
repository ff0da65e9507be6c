#include "sixth_power.h"

#include <cmath>
#include <cstdint>

#include "float_bits.h"
#include "noise.h" // powerOfTwo

namespace tovrane {

namespace {

// Little-endian 32-bit limbs, wide enough for a 24-bit significand to the sixth power.
constexpr int kLimbs = 6;

struct Wide {
    std::uint32_t limb[kLimbs] = {};
    int used = 0; // limbs at and above this index are zero
};

Wide multiply(const Wide& a, const Wide& b) {
    Wide out;
    out.used = a.used + b.used;
    for (int i = 0; i < a.used; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < b.used; ++j) {
            const std::uint64_t t =
                static_cast<std::uint64_t>(a.limb[i]) * b.limb[j] + out.limb[i + j] + carry;
            out.limb[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        out.limb[i + b.used] = static_cast<std::uint32_t>(carry);
    }
    return out;
}

std::uint32_t limbAt(const Wide& w, int i) {
    return i >= 0 && i < kLimbs ? w.limb[i] : 0u;
}

int bitLength(const Wide& w) {
    for (int i = w.used - 1; i >= 0; --i) {
        if (w.limb[i] != 0) {
            return 32 * i + (32 - __builtin_clz(w.limb[i]));
        }
    }
    return 0;
}

// The 64 bits of w starting at bit `start` (start >= 0).
std::uint64_t bitsFrom(const Wide& w, int start) {
    const int i = start / 32;
    const int offset = start % 32;
    std::uint64_t bits =
        ((static_cast<std::uint64_t>(limbAt(w, i + 1)) << 32) | limbAt(w, i)) >> offset;
    if (offset > 0) {
        bits |= static_cast<std::uint64_t>(limbAt(w, i + 2)) << (64 - offset);
    }
    return bits;
}

// Whether any bit of w below bit `end` is set.
bool anyBitBelow(const Wide& w, int end) {
    const int i = end / 32;
    for (int j = 0; j < i; ++j) {
        if (w.limb[j] != 0) {
            return true;
        }
    }
    const int offset = end % 32;
    return offset > 0 && (limbAt(w, i) & ((1u << offset) - 1u)) != 0;
}

} // namespace

double sixthPower(float x) {
    if (std::isnan(x)) {
        return static_cast<double>(x);
    }
    if (std::isinf(x)) {
        return INFINITY;
    }
    const std::uint32_t bits = bitsOf(x);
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
    m.used = 1;
    const Wide m2 = multiply(m, m);
    const Wide m6 = multiply(multiply(m2, m2), m2);

    // Keep the top 53 bits and round the rest to nearest, ties to even.
    const int length = bitLength(m6);
    const int shift = length > 53 ? length - 53 : 0;
    std::uint64_t kept = bitsFrom(m6, shift) & ((std::uint64_t{1} << 53) - 1);
    int scale = shift;
    if (shift > 0) {
        const bool roundBit = (bitsFrom(m6, shift - 1) & 1u) != 0;
        if (roundBit && (anyBitBelow(m6, shift - 1) || (kept & 1u))) {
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
