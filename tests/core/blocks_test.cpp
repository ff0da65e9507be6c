// The block forms must give the bits of the per-sample chains at every split and buffer layout.

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "blocks.h"
#include "blocks_by_width.h"
#include "blocks_coefficient_cache.h"
#include "denormal_mode.h"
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

// Where a check puts the outputs: the stereo forms' beside their inputs, on them or crossed over
// (left out on the right input and back); the channel forms' samples lie `stride` floats apart
// (a pair's second channel one float after the first where the stride allows), their outputs on
// their inputs or in buffers of their own; the floats between the samples must stay untouched.
struct Buffers {
    Layout stereo = Layout::Separate;
    std::size_t stride = 1;
    bool channelInPlace = false;
};

// The entry points of blocks.h as a table of forms, beside the variants' own tables.
const blockwidths::BlockForms kEntryPoints = {processLinkedBlock32,
                                              processLinkedBlock64,
                                              processChannelBlock,
                                              processChannelPairBlock,
                                              nullptr,
                                              "entry points"};

template <typename Sample> struct StereoBuffers {
    std::vector<Sample> left, right, outLeft, outRight;
    StereoBuffers(const std::vector<float>& l, const std::vector<float>& r)
        : left(l.begin(), l.end()), right(r.begin(), r.end()), outLeft(l.size()),
          outRight(l.size()) {}
    Sample* outL(Layout layout) {
        return layout == Layout::Separate  ? outLeft.data()
               : layout == Layout::InPlace ? left.data()
                                           : right.data();
    }
    Sample* outR(Layout layout) {
        return layout == Layout::Separate  ? outRight.data()
               : layout == Layout::InPlace ? right.data()
                                           : left.data();
    }
};

// The meter's source each form left after a block: the reduction factor of the chain's envelope
// after each frame, lowest over the block's frames.
struct BlockMeters {
    std::size_t end; // the frame after the block
    double of[5];    // linked32, linked64, channel, the pair's first and second channel
};

