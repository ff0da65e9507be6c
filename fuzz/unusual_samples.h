#pragma once

// Audio samples decoded from the fuzz input: one selector byte picks ordinary audio, a raw bit
// pattern or one of the values hosts send by accident (NaN, infinities, subnormals, zeros).

#include <cmath>
#include <cstring>
#include <limits>

#include "byte_stream.h"

namespace tovrane::fuzz {

template <typename Sample> Sample decodeSample(ByteStream& in) {
    using Limits = std::numeric_limits<Sample>;
    const std::uint8_t kind = in.u8();
    switch (kind % 8) {
    case 0:
        return Limits::quiet_NaN();
    case 1:
        return (kind & 8) ? Limits::infinity() : -Limits::infinity();
    case 2:
        return Limits::denorm_min() * static_cast<Sample>(in.u16());
    case 3:
        return (kind & 8) ? Sample(0) : -Sample(0);
    case 4: {
        Sample raw;
        if constexpr (sizeof(Sample) == 4) {
            const std::uint32_t bits = in.u32();
            std::memcpy(&raw, &bits, sizeof raw);
        } else {
            const std::uint64_t bits = in.u64();
            std::memcpy(&raw, &bits, sizeof raw);
        }
        return raw;
    }
    default: // audio in roughly -8 to 8
        return static_cast<Sample>(static_cast<std::int16_t>(in.u16())) / Sample(4096);
    }
}

} // namespace tovrane::fuzz
