// The block forms must give the bits of the per-sample chains at every split and buffer layout.

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include <gtest/gtest.h>

#include "bits.h"
#include "blocks.h"
#include "blocks_by_width.h"
#include "blocks_coefficient_cache.h"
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

// The pair form must give what two calls of the channel form give, one channel after the other,
// for every way a host may lay out the buffers: also where the first channel's outputs are the
// second one's inputs, which then read the processed samples, and with envelopes out of step.
TEST(Blocks, ChannelPairActsAsTwoCallsInChannelOrderAtEveryLayout) {
    enum class PairLayout { Separate, InPlace, Interleaved, Crossed, Chained };
    const std::size_t frames = 5000;
    const std::vector<float> a = hostileSignal(frames, 51), b = hostileSignal(frames, 52);
    const BlockCoefficients c = computeBlockCoefficients({0.7f, 0.45f, 0.8f}, 48000.0);
    const BlockCoefficients other = computeBlockCoefficients({0.2f, 0.9f, 0.5f}, 44100.0);
    const std::size_t lengths[] = {1, 7, 64, 17, 200, 32, 3, 65};
    for (PairLayout layout : {PairLayout::Separate, PairLayout::InPlace, PairLayout::Interleaved,
                              PairLayout::Crossed, PairLayout::Chained}) {
        for (bool inStep : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "layout " << static_cast<int>(layout)
                                              << (inStep ? ", in step" : ", out of step"));
            std::srand(61);
            ChannelCoreState refA, refB;
            resetChannelCore(refA);
            resetChannelCore(refB);
            if (!inStep) { // another phase step moves the second envelope's phase elsewhere
                float scratch[5];
                processChannelBlock(refB, other, b.data(), scratch, 5, 1);
            }
            ChannelCoreState blkA = refA, blkB = refB;
            // Buffers 0 and 1 hold the inputs (interleaved: buffer 0 holds both), 2 and 3 the
            // separate outputs; the block and the reference each get their own copy.
            const bool interleaved = layout == PairLayout::Interleaved;
            const std::size_t stride = interleaved ? 2 : 1;
            std::vector<float> ref[4], blk[4];
            ref[0] = interleaved ? std::vector<float>(2 * frames) : a;
            ref[1] = b;
            if (interleaved) {
                for (std::size_t i = 0; i < frames; ++i) {
                    ref[0][2 * i] = a[i];
                    ref[0][2 * i + 1] = b[i];
                }
            }
            ref[2] = ref[3] = std::vector<float>(frames, 9.0f);
            for (int k = 0; k < 4; ++k) {
                blk[k] = ref[k];
            }
            const auto run = [&](std::vector<float>* buf, std::size_t at, std::size_t n, bool pair,
                                 ChannelCoreState& sa, ChannelCoreState& sb) {
                float* inA = buf[0].data() + at * stride;
                float* inB = interleaved ? inA + 1 : buf[1].data() + at;
                float* outA = layout == PairLayout::Separate ? buf[2].data() + at
                              : layout == PairLayout::Crossed || layout == PairLayout::Chained
                                  ? inB
                                  : inA;
                float* outB = layout == PairLayout::Separate || layout == PairLayout::Chained
                                  ? buf[3].data() + at
                              : layout == PairLayout::Crossed ? inA
                                                              : inB;
                if (pair) {
                    processChannelPairBlock(sa, sb, c, inA, outA, inB, outB, n, stride);
                } else {
                    processChannelBlock(sa, c, inA, outA, n, stride);
                    processChannelBlock(sb, c, inB, outB, n, stride);
                }
            };
            for (std::size_t at = 0, k = 0; at < frames; ++k) {
                const std::size_t n = std::min(lengths[k % 8], frames - at);
                run(ref, at, n, false, refA, refB);
                run(blk, at, n, true, blkA, blkB);
                at += n;
            }
            for (int k = 0; k < 4; ++k) {
                for (std::size_t i = 0; i < ref[k].size(); ++i) {
                    ASSERT_EQ(bitsOf(blk[k][i]), bitsOf(ref[k][i]))
                        << "buffer " << k << ", value " << i;
                }
            }
            EXPECT_EQ(bitsOf(blkB.envelope.phase), bitsOf(refB.envelope.phase));
            EXPECT_EQ(blkB.noise.value, refB.noise.value);
        }
    }
}

} // namespace

