#pragma once

// Switches on flush-to-zero and denormals-are-zero for SSE arithmetic (32-bit and 64-bit floats)
// for the lifetime of the object and restores the previous mode afterwards. The x87 unit, used
// for extended precision, has no such mode and is not affected.

#include <xmmintrin.h>

class DenormalFlushing {
  public:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;

    DenormalFlushing() : mSaved(_mm_getcsr()) {
        _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero);
    }
    ~DenormalFlushing() { _mm_setcsr(mSaved); }
    DenormalFlushing(const DenormalFlushing&) = delete;
    DenormalFlushing& operator=(const DenormalFlushing&) = delete;

  private:
    unsigned mSaved;
};
