// The bypass: outside a fade the compressor's bits or the input delayed by one frame, the
// compressor running throughout, and a fade that keeps every step within its bound.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "blocks.h"
#include "bypass_switch.h"
#include "test_signals.h"

using namespace tovrane;

namespace {

const double kPi = 3.14159265358979323846;

enum class Layout { Separate, InPlace, Crossed };

struct Render {
    std::vector<float> left, right;
};

// The stereo compressor always on, frame for frame the reference for the processed share.
Render alwaysOn(const Render& in, const BlockCoefficients& c) {
    std::srand(3);
    LinkedCoreState core;
    resetLinkedCore(core);
    Render out{std::vector<float>(in.left.size()), std::vector<float>(in.left.size())};
    processLinkedBlock32(
        core, c,
        {in.left.data(), in.right.data(), out.left.data(), out.right.data(), in.left.size()});
    return out;
}

// The same through the bypass, blocks of `length` frames, bypassed where bypassedAt(block).
template <typename Bypassed>
Render throughBypass(const Render& in, const BlockCoefficients& c, std::size_t length,
                     Layout layout, Bypassed bypassedAt) {
    std::srand(3);
    LinkedCoreState core;
    resetLinkedCore(core);
    BypassState<float, 2> bypass;
    Render buffers = in,
           separate{std::vector<float>(in.left.size()), std::vector<float>(in.left.size())};
    const std::size_t frames = in.left.size();
    for (std::size_t at = 0, block = 0; at < frames; at += length, ++block) {
        const std::size_t n = std::min(length, frames - at);
        const float* const src[2] = {buffers.left.data() + at, buffers.right.data() + at};
        float* const dst[2] = {layout == Layout::Separate  ? separate.left.data() + at
                               : layout == Layout::InPlace ? buffers.left.data() + at
                                                           : buffers.right.data() + at,
                               layout == Layout::Separate  ? separate.right.data() + at
                               : layout == Layout::InPlace ? buffers.right.data() + at
                                                           : buffers.left.data() + at};
        processWithBypass(bypass, bypassedAt(block), src, dst, n,
                          [&](const auto& i, const auto& o, std::size_t count) {
                              processLinkedBlock32(core, c, {i[0], i[1], o[0], o[1], count});
                          });
    }
    if (layout == Layout::Crossed) {
        std::swap(buffers.left, buffers.right);
    }
    return layout == Layout::Separate ? separate : buffers;
}

// Where each frame of the render stands between the compressor (0) and the delayed input (1),
// from the switch of each block: the fade's own model, independent of the code's.
template <typename Bypassed>
std::vector<double> fadePositions(std::size_t frames, std::size_t length, Bypassed bypassedAt) {
    std::vector<double> t(frames);
    double p = bypassedAt(0) ? 1.0 : 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double step = 1.0 / kBypassFadeFrames;
        p = bypassedAt(i / length) ? std::min(1.0, p + step) : std::max(0.0, p - step);
        t[i] = p;
    }
    return t;
}

double gap(float a, float b) {
    return std::fabs(static_cast<double>(a) - b);
}

Render sine(std::size_t frames, double hz, double rate, double amplitude) {
    Render s{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t i = 0; i < frames; ++i) {
        s.left[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * i / rate));
        s.right[i] = static_cast<float>(amplitude * std::cos(2.0 * kPi * hz * i / rate));
    }
    return s;
}

