#pragma once

// Flush-to-zero and denormals-are-zero for SSE arithmetic while the object lives, the previous
// mode restored afterwards: the mode the per-channel form runs in inside the Audio Unit's render.
// The x87 unit, which the extended-precision dither uses, has no such mode.

#include <xmmintrin.h>

namespace tovrane::lv2 {

class FlushDenormals {
  public:
    FlushDenormals() : saved_(_mm_getcsr()) {
        _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
    }
    ~FlushDenormals() { _mm_setcsr(saved_); }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

  private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned saved_;
};

} // namespace tovrane::lv2
