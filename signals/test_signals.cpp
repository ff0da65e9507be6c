#include "test_signals.h"

#include <cmath>

namespace tovrane::signals {

std::uint64_t SignalRandom::next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
}

double SignalRandom::unit() {
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

double SignalRandom::bipolar() {
    return unit() * 2.0 - 1.0;
}

namespace {
constexpr double kTwoPi = 6.283185307179586;

// A sine-like wave from a phase in cycles, built from basic operations only so that the mixed
// signal has the same bits on every platform (library sin may differ in the last place).
double parabolicWave(double cycles) {
    const double p = cycles - std::floor(cycles);
    const double half = p < 0.5 ? p * 2.0 : (p - 0.5) * 2.0;
    const double y = 4.0 * half * (1.0 - half);
    return p < 0.5 ? y : -y;
}
} // namespace

std::vector<float> makeMixedSignal(std::size_t frames, std::uint64_t seed) {
    SignalRandom random(seed);
    std::vector<float> out(frames);
    std::size_t i = 0;
    while (i < frames) {
        // Sections of 20 ms to 200 ms at 48 kHz.
        const std::size_t length = 960 + static_cast<std::size_t>(random.unit() * 8640.0);
        const std::size_t end = i + length < frames ? i + length : frames;
        const double kind = random.unit();
        const double freq = 40.0 + random.unit() * 4000.0;
        const double cyclesPerFrame = freq / 48000.0;
        double cycles = random.unit();
        if (kind < 0.15) {
            for (; i < end; ++i) {
                out[i] = 0.0f; // digital silence
            }
        } else if (kind < 0.25) {
            for (; i < end; ++i) {
                out[i] = static_cast<float>(random.bipolar() * 1e-24); // below the guard threshold
            }
        } else if (kind < 0.55) {
            const double level = 0.001 + random.unit() * 0.03; // quiet passage
            for (; i < end; ++i, cycles += cyclesPerFrame) {
                out[i] =
                    static_cast<float>(level * (parabolicWave(cycles) + 0.1 * random.bipolar()));
            }
        } else {
            // Loud burst with a fast attack and an exponential decay, peaking up to 1.4.
            const double peak = 0.3 + random.unit() * 1.1;
            double envelope = peak;
            const double decay = 1.0 - 1.0 / static_cast<double>(length);
            for (; i < end; ++i, cycles += cyclesPerFrame) {
                envelope *= decay;
                out[i] = static_cast<float>(envelope *
                                            (0.8 * parabolicWave(cycles) + 0.2 * random.bipolar()));
            }
        }
    }
    return out;
}

std::vector<float> makeDrumLoop(double sampleRate, double seconds) {
    const std::size_t frames = static_cast<std::size_t>(sampleRate * seconds);
    std::vector<float> out(frames, 0.0f);
    SignalRandom random(20261222);
    const double beat = sampleRate * 60.0 / 120.0; // 120 beats per minute
    const std::size_t beats = static_cast<std::size_t>(static_cast<double>(frames) / beat) + 1;
    for (std::size_t b = 0; b < beats * 2; ++b) {
        // Eighth notes in bars of four beats; quiet and loud bars alternate, so the compressor
        // is heard both taking hold and letting go.
        const std::size_t start = static_cast<std::size_t>(static_cast<double>(b) * beat / 2.0);
        const double loudness = (b / 8) % 2 == 0 ? 0.18 : 0.95;
        const bool kick = b % 4 == 0;
        const bool snare = b % 4 == 2;
        for (std::size_t n = 0; n < static_cast<std::size_t>(0.25 * sampleRate); ++n) {
            const std::size_t at = start + n;
            if (at >= frames) {
                break;
            }
            const double t = static_cast<double>(n) / sampleRate;
            double s = 0.15 * std::exp(-t * 60.0) * random.bipolar(); // hat
            if (kick) {
                const double freq = 50.0 + 100.0 * std::exp(-t * 30.0);
                s += std::exp(-t * 9.0) * std::sin(kTwoPi * freq * t);
            }
            if (snare) {
                s += 0.6 * std::exp(-t * 20.0) *
                     (0.5 * random.bipolar() + 0.5 * std::sin(kTwoPi * 190.0 * t));
            }
            out[at] += static_cast<float>(loudness * s);
        }
    }
    return out;
}

} // namespace tovrane::signals
