#pragma once

// Whole-state reads and writes on a host's IBStream.

#include <cstddef>

#include "funknown.h"

namespace tovrane::vst3fx {

// Reads up to capacity bytes, however the host splits them; returns how many arrived.
inline std::size_t readStream(vst3::IBStream* stream, unsigned char* buffer, std::size_t capacity) {
    std::size_t total = 0;
    while (stream != nullptr && total < capacity) {
        vst3::int32 got = 0;
        const vst3::tresult result =
            stream->read(buffer + total, static_cast<vst3::int32>(capacity - total), &got);
        if (result != vst3::kResultOk || got <= 0 ||
            static_cast<std::size_t>(got) > capacity - total) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

inline bool writeStream(vst3::IBStream* stream, unsigned char* bytes, std::size_t size) {
    std::size_t total = 0;
    while (stream != nullptr && total < size) {
        vst3::int32 put = 0;
        const vst3::tresult result =
            stream->write(bytes + total, static_cast<vst3::int32>(size - total), &put);
        if (result != vst3::kResultOk || put <= 0) {
            return false;
        }
        total += static_cast<std::size_t>(put);
    }
    return stream != nullptr;
}

// The largest saved state read: a VST 2.4 bank around our chunk is under 200 bytes.
constexpr std::size_t kStateReadLimit = 4096;

} // namespace tovrane::vst3fx
