#pragma once

// The 16 bytes a host of this system compares for GUID text, 32 hex digits with or without the
// dashes of "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX": on Windows the COM layout, which keeps the
// first three fields as little-endian integers, elsewhere the text's order.

#include <cstdlib>
#include <string>
#include <utility>

namespace tovrane::vst3test {

inline std::string guidBytes(const std::string& text) {
    std::string hex;
    for (char c : text) {
        if (c != '-') {
            hex += c;
        }
    }
    std::string bytes;
    for (std::size_t k = 0; k + 1 < hex.size(); k += 2) {
        bytes += static_cast<char>(std::strtoul(hex.substr(k, 2).c_str(), nullptr, 16));
    }
#if defined(_WIN32)
    std::swap(bytes[0], bytes[3]);
    std::swap(bytes[1], bytes[2]);
    std::swap(bytes[4], bytes[5]);
    std::swap(bytes[6], bytes[7]);
#endif
    return bytes;
}

} // namespace tovrane::vst3test
