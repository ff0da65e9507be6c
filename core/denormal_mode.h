#pragma once

// The SSE arithmetic's handling of subnormal numbers (32-bit and 64-bit floats alike), set for
// the lifetime of an object and restored afterwards. The Audio Unit renders, and the LV2 mono
// plug-in runs, with flush-to-zero and denormals-are-zero on; the tests run the forms under every
// combination. The x87 unit, which the extended-precision dither uses, has no such mode.

#include <xmmintrin.h>

namespace tovrane {

// The control register's bits: results that would be subnormal become zero (flush-to-zero), and
// subnormal operands are read as zero (denormals-are-zero).
inline constexpr unsigned kFlushToZeroBit = 0x8000;
inline constexpr unsigned kDenormalsAreZeroBit = 0x0040;
inline constexpr unsigned kFlushDenormalsBits = kFlushToZeroBit | kDenormalsAreZeroBit;

// Which of the two bits are on now.
inline unsigned denormalModeBits() {
    return _mm_getcsr() & kFlushDenormalsBits;
}

class ScopedDenormalMode {
  public:
    // `bits`: some of kFlushDenormalsBits; the register's other bits are left as they are.
    explicit ScopedDenormalMode(unsigned bits = kFlushDenormalsBits) : saved_(_mm_getcsr()) {
        _mm_setcsr((saved_ & ~kFlushDenormalsBits) | bits);
    }
    ~ScopedDenormalMode() { _mm_setcsr(saved_); }
    ScopedDenormalMode(const ScopedDenormalMode&) = delete;
    ScopedDenormalMode& operator=(const ScopedDenormalMode&) = delete;

  private:
    unsigned saved_;
};

} // namespace tovrane
