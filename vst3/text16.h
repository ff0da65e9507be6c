#pragma once

// Names and value texts as the host's UTF-16 strings.

#include "vst3_types.h"

namespace tovrane::vst3fx {

// An ASCII or Latin-1 name into a host's UTF-16 text of capacity units, cut to fit.
inline void toText16(const char* from, vst3::TChar* to, int capacity = 128) {
    int k = 0;
    for (; from[k] != 0 && k < capacity - 1; ++k) {
        to[k] = static_cast<vst3::TChar>(static_cast<unsigned char>(from[k]));
    }
    to[k] = 0;
}

} // namespace tovrane::vst3fx