namespace {

// Signals aimed at the block forms' own edge paths: the clip delay shortcut, the vector dither's
// fallback for zero, subnormal and non-finite outputs, the envelope's segment bookkeeping.
enum class Kind { Silent, NaNLeft, NaNBoth, SteadyOverload, Subnormal, Hostile };

std::vector<float> edgeSignal(Kind kind, bool left, std::size_t frames) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> s(frames, 0.0f);
    signals::SignalRandom random(left ? 11 : 12);
    for (std::size_t i = 0; i < frames; ++i) {
        switch (kind) {
        case Kind::Silent:
            s[i] = i % 2 ? -0.0f : 0.0f;
            break;
        case Kind::NaNLeft:
            s[i] = left && i % 37 < 3 ? nan : static_cast<float>(random.bipolar());
            break;
        case Kind::NaNBoth:
            s[i] = i % 101 < 2 ? nan : static_cast<float>(random.bipolar() * 3.0);
            break;
        case Kind::SteadyOverload:
            s[i] = (i / 50) % 2 ? 2.0f : -6.0f;
            break;
        case Kind::Subnormal:
            s[i] = static_cast<float>(random.bipolar() * 1e-36);
            break;
        case Kind::Hostile:
            break;
        }
    }
    return kind == Kind::Hostile ? hostileSignal(frames, left ? 21 : 22) : s;
}

// Runs all four block forms over the signal in blocks of the given lengths (cycled) and checks
// every output against the per-sample chains.
void checkAllForms(const blockwidths::BlockForms& forms, const std::vector<float>& left,
                   const std::vector<float>& right, const BlockCoefficients& c,
                   const std::vector<std::size_t>& lengths) {
    std::srand(17);
    LinkedCoreState ref32, ref64;
    resetLinkedCore(ref32);
    ref64 = ref32;
    LinkedCoreState blk32 = ref32, blk64 = ref32;
    ChannelCoreState refCh, blkCh;
    resetChannelCore(refCh);
    blkCh = refCh;
    // The pair form takes left and right as two independent channels.
    ChannelCoreState refA = refCh, refB;
    resetChannelCore(refB);
    ChannelCoreState blkA = refA, blkB = refB;
    std::vector<float> outL(left.size()), outR(left.size()), outCh(left.size());
    std::vector<float> outA(left.size()), outB(left.size());
    const std::vector<double> l64(left.begin(), left.end()), r64(right.begin(), right.end());
    std::vector<double> outL64(left.size()), outR64(left.size());
    std::size_t at = 0;
    for (std::size_t k = 0; at < left.size(); ++k) {
        const std::size_t n = std::min(lengths[k % lengths.size()], left.size() - at);
        forms.linked32(blk32, c, &left[at], &right[at], &outL[at], &outR[at], n);
        forms.linked64(blk64, c, &l64[at], &r64[at], &outL64[at], &outR64[at], n);
        forms.channel(blkCh, c, &left[at], &outCh[at], n, 1);
        forms.channelPair(blkA, blkB, c, &left[at], &outA[at], &right[at], &outB[at], n, 1);
        at += n;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        const StereoFrame<float> f = processLinkedFrame32(ref32, c, left[i], right[i]);
        const StereoFrame<double> g = processLinkedFrame64(ref64, c, left[i], right[i]);
        ASSERT_EQ(bitsOf(outL[i]), bitsOf(f.left)) << "linked32 left, frame " << i;
        ASSERT_EQ(bitsOf(outR[i]), bitsOf(f.right)) << "linked32 right, frame " << i;
        ASSERT_EQ(bitsOf(outL64[i]), bitsOf(g.left)) << "linked64 left, frame " << i;
        ASSERT_EQ(bitsOf(outR64[i]), bitsOf(g.right)) << "linked64 right, frame " << i;
        ASSERT_EQ(bitsOf(outCh[i]), bitsOf(processChannelSample(refCh, c, left[i])))
            << "channel, frame " << i;
        ASSERT_EQ(bitsOf(outA[i]), bitsOf(processChannelSample(refA, c, left[i])))
            << "pair, first channel, frame " << i;
        ASSERT_EQ(bitsOf(outB[i]), bitsOf(processChannelSample(refB, c, right[i])))
            << "pair, second channel, frame " << i;
    }
    // The states carry on alike.
    EXPECT_EQ(blk32.noiseLeft.value, ref32.noiseLeft.value);
    EXPECT_EQ(blk64.noiseRight.value, ref64.noiseRight.value);
    EXPECT_EQ(blkCh.noise.value, refCh.noise.value);
    EXPECT_EQ(bitsOf(blk32.envelope.phase), bitsOf(ref32.envelope.phase));
    EXPECT_EQ(bitsOf(blkCh.clip.held), bitsOf(refCh.clip.held));
    EXPECT_EQ(blkB.noise.value, refB.noise.value);
    EXPECT_EQ(bitsOf(blkB.envelope.accumulator), bitsOf(refB.envelope.accumulator));
}