// Outside a fade every sample is the always-on compressor's or the input one frame late, bit for
// bit, at every block length and buffer layout; switches come at block starts, also in the middle
// of a fade, and every block at the end (a host automating the port each run).
TEST(Bypass, OutsideAFadeTheCompressorsBitsOrTheInputDelayed) {
    const std::size_t frames = 6000;
    const Render in{signals::makeMixedSignal(frames, 5), signals::makeMixedSignal(frames, 6)};
    const BlockCoefficients c = computeBlockCoefficients({0.9f, 0.4f, 0.8f}, 48000.0);
    const Render on = alwaysOn(in, c);
    for (std::size_t length : {1, 7, 64, 100, 333}) {
        // Frames 0..999 on, then off, on after 40 frames (within the fade), off, on; from
        // frame 5000 every block flips.
        const auto bypassedAt = [length](std::size_t block) {
            const std::size_t f = block * length;
            if (f >= 5000) {
                return block % 2 == 0;
            }
            return (f >= 1000 && f < 1040) || (f >= 2000 && f < 3500);
        };
        const std::vector<double> t = fadePositions(frames, length, bypassedAt);
        for (Layout layout : {Layout::Separate, Layout::InPlace, Layout::Crossed}) {
            SCOPED_TRACE(::testing::Message()
                         << "length " << length << ", layout " << static_cast<int>(layout));
            const Render out = throughBypass(in, c, length, layout, bypassedAt);
            for (std::size_t i = 0; i < frames; ++i) {
                const float dryL = i > 0 ? in.left[i - 1] : 0.0f;
                const float dryR = i > 0 ? in.right[i - 1] : 0.0f;
                if (t[i] == 0.0) {
                    ASSERT_EQ(bitsOf(out.left[i]), bitsOf(on.left[i])) << "frame " << i;
                    ASSERT_EQ(bitsOf(out.right[i]), bitsOf(on.right[i])) << "frame " << i;
                } else if (t[i] == 1.0) {
                    ASSERT_EQ(bitsOf(out.left[i]), bitsOf(dryL)) << "frame " << i;
                    ASSERT_EQ(bitsOf(out.right[i]), bitsOf(dryR)) << "frame " << i;
                } else {
                    const double wantL = on.left[i] * (1.0 - t[i]) + dryL * t[i];
                    ASSERT_NEAR(out.left[i], wantL, 1e-6) << "fading, frame " << i;
                }
            }
        }
    }
}

// A full-scale sine switched at its peaks, where the compressed signal (closed to silence at full
// Comp) and the dry one lie furthest apart: once the envelope has settled, no step between two
// samples exceeds the larger step of either signal by more than the fade's share of a full-scale
// difference (2 / kBypassFadeFrames); a switch without the fade would step by the whole difference.
TEST(Bypass, SwitchingKeepsEveryStepWithinTheFadesBound) {
    const double rate = 48000.0;
    const std::size_t frames = 24000;
    const Render in = sine(frames, 1000.0, rate, 1.0);
    const BlockCoefficients c = computeBlockCoefficients({1.0f, 0.5f, 1.0f}, rate);
    const Render on = alwaysOn(in, c);
    const std::size_t length = 12; // the sine's peaks at multiples of 12 frames
    const auto bypassedAt = [](std::size_t block) {
        return (block >= 500 && block < 1000) || block >= 1500;
    };
    const Render out = throughBypass(in, c, length, Layout::InPlace, bypassedAt);
    double ownStep = 0.0, differenceAtSwitch = 0.0, largest = 0.0; // from frame 2000 on
    for (const auto& [o, x, y] : {std::tuple{&on.left, &in.left, &out.left},
                                  std::tuple{&on.right, &in.right, &out.right}}) {
        for (std::size_t i = 2000; i < frames; ++i) {
            ownStep = std::max({ownStep, gap((*o)[i], (*o)[i - 1]), gap((*x)[i - 1], (*x)[i - 2])});
            largest = std::max(largest, gap((*y)[i], (*y)[i - 1]));
            if (i % 6000 == 0) {
                differenceAtSwitch = std::max(differenceAtSwitch, gap((*o)[i], (*x)[i - 1]));
            }
        }
    }
    const double bound = ownStep + 2.0 / kBypassFadeFrames;
    EXPECT_GT(differenceAtSwitch, bound) << "the fixture switches where a hard switch would click";
    EXPECT_LE(largest, bound);
}

} // namespace
