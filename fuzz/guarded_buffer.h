#pragma once

// A host-owned buffer of a chosen size with guard bytes on both sides, so that a write outside
// the buffer shows even where the allocation around it would hide it from AddressSanitizer.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovrane::fuzz {

class GuardedBuffer {
  public:
    static constexpr std::size_t kGuard = 16;
    static constexpr std::uint8_t kFill = 0xA5;

    explicit GuardedBuffer(std::size_t size) : size_(size), bytes_(size + 2 * kGuard, kFill) {}

    std::uint8_t* data() { return bytes_.data() + kGuard; }
    std::size_t size() const { return size_; }

    bool guardsIntact() const {
        for (std::size_t i = 0; i < kGuard; ++i) {
            if (bytes_[i] != kFill || bytes_[kGuard + size_ + i] != kFill) {
                return false;
            }
        }
        return true;
    }
    bool untouched() const {
        for (std::uint8_t b : bytes_) {
            if (b != kFill) {
                return false;
            }
        }
        return true;
    }
    // Bytes before the first NUL, or -1 when the buffer holds none.
    long textLength() const {
        for (std::size_t i = 0; i < size_; ++i) {
            if (bytes_[kGuard + i] == 0) {
                return static_cast<long>(i);
            }
        }
        return -1;
    }

  private:
    std::size_t size_;
    std::vector<std::uint8_t> bytes_;
};

} // namespace tovrane::fuzz