// Every instruction-set variant this processor runs (the baseline and, where present, the wider).
std::vector<blockwidths::BlockForms> variants() {
    using blockwidths::BlockIsa;
    std::vector<blockwidths::BlockForms> v;
    const int widest = static_cast<int>(blockwidths::widestBlockIsa());
    for (int isa = std::min(widest, static_cast<int>(BlockIsa::sse2)); isa <= widest; ++isa) {
        v.push_back(blockwidths::blockForms(static_cast<BlockIsa>(isa)));
    }
    return v;
}

struct CoefficientCase {
    const char* name;
    CompressorParams params;
    double rate;
};

const CoefficientCase kCoefficientCases[] = {
    {"defaults", {}, 48000.0},
    {"phaseStep 1, every sample ends a period", {0.7f, 1.0f, 0.5f}, 44100.0},
    {"wet 1 skips the mix", {1.0f, 0.3f, 1.0f}, 96000.0},
    {"wet 0, comp 0", {0.0f, 0.0f, 0.0f}, 44100.0},
    {"parameters outside 0..1", {1.7f, -0.4f, 1.3f}, 48000.0},
    {"negative wet, huge comp", {9.0f, 0.9f, -0.5f}, 22050.0},
};

TEST(Blocks, EdgeSignalsCoefficientsAndLengthsAroundTheVectorWidths) {
    const std::vector<std::size_t> lengthSets[] = {{1},
                                                   {2},
                                                   {3},
                                                   {16, 17},
                                                   {32},
                                                   {33, 48, 49},
                                                   {63},
                                                   {64},
                                                   {65},
                                                   {127, 128, 129},
                                                   {0, 5, 0, 1, 200},
                                                   {4096}};
    for (const CoefficientCase& cc : kCoefficientCases) {
        const BlockCoefficients c = computeBlockCoefficients(cc.params, cc.rate);
        for (Kind kind : {Kind::Silent, Kind::NaNLeft, Kind::NaNBoth, Kind::SteadyOverload,
                          Kind::Subnormal, Kind::Hostile}) {
            const std::vector<float> l = edgeSignal(kind, true, 3000);
            const std::vector<float> r = edgeSignal(kind, false, 3000);
            for (const blockwidths::BlockForms& forms : variants()) {
                for (const std::vector<std::size_t>& lengths : lengthSets) {
                    SCOPED_TRACE(::testing::Message()
                                 << forms.name << ", " << cc.name << ", signal "
                                 << static_cast<int>(kind) << ", first length " << lengths[0]);
                    checkAllForms(forms, l, r, c, lengths);
                    if (::testing::Test::HasFatalFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

// Every block length up to two runs, over patches of loud frames and of frames that take the
// guard on either channel or both, beside samples too small to outweigh a guard value: a block of
// one run takes its own path by whether the guard may change a detector value, and makes its
// words in stretches whose ends depend on the length.
TEST(Blocks, EveryShortLengthWithGuardedPatchesAnywhere) {
    const float guarded[] = {0.0f, -0.0f, 1e-30f, -1e-40f};
    signals::SignalRandom random(41);
    const auto other = [&random]() {
        const std::uint64_t pick = random.next() % 64;
        if (pick == 0) {
            return std::numeric_limits<float>::quiet_NaN();
        }
        // A quarter around the guard values (up to 5.07e-8), the rest loud.
        return static_cast<float>(random.bipolar() * (pick < 16 ? 1e-7 : 1.5));
    };
    std::vector<float> l(6000), r(6000);
    for (std::size_t i = 0; i < l.size();) {
        const std::size_t end = std::min(l.size(), i + 1 + random.next() % 150);
        const std::uint64_t kind = random.next() % 5; // 0, 1: loud; 2: left, 3: right, 4: both
        for (; i < end; ++i) {
            l[i] = kind == 2 || kind == 4 ? guarded[random.next() % 4] : other();
            r[i] = kind == 3 || kind == 4 ? guarded[random.next() % 4] : other();
        }
    }
    const BlockCoefficients c = computeBlockCoefficients({0.8f, 0.7f, 0.6f}, 48000.0);
    for (const blockwidths::BlockForms& forms : variants()) {
        for (std::size_t n = 1; n <= 130; ++n) {
            SCOPED_TRACE(::testing::Message() << forms.name << ", length " << n);
            checkAllForms(forms, l, r, c, {n});
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

// Strided channels and crossed stereo buffers through every variant, not only the one chosen.
TEST(Blocks, EveryVariantHandlesStridesAndCrossedBuffers) {
    const std::vector<float> l = hostileSignal(5000, 31), r = hostileSignal(5000, 32);
    const BlockCoefficients c = computeBlockCoefficients({0.9f, 0.6f, 0.8f}, 48000.0);
    for (const blockwidths::BlockForms& forms : variants()) {
        SCOPED_TRACE(forms.name);
        for (std::size_t stride : {2, 3}) {
            std::srand(3);
            ChannelCoreState ref, blk;
            resetChannelCore(ref);
            blk = ref;
            std::vector<float> buf(l.size() * stride, 7.0f);
            for (std::size_t i = 0; i < l.size(); ++i) {
                buf[i * stride] = l[i];
            }
            for (std::size_t at = 0, k = 0; at < l.size(); ++k) {
                const std::size_t n = std::min<std::size_t>(k % 7 * 13 + 1, l.size() - at);
                forms.channel(blk, c, &buf[at * stride], &buf[at * stride], n, stride);
                at += n;
            }
            for (std::size_t i = 0; i < l.size() * stride; ++i) {
                ASSERT_EQ(bitsOf(buf[i]),
                          bitsOf(i % stride ? 7.0f : processChannelSample(ref, c, l[i / stride])))
                    << "stride " << stride << ", sample " << i;
            }
        }
        std::srand(4);
        LinkedCoreState ref, blk;
        resetLinkedCore(ref);
        blk = ref;
        std::vector<float> a = l, b = r;
        for (std::size_t at = 0, k = 0; at < l.size(); ++k) {
            const std::size_t n = std::min<std::size_t>(k % 5 * 31 + 3, l.size() - at);
            forms.linked32(blk, c, &a[at], &b[at], &b[at], &a[at], n); // crossed
            at += n;
        }
        for (std::size_t i = 0; i < l.size(); ++i) {
            const StereoFrame<float> f = processLinkedFrame32(ref, c, l[i], r[i]);
            ASSERT_EQ(bitsOf(b[i]), bitsOf(f.left)) << "frame " << i;
            ASSERT_EQ(bitsOf(a[i]), bitsOf(f.right)) << "frame " << i;
        }
    }
}

#if defined(__SSE2__)
// The Audio Unit runs with flush-to-zero and denormals-are-zero set; the block forms must still
// give the per-sample chains' bits under that mode (the chains change under it too).
TEST(Blocks, SameBitsUnderFlushToZeroAndDenormalsAreZero) {
    const unsigned saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040u);
    for (const CoefficientCase& cc : kCoefficientCases) {
        SCOPED_TRACE(cc.name);
        const BlockCoefficients c = computeBlockCoefficients(cc.params, cc.rate);
        for (Kind kind : {Kind::Subnormal, Kind::Hostile, Kind::Silent}) {
            for (const blockwidths::BlockForms& forms : variants()) {
                SCOPED_TRACE(forms.name);
                checkAllForms(forms, edgeSignal(kind, true, 5000), edgeSignal(kind, false, 5000), c,
                              {1, 64, 333, 2});
            }
        }
    }
    _mm_setcsr(saved);
}
#endif

} // namespace

namespace {

TEST(BlockCoefficientCache, GivesTheComputedCoefficientsAcrossChanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        CompressorParams params;
        double rate;
    } sequence[] = {{{}, 48000.0},
                    {{}, 48000.0},
                    {{0.5f, 0.7f, 0.5f}, 48000.0},
                    {{0.5f, 0.7f, 0.5f}, 44100.0},
                    {{-0.0f, 0.7f, 0.5f}, 44100.0},
                    {{0.0f, 0.7f, 0.5f}, 44100.0},
                    {{0.3f, nan, 0.2f}, 0.0},
                    {{0.3f, nan, 0.2f}, 0.0},
                    {{0.3f, 0.1f, 0.2f}, 0.0}};
    BlockCoefficientCache cache;
    for (const auto& step : sequence) {
        const BlockCoefficients expected = computeBlockCoefficients(step.params, step.rate);
        const BlockCoefficients& got = cache.get(step.params, step.rate);
        EXPECT_EQ(bitsOf(got.compScale), bitsOf(expected.compScale));
        EXPECT_EQ(bitsOf(got.makeUp), bitsOf(expected.makeUp));
        EXPECT_EQ(bitsOf(got.phaseStep), bitsOf(expected.phaseStep));
        EXPECT_EQ(bitsOf(got.wet), bitsOf(expected.wet));
    }
}

} // namespace
