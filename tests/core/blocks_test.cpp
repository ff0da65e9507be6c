// The block forms must give the bits of the per-sample chains at every split and buffer layout.

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "blocks.h"
#include "test_signals.h"

using namespace tovrane;

namespace {

// A mixed signal with NaN, infinities, subnormals, silence and values beyond the clip limit.
std::vector<float> hostileSignal(std::size_t frames, std::uint64_t seed) {
    std::vector<float> s = signals::makeMixedSignal(frames, seed);
    signals::SignalRandom random(seed);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e-40f,
                              -1e-45f,
                              0.0f,
                              -0.0f,
                              5.0f,
                              -7.5f,
                              1e30f};
    for (std::size_t i = 0; i < frames; i += 1 + random.next() % 3000) {
        s[i] = specials[random.next() % (sizeof specials / sizeof specials[0])];
    }
    return s;
}

std::vector<std::size_t> randomSplits(std::size_t total, std::uint64_t seed) {
    signals::SignalRandom random(seed);
    std::vector<std::size_t> splits;
    for (std::size_t at = 0; at < total;) {
        std::size_t n = random.next() % 5 == 0 ? random.next() % 4 : random.next() % 3000;
        n = std::min(n, total - at);
        splits.push_back(n);
        at += n;
    }
    return splits;
}

enum class Layout { Separate, InPlace, Crossed };

template <typename Sample> void checkLinked(Layout layout, const std::vector<std::size_t>& splits) {
    const std::vector<float> l32 = hostileSignal(100000, 1), r32 = hostileSignal(100000, 2);
    const std::vector<Sample> left(l32.begin(), l32.end()), right(r32.begin(), r32.end());
    std::srand(5);
    LinkedCoreState reference;
    resetLinkedCore(reference);
    LinkedCoreState blockState = reference;
    const BlockCoefficients c = computeBlockCoefficients({0.8f, 0.55f, 0.7f}, 48000.0);

    std::vector<Sample> a = left, b = right, outA(left.size()), outB(left.size());
    std::size_t at = 0;
    for (std::size_t n : splits) {
        Sample* inL = a.data() + at;
        Sample* inR = b.data() + at;
        Sample* outL =
            layout == Layout::Separate ? outA.data() + at : (layout == Layout::InPlace ? inL : inR);
        Sample* outR =
            layout == Layout::Separate ? outB.data() + at : (layout == Layout::InPlace ? inR : inL);
        if constexpr (sizeof(Sample) == 4) {
            processLinkedBlock32(blockState, c, inL, inR, outL, outR, n);
        } else {
            processLinkedBlock64(blockState, c, inL, inR, outL, outR, n);
        }
        for (std::size_t i = at; i < at + n; ++i) {
            StereoFrame<Sample> f;
            if constexpr (sizeof(Sample) == 4) {
                f = processLinkedFrame32(reference, c, left[i], right[i]);
            } else {
                f = processLinkedFrame64(reference, c, left[i], right[i]);
            }
            ASSERT_EQ(bitsOf(outL[i - at]), bitsOf(f.left)) << "frame " << i;
            ASSERT_EQ(bitsOf(outR[i - at]), bitsOf(f.right)) << "frame " << i;
        }
        at += n;
    }
}

TEST(Blocks, LinkedFormsMatchThePerSampleChains) {
    for (Layout layout : {Layout::Separate, Layout::InPlace, Layout::Crossed}) {
        SCOPED_TRACE(static_cast<int>(layout));
        checkLinked<float>(layout, randomSplits(100000, 3));
        checkLinked<double>(layout, randomSplits(100000, 4));
    }
}

TEST(Blocks, ChannelFormMatchesThePerSampleChainAtEveryStride) {
    const std::vector<float> sig = hostileSignal(60000, 7);
    const BlockCoefficients c = computeBlockCoefficients({0.6f, 0.35f, 0.9f}, 44100.0);
    for (std::size_t stride : {1, 2, 3, 8}) {
        for (bool inPlace : {false, true}) {
            std::srand(9);
            ChannelCoreState reference;
            resetChannelCore(reference);
            ChannelCoreState blockState = reference;
            std::vector<float> in(sig.size() * stride, 123.0f), out(sig.size() * stride, 456.0f);
            for (std::size_t i = 0; i < sig.size(); ++i) {
                in[i * stride] = sig[i];
            }
            float* dst = inPlace ? in.data() : out.data();
            std::size_t at = 0;
            for (std::size_t n : randomSplits(sig.size(), stride)) {
                processChannelBlock(blockState, c, in.data() + at * stride, dst + at * stride, n,
                                    stride);
                at += n;
            }
            for (std::size_t i = 0; i < sig.size() * stride; ++i) {
                if (i % stride == 0) {
                    ASSERT_EQ(bitsOf(dst[i]),
                              bitsOf(processChannelSample(reference, c, sig[i / stride])));
                } else {
                    ASSERT_EQ(dst[i], inPlace ? 123.0f : 456.0f); // other channels untouched
                }
            }
        }
    }
}

} // namespace