// Runs all four block forms of a table over the signal in blocks of the given lengths (cycled)
// and checks every output against the per-sample chains, that the states carry on alike, and
// each block's lowest wet gain against the chains' gain over the same frames.
void checkAllForms(const blockwidths::BlockForms& forms, const std::vector<float>& left,
                   const std::vector<float>& right, const BlockCoefficients& c,
                   const std::vector<std::size_t>& lengths, const Buffers& buffers = {},
                   unsigned seed = 17) {
    std::srand(seed);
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

    const std::size_t frames = left.size(), stride = buffers.stride;
    StereoBuffers<float> s32(left, right);
    StereoBuffers<double> s64(left, right);
    const float inMark = 123.0f, outMark = 456.0f;
    std::vector<float> channelIn(frames * stride, inMark), channelOut(frames * stride, outMark);
    // The pair's channels: interleaved in one buffer where the stride leaves room, else apart.
    const bool interleaved = stride > 1;
    std::vector<float> pairIn[2], pairOut[2];
    for (int k = 0; k < 2; ++k) {
        pairIn[k].assign(frames * stride, inMark);
        pairOut[k].assign(frames * stride, outMark);
    }
    for (std::size_t i = 0; i < frames; ++i) {
        channelIn[i * stride] = left[i];
        pairIn[0][i * stride] = left[i];
        (interleaved ? pairIn[0][i * stride + 1] : pairIn[1][i * stride]) = right[i];
    }
    float* channelDst = buffers.channelInPlace ? channelIn.data() : channelOut.data();
    float* pairSrc[2] = {pairIn[0].data(), interleaved ? pairIn[0].data() + 1 : pairIn[1].data()};
    float* pairDst[2] = {buffers.channelInPlace ? pairSrc[0] : pairOut[0].data(),
                         buffers.channelInPlace ? pairSrc[1]
                         : interleaved          ? pairOut[0].data() + 1
                                                : pairOut[1].data()};

    std::vector<BlockMeters> meters;
    std::size_t at = 0;
    for (std::size_t k = 0; at < frames; ++k) {
        const std::size_t n = std::min(lengths[k % lengths.size()], frames - at);
        const Layout layout = buffers.stereo;
        forms.linked32(blk32, c,
                       {s32.left.data() + at, s32.right.data() + at, s32.outL(layout) + at,
                        s32.outR(layout) + at, n});
        forms.linked64(blk64, c,
                       {s64.left.data() + at, s64.right.data() + at, s64.outL(layout) + at,
                        s64.outR(layout) + at, n});
        const std::size_t o = at * stride;
        forms.channel(blkCh, c, {channelIn.data() + o, channelDst + o, n, stride});
        forms.channelPair(blkA, blkB, c, {pairSrc[0] + o, pairDst[0] + o, n, stride},
                          {pairSrc[1] + o, pairDst[1] + o, n, stride});
        at += n;
        meters.push_back({at,
                          {blk32.lowestWetGain, blk64.lowestWetGain, blkCh.lowestWetGain,
                           blkA.lowestWetGain, blkB.lowestWetGain}});
    }
    const float* l32 = s32.outL(buffers.stereo);
    const float* r32 = s32.outR(buffers.stereo);
    const double* l64 = s64.outL(buffers.stereo);
    const double* r64 = s64.outR(buffers.stereo);
    std::size_t i = 0;
    for (const BlockMeters& block : meters) {
        double lowest[5] = {1.0, 1.0, 1.0, 1.0, 1.0};
        for (; i < block.end; ++i) {
            const StereoFrame<float> f = processLinkedFrame32(ref32, c, left[i], right[i]);
            const StereoFrame<double> g = processLinkedFrame64(ref64, c, left[i], right[i]);
            ASSERT_EQ(bitsOf(l32[i]), bitsOf(f.left)) << "linked32 left, frame " << i;
            ASSERT_EQ(bitsOf(r32[i]), bitsOf(f.right)) << "linked32 right, frame " << i;
            ASSERT_EQ(bitsOf(l64[i]), bitsOf(g.left)) << "linked64 left, frame " << i;
            ASSERT_EQ(bitsOf(r64[i]), bitsOf(g.right)) << "linked64 right, frame " << i;
            ASSERT_EQ(bitsOf(channelDst[i * stride]),
                      bitsOf(processChannelSample(refCh, c, left[i])))
                << "channel, frame " << i;
            ASSERT_EQ(bitsOf(pairDst[0][i * stride]),
                      bitsOf(processChannelSample(refA, c, left[i])))
                << "pair, first channel, frame " << i;
            ASSERT_EQ(bitsOf(pairDst[1][i * stride]),
                      bitsOf(processChannelSample(refB, c, right[i])))
                << "pair, second channel, frame " << i;
            const EnvelopeState* envelopes[5] = {&ref32.envelope, &ref64.envelope, &refCh.envelope,
                                                 &refA.envelope, &refB.envelope};
            for (int k = 0; k < 5; ++k) {
                lowest[k] = lowerGain(lowest[k], reductionGain(reductionNow(*envelopes[k], c)));
            }
        }
        for (int k = 0; k < 5; ++k) {
            ASSERT_EQ(bitsOf(block.of[k]), bitsOf(lowest[k]))
                << "lowest wet gain of form " << k << ", block ending at frame " << block.end;
        }
    }
    // The floats between a channel's samples stay as they were.
    const float channelMark = buffers.channelInPlace ? inMark : outMark;
    for (std::size_t i = 0; i < frames * stride; ++i) {
        if (i % stride != 0) {
            ASSERT_EQ(channelDst[i], channelMark) << "float " << i;
            if (!interleaved || i % stride != 1) {
                ASSERT_EQ((buffers.channelInPlace ? pairIn : pairOut)[0][i], channelMark)
                    << "pair, float " << i;
            }
        }
    }
    EXPECT_EQ(blk32.noiseLeft.value, ref32.noiseLeft.value);
    EXPECT_EQ(blk64.noiseRight.value, ref64.noiseRight.value);
    EXPECT_EQ(blkCh.noise.value, refCh.noise.value);
    EXPECT_EQ(bitsOf(blk32.envelope.phase), bitsOf(ref32.envelope.phase));
    EXPECT_EQ(bitsOf(blkCh.clip.held), bitsOf(refCh.clip.held));
    EXPECT_EQ(blkB.noise.value, refB.noise.value);
    EXPECT_EQ(bitsOf(blkB.envelope.accumulator), bitsOf(refB.envelope.accumulator));
}

