/*
 * Gives out the signal one sample at a time: next() counts down the current segment and, when it
 * is used up, has startSegment draw a new kind, its length and the values it needs. Every draw
 * comes from the one generator, so an added or dropped draw changes the rest of the sequence for a
 * given seed.
 */
#include "soak_signal.h"

#include <cmath>
#include <limits>

namespace tovrane::soak {

void SoakSignal::startSegment() {
    const std::uint64_t r = random_.next();
    const unsigned pick = static_cast<unsigned>(r % 100);
    // At least 1, so that the decrement in next() cannot wrap below 0.
    left_ = 1 + (r >> 8) % 60000;
    if (pick < 40) {
        kind_ = Kind::Tone;
        // Mostly within full scale, a quarter of the tones up to 8 times beyond it.
        amplitude_ = (pick < 30 ? 1.0 : 8.0) * random_.unit();
        const double w = 0.0005 + 0.3 * random_.unit();
        // Seeds sin((n+1)w) = 2cos(w)sin(nw) - sin((n-1)w) at n = 1, so the first sample given out
        // is amplitude_ * sin(2w).
        twoCos_ = 2.0 * std::cos(w);
        y1_ = amplitude_ * std::sin(w);
        y2_ = 0.0;
    } else if (pick < 65) {
        kind_ = Kind::Noise;
        amplitude_ = (pick < 60 ? 1.0 : 4.0) * random_.unit();
    } else if (pick < 75) {
        kind_ = Kind::Silence;
    } else if (pick < 82) {
        kind_ = Kind::NearSilence;
    } else if (pick < 88) {
        kind_ = Kind::Subnormal32;
    } else if (pick < 93) {
        kind_ = Kind::Subnormal64;
    } else if (pick < 96) {
        kind_ = Kind::Spike;
        left_ = 1 + (r >> 8) % 16;
        amplitude_ = 1e4 * random_.unit();
    } else {
        kind_ = Kind::Burst;
        left_ = 1 + (r >> 8) % 64;
    }
}

double SoakSignal::next() {
    if (left_ == 0) {
        startSegment();
    }
    --left_;
    switch (kind_) {
    case Kind::Tone: {
        const double y = twoCos_ * y1_ - y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }
    case Kind::Noise:
    case Kind::Spike:
        return amplitude_ * random_.bipolar();
    case Kind::Silence:
        return 0.0;
    case Kind::NearSilence:
        return 1e-24 * random_.bipolar();
    case Kind::Subnormal32:
        // The factor stays below 2^23, so the magnitude is under the smallest normal float and
        // narrows to 32 bits exactly.
        return std::numeric_limits<float>::denorm_min() *
               static_cast<double>(random_.next() % 8388608) * (random_.next() & 1 ? 1.0 : -1.0);
    case Kind::Subnormal64:
        // At most 65535 steps of the smallest double, which narrows to zero in 32 bits.
        return std::numeric_limits<double>::denorm_min() *
               static_cast<double>(random_.next() % 65536);
    case Kind::Burst: {
        const unsigned v = static_cast<unsigned>(random_.next() % 3);
        return v == 0   ? std::numeric_limits<double>::quiet_NaN()
               : v == 1 ? std::numeric_limits<double>::infinity()
                        : -std::numeric_limits<double>::infinity();
    }
    }
    return 0.0;
}

} // namespace tovrane::soak
