#pragma once

// The fuzz targets read their input as a plain sequence of little-endian fields. Once the bytes
// run out every field reads as zero and done() turns true, so any input decodes to some sequence
// of host calls.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tovrane::fuzz {

class ByteStream {
  public:
    ByteStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return at_ >= size_; }

    std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::uint32_t u32() { return u16() | (static_cast<std::uint32_t>(u16()) << 16); }
    std::uint64_t u64() { return u32() | (static_cast<std::uint64_t>(u32()) << 32); }
    float f32() { return bitsTo<float>(u32()); }
    double f64() { return bitsTo<double>(u64()); }
    // A count in [0, limit], for buffer sizes and frame counts.
    std::uint32_t below(std::uint32_t limit) { return limit == 0 ? 0 : u16() % (limit + 1); }
    // n raw bytes into out (zeros past the end of the input).
    void bytes(void* out, std::size_t n) {
        auto* o = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < n; ++i) {
            o[i] = u8();
        }
    }

  private:
    template <typename T, typename Bits> static T bitsTo(Bits bits) {
        static_assert(sizeof(T) == sizeof(Bits), "same width");
        T value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace tovrane::fuzz