// The entry points over long hostile signals in random splits, at every stereo layout and at
// channel strides beside and in place.
TEST(Blocks, EntryPointsMatchThePerSampleChainsAtEveryLayoutAndStride) {
    const BlockCoefficients linked = computeBlockCoefficients({0.8f, 0.55f, 0.7f}, 48000.0);
    const std::vector<float> l = hostileSignal(100000, 1), r = hostileSignal(100000, 2);
    for (Layout layout : {Layout::Separate, Layout::InPlace, Layout::Crossed}) {
        for (std::uint64_t splitSeed : {3, 4}) {
            SCOPED_TRACE(::testing::Message()
                         << "layout " << static_cast<int>(layout) << ", splits " << splitSeed);
            checkAllForms(kEntryPoints, l, r, linked, randomSplits(l.size(), splitSeed), {layout},
                          5);
        }
    }
    const BlockCoefficients channel = computeBlockCoefficients({0.6f, 0.35f, 0.9f}, 44100.0);
    const std::vector<float> a = hostileSignal(60000, 7), b = hostileSignal(60000, 8);
    for (std::size_t stride : {1, 2, 3, 8}) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "stride " << stride << (inPlace ? ", in place" : ""));
            checkAllForms(kEntryPoints, a, b, channel, randomSplits(a.size(), stride),
                          {Layout::Separate, stride, inPlace}, 9);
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
                processChannelBlock(refB, other, {b.data(), scratch, 5, 1});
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
                    processChannelPairBlock(sa, sb, c, {inA, outA, n, stride},
                                            {inB, outB, n, stride});
                } else {
                    processChannelBlock(sa, c, {inA, outA, n, stride});
                    processChannelBlock(sb, c, {inB, outB, n, stride});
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

// Every variant this processor runs: the per-sample chains' own table, the baseline and, where
// present, the wider ones.
std::vector<blockwidths::BlockForms> variants() {
    using blockwidths::BlockIsa;
    std::vector<blockwidths::BlockForms> v;
    const int widest = static_cast<int>(blockwidths::widestBlockIsa());
    for (int isa = static_cast<int>(BlockIsa::chains); isa <= widest; ++isa) {
        v.push_back(blockwidths::blockForms(static_cast<BlockIsa>(isa)));
    }
    return v;
}

// The suite's loops reach the AVX-512 variant only where this processor runs it; say so where it
// does not, rather than pass on the narrower variants alone.
TEST(Blocks, SuiteRunsTheAvx512VariantWhereTheProcessorHasIt) {
    using blockwidths::BlockIsa;
    if (blockwidths::widestBlockIsa() < BlockIsa::avx512) {
        GTEST_SKIP() << "this build or processor has no AVX-512 variant (AVX-512F/DQ/BW/VL)";
    }
    EXPECT_STREQ(blockwidths::blockForms(BlockIsa::avx512).name, "avx512");
    EXPECT_STREQ(variants().back().name, "avx512");
}

struct CoefficientCase {
    const char* name;
    CompressorParams params;
    double rate;
    double phaseStep = 0.0; // where nonzero, in place of the computed one

    BlockCoefficients coefficients() const {
        BlockCoefficients c = computeBlockCoefficients(params, rate);
        if (phaseStep != 0.0) {
            c.phaseStep = phaseStep;
        }
        return c;
    }
};

const CoefficientCase kCoefficientCases[] = {
    {"defaults", {}, 48000.0},
    {"phaseStep 1, every sample ends a period", {0.7f, 1.0f, 0.5f}, 44100.0},
    {"wet 1 skips the mix", {1.0f, 0.3f, 1.0f}, 96000.0},
    {"wet 0, comp 0", {0.0f, 0.0f, 0.0f}, 44100.0},
    {"parameters outside 0..1", {1.7f, -0.4f, 1.3f}, 48000.0},
    {"negative wet, huge comp", {9.0f, 0.9f, -0.5f}, 22050.0},
    // No computed step is dyadic; this one lands the phase on exactly 1.0, which ends no period.
    {"phaseStep 1/8, the phase lands on 1.0", {0.8f, 0.5f, 0.6f}, 48000.0, 0.125},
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
        const BlockCoefficients c = cc.coefficients();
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
        const std::size_t end =
            std::min(l.size(), i + 1 + static_cast<std::size_t>(random.next() % 150));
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

// Gain outputs that round to subnormal floats, which the vector dithers leave to the per-sample
// form, in the pair form for each channel of a group. No signal reaches them from a reset state
// in a test's time: here the envelopes start at points a few units of 2^-53 below a reduction of
// 1 (compScale is 1), so that the gain is that small and quiet inputs just above the guard's
// threshold come out near 1e-39; a louder sample now and then puts normal floats beside them.
TEST(Blocks, GainOutputsThatRoundToSubnormalFloats) {
    BlockCoefficients c = computeBlockCoefficients({0.125f, 0.5f, 1.0f}, 48000.0);
    ASSERT_EQ(c.compScale, 1.0);
    c.phaseStep = 1.0 / 1024; // no period ends in the fixture's frames
    const auto envelopeBelowOne = [](int units) {
        const double p = 1.0 - units * 0x1p-53;
        return EnvelopeState{p, p, p, 0.0, 0.0};
    };
    ChannelCoreState refA, refB;
    resetChannelCore(refA);
    resetChannelCore(refB);
    refA.envelope = envelopeBelowOne(1);
    refB.envelope = envelopeBelowOne(3);
    LinkedCoreState refLinked;
    resetLinkedCore(refLinked);
    refLinked.envelope = envelopeBelowOne(2);
    const std::size_t frames = 400;
    std::vector<float> a(frames), b(frames);
    signals::SignalRandom random(71);
    for (std::size_t i = 0; i < frames; ++i) {
        a[i] = static_cast<float>(random.bipolar() * 2e-23);
        b[i] = random.next() % 16 == 0 ? 0.25f : static_cast<float>(random.bipolar() * 4e-23);
        for (float* x : {&a[i], &b[i]}) {
            if (std::fabs(*x) < 1.2e-23f) {
                *x = std::copysign(1.2e-23f, *x);
            }
        }
    }
    const std::size_t lengths[] = {64, 32, 8, 3, 1, 17, 9, 64, 2};
    for (const blockwidths::BlockForms& forms : variants()) {
        SCOPED_TRACE(forms.name);
        ChannelCoreState chainA = refA, chainB = refB, pairA = refA, pairB = refB, single = refA;
        LinkedCoreState chainLinked = refLinked, linked = refLinked;
        std::vector<float> outA(frames), outB(frames), outSingle(frames), outL(frames),
            outR(frames);
        for (std::size_t at = 0, k = 0; at < frames; at += lengths[k++ % 9]) {
            const std::size_t n = std::min(lengths[k % 9], frames - at);
            forms.channelPair(pairA, pairB, c, {a.data() + at, outA.data() + at, n, 1},
                              {b.data() + at, outB.data() + at, n, 1});
            forms.channel(single, c, {a.data() + at, outSingle.data() + at, n, 1});
            forms.linked32(linked, c,
                           {a.data() + at, b.data() + at, outL.data() + at, outR.data() + at, n});
        }
        std::size_t subnormal = 0;
        for (std::size_t i = 0; i < frames; ++i) {
            const float expectedA = processChannelSample(chainA, c, a[i]);
            const StereoFrame<float> f = processLinkedFrame32(chainLinked, c, a[i], b[i]);
            ASSERT_EQ(bitsOf(outA[i]), bitsOf(expectedA)) << "pair, first channel, frame " << i;
            ASSERT_EQ(bitsOf(outB[i]), bitsOf(processChannelSample(chainB, c, b[i])))
                << "pair, second channel, frame " << i;
            ASSERT_EQ(bitsOf(outSingle[i]), bitsOf(expectedA)) << "channel, frame " << i;
            ASSERT_EQ(bitsOf(outL[i]), bitsOf(f.left)) << "linked32 left, frame " << i;
            ASSERT_EQ(bitsOf(outR[i]), bitsOf(f.right)) << "linked32 right, frame " << i;
            subnormal += std::fpclassify(outA[i]) == FP_SUBNORMAL;
            subnormal += std::fpclassify(outB[i]) == FP_SUBNORMAL;
        }
        EXPECT_GT(subnormal, frames / 2) << "the fixture no longer reaches subnormal outputs";
    }
}

// Strided channels and crossed stereo buffers through every variant, not only the one chosen.
TEST(Blocks, EveryVariantHandlesStridesAndCrossedBuffers) {
    const std::vector<float> l = hostileSignal(5000, 31), r = hostileSignal(5000, 32);
    const BlockCoefficients c = computeBlockCoefficients({0.9f, 0.6f, 0.8f}, 48000.0);
    for (const blockwidths::BlockForms& forms : variants()) {
        for (std::size_t stride : {1, 2, 3}) {
            SCOPED_TRACE(::testing::Message() << forms.name << ", stride " << stride);
            // Lengths k % 7 * 13 + 1 for strided channels, k % 5 * 31 + 3 for the stereo ones.
            const std::vector<std::size_t> lengths =
                stride == 1 ? std::vector<std::size_t>{3, 34, 65, 96, 127}
                            : std::vector<std::size_t>{1, 14, 27, 40, 53, 66, 79};
            checkAllForms(forms, l, r, c, lengths, {Layout::Crossed, stride, true},
                          static_cast<unsigned>(stride));
        }
    }
}

// The fallback for processors without SSE2 leaves the meter's source as the vector forms do.
TEST(Blocks, ChainsTableMatchesThePerSampleChains) {
    const std::vector<float> l = edgeSignal(Kind::NaNLeft, true, 3000);
    const std::vector<float> r = edgeSignal(Kind::SteadyOverload, false, 3000);
    const BlockCoefficients c = computeBlockCoefficients({0.9f, 0.6f, 0.8f}, 48000.0);
    checkAllForms(blockwidths::blockForms(blockwidths::BlockIsa::chains), l, r, c,
                  {0, 1, 64, 65, 333});
}

#if defined(__SSE2__)
// The Audio Unit runs with flush-to-zero and denormals-are-zero set; the block forms must still
// give the per-sample chains' bits under that mode (the chains change under it too).
TEST(Blocks, SameBitsUnderFlushToZeroAndDenormalsAreZero) {
    const ScopedDenormalMode flushing;
    for (const CoefficientCase& cc : kCoefficientCases) {
        SCOPED_TRACE(cc.name);
        const BlockCoefficients c = cc.coefficients();
        for (Kind kind : {Kind::Subnormal, Kind::Hostile, Kind::Silent}) {
            for (const blockwidths::BlockForms& forms : variants()) {
                SCOPED_TRACE(forms.name);
                checkAllForms(forms, edgeSignal(kind, true, 5000), edgeSignal(kind, false, 5000), c,
                              {1, 64, 333, 2});
            }
        }
    }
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
