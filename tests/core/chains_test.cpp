/*
 * Checks the per-sample chains that run an input guard, envelope follower, gain stage and clip
 * stage, either for a linked stereo pair or for a single channel. Each test seeds a state,
 * computes coefficients once per block or run, then feeds samples in order, because noise,
 * envelope and clip memory carry over from sample to sample. Expected values come from replaying
 * the stages by hand, from a second state fed the same input, or from fixed bounds. Many
 * comparisons use raw bits, so rounding differences and the sign of zero count.
 */
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "chains.h"
#include "test_signals.h"

using namespace tovrane;

namespace {

// Reset takes its noise seeds from std::rand, so seeding just before it makes the state
// repeatable: equal seeds give equal generators.
LinkedCoreState freshLinked(unsigned seed) {
    std::srand(seed);
    LinkedCoreState s;
    resetLinkedCore(s);
    return s;
}

ChannelCoreState freshChannel(unsigned seed) {
    std::srand(seed);
    ChannelCoreState s;
    resetChannelCore(s);
    return s;
}

// The two draws are taken first, then the seed is set again so that reset sees the same sequence.
// The expected value is the unsigned negation of the draw: a draw of 1 gives 4294967295. Swapping
// the two draws in reset would fail here.
TEST(Chains, ResetSeedsLeftBeforeRightFromRand) {
    std::srand(42);
    const int first = std::rand();
    const int second = std::rand();
    const LinkedCoreState s = freshLinked(42);
    // A zero draw has a negation of zero, which this test does not pin down, so the noise
    // comparison is skipped then.
    if (first != 0 && second != 0) {
        EXPECT_EQ(s.noiseLeft.value, 0u - static_cast<std::uint32_t>(first));
        EXPECT_EQ(s.noiseRight.value, 0u - static_cast<std::uint32_t>(second));
    }
    EXPECT_EQ(s.envelope.phase, 1.0);
    EXPECT_EQ(s.clipLeft.held, 0.0);
}

// One second of silence at 48 kHz goes through both chains, with negative zero on the right input
// so that both signs of zero meet the guard.
TEST(Chains, DigitalSilenceOn32BitPathIsTinyNonZeroNoise) {
    ChannelCoreState channel = freshChannel(1);
    LinkedCoreState linked = freshLinked(1);
    const BlockCoefficients c = computeBlockCoefficients({}, 48000.0);
    // Single outputs may be exactly zero, so only one nonzero value over the whole run is
    // required.
    bool anyNonZero = false;
    for (int i = 0; i < 48000; ++i) {
        const float a = processChannelSample(channel, c, 0.0f);
        const StereoFrame<float> f = processLinkedFrame32(linked, c, 0.0f, -0.0f);
        for (float v : {a, f.left, f.right}) {
            ASSERT_LT(std::fabs(v), 5e-7f);
            anyNonZero = anyNonZero || v != 0.0f;
        }
        // The guard keeps zero out of the envelope.
        ASSERT_GT(channel.envelope.accumulator + channel.envelope.pointNewest, 0.0);
        ASSERT_GT(linked.envelope.accumulator + linked.envelope.pointNewest, 0.0);
    }
    EXPECT_TRUE(anyNonZero);
}

// The clip stage returns the value held from the previous sample, so the first frame yields the
// zero left by reset. Comparing bits also rejects negative zero. Later frames carry what the guard
// put in place of silence.
TEST(Chains, DigitalSilenceOn64BitPathStartsAtZeroThenSmallPositive) {
    LinkedCoreState s = freshLinked(2);
    const BlockCoefficients c = computeBlockCoefficients({}, 44100.0);
    const StereoFrame<double> first = processLinkedFrame64(s, c, 0.0, 0.0);
    EXPECT_EQ(bitsOf(first.left), bitsOf(0.0));
    EXPECT_EQ(bitsOf(first.right), bitsOf(0.0));
    for (int i = 0; i < 10000; ++i) {
        const StereoFrame<double> f = processLinkedFrame64(s, c, 0.0, 0.0);
        ASSERT_GT(f.left, 0.0);
        ASSERT_GT(f.right, 0.0);
        ASSERT_LT(f.left, 5e-7);
    }
}

TEST(Chains, SixtyFourBitPathReturnsTheClipOutputsAndAdvancesBothGenerators) {
    LinkedCoreState s = freshLinked(3);
    // Copied before any processing, so both states start with identical generators and memories.
    LinkedCoreState manual = s;
    const BlockCoefficients c = computeBlockCoefficients({0.8f, 0.3f, 0.7f}, 44100.0);
    const std::vector<float> sig = signals::makeMixedSignal(50000, 3);
    // The right input is the left signal one sample ahead, which makes the channels differ; the
    // loop therefore ends one sample early.
    for (std::size_t i = 0; i + 1 < sig.size(); ++i) {
        const StereoFrame<double> f = processLinkedFrame64(s, c, sig[i], sig[i + 1]);
        const double xl = guardInput(sig[i], manual.noiseLeft);
        const double xr = guardInput(sig[i + 1], manual.noiseRight);
        // One envelope step per frame, driven by the louder guarded channel. Stepping it once per
        // channel would advance it twice and break the match.
        const double r = envelopeStep(manual.envelope, std::fmax(std::fabs(xl), std::fabs(xr)), c);
        ASSERT_EQ(bitsOf(f.left), bitsOf(clipStep(manual.clipLeft, gainStage(xl, r, c))));
        ASSERT_EQ(bitsOf(f.right), bitsOf(clipStep(manual.clipRight, gainStage(xr, r, c))));
        // The generators advance after the guard has read them, even though this path's output is
        // compared with undithered clip results. Advancing earlier would give the guard different
        // noise.
        advanceNoise(manual.noiseLeft);
        advanceNoise(manual.noiseRight);
        ASSERT_EQ(s.noiseLeft.value, manual.noiseLeft.value);
        ASSERT_EQ(s.noiseRight.value, manual.noiseRight.value);
    }
}

// Left and right have separately seeded generators, so bit-equal 64-bit outputs show that their
// noise does not reach the result for these inputs. The 32-bit outputs may differ by at most 6 *
// 2^-23, about 7.2e-7.
TEST(Chains, IdenticalChannelsDifferOnlyByTheirDither) {
    LinkedCoreState a = freshLinked(4);
    LinkedCoreState b = a;
    const BlockCoefficients c = computeBlockCoefficients({0.7f, 0.6f, 0.9f}, 48000.0);
    signals::SignalRandom random(4);
    for (int i = 0; i < 50000; ++i) {
        const float x =
            static_cast<float>(random.bipolar() * 1.3 + (random.unit() < 0.5 ? 0.1 : -0.1));
        const StereoFrame<double> wide = processLinkedFrame64(a, c, x, x);
        ASSERT_EQ(bitsOf(wide.left), bitsOf(wide.right));
        const StereoFrame<float> narrow = processLinkedFrame32(b, c, x, x);
        ASSERT_LE(std::fabs(narrow.left - narrow.right), 3.0f * std::ldexp(1.0f, -23) * 2.0f);
    }
}

// A 64-bit frame that follows 32-bit frames can match the reference only if those frames moved the
// envelope and clip memory identically. The 32-bit outputs themselves are not compared.
TEST(Chains, SwitchingPathsKeepsEnvelopeClipAndNoiseInStep) {
    const std::vector<float> left = signals::makeMixedSignal(60000, 5);
    const std::vector<float> right = signals::makeMixedSignal(60000, 6);
    const BlockCoefficients c = computeBlockCoefficients({0.9f, 0.45f, 0.8f}, 96000.0);
    LinkedCoreState only64 = freshLinked(5);
    LinkedCoreState mixed = only64;
    signals::SignalRandom random(5);
    for (std::size_t i = 0; i < left.size(); ++i) {
        const StereoFrame<double> ref = processLinkedFrame64(only64, c, left[i], right[i]);
        if (random.unit() < 0.5) {
            const StereoFrame<double> f = processLinkedFrame64(mixed, c, left[i], right[i]);
            ASSERT_EQ(bitsOf(f.left), bitsOf(ref.left));
            ASSERT_EQ(bitsOf(f.right), bitsOf(ref.right));
        } else {
            processLinkedFrame32(mixed, c, left[i], right[i]);
        }
    }
    // Generator drift would hardly show in the 64-bit outputs, so the final values are compared
    // directly.
    EXPECT_EQ(mixed.noiseLeft.value, only64.noiseLeft.value);
    EXPECT_EQ(mixed.noiseRight.value, only64.noiseRight.value);
}

TEST(Chains, LinkedChannelsShareOneGain) {
    // The right channel is the left one 42 dB down (an exact power-of-two scale): with one shared
    // gain, and where neither the guard nor the clip stage steps in, its output is the left output
    // scaled the same way, bit for bit. An envelope of its own would reduce it less.
    const std::vector<float> left = signals::makeMixedSignal(60000, 8);
    const BlockCoefficients c = computeBlockCoefficients({1.0f, 0.5f, 1.0f}, 44100.0);
    LinkedCoreState linked = freshLinked(8);
    // Follows the quiet channel alone, as a contrast to the shared envelope.
    ChannelCoreState ownEnvelope = freshChannel(8);
    int compared = 0, ownGainDiffers = 0;
    bool previousUnguarded = false;
    for (float l : left) {
        const float quiet = l * 0x1p-7f;
        // Read before the frame is processed, since the call overwrites the flags. A set flag
        // means the previous left sample clipped, so the coming output is a blended value that no
        // longer scales by 1/128.
        const bool clipped = linked.clipLeft.wasPositiveClip || linked.clipLeft.wasNegativeClip;
        const StereoFrame<double> f = processLinkedFrame64(linked, c, l, quiet);
        // Runs on every frame, compared or not, to keep this envelope and clip memory continuous.
        const double own =
            clipStep(ownEnvelope.clip,
                     gainStage(quiet, envelopeStep(ownEnvelope.envelope, std::fabs(quiet), c), c));
        // The outputs are one sample late: they belong to the previous input.
        if (previousUnguarded && !clipped) {
            ++compared;
            ASSERT_EQ(f.right, f.left * 0x1p-7);
            ownGainDiffers += own != f.right;
        }
        // Tested on the quieter channel, so passing it covers the left one too. It starts false,
        // which leaves out the first frame's reset output.
        previousUnguarded = std::fabs(quiet) >= 1.18e-23f;
    }
    // Without these counts the test could pass having compared almost nothing, or with a gain that
    // an unshared envelope would also give.
    EXPECT_GT(compared, 10000);
    EXPECT_GT(ownGainDiffers, compared / 2);
}

// States persist across blocks while parameters, sample rate and level jump, so stale memory meets
// new coefficients. The 0.96 bound sits slightly above the 0.9549925859 clip level, leaving room
// for the 32-bit path's noise.
TEST(Chains, OutputStaysWithinTheClipRangeForAnyFiniteInput) {
    signals::SignalRandom random(10);
    LinkedCoreState linked = freshLinked(10);
    ChannelCoreState channel = freshChannel(10);
    for (int block = 0; block < 200; ++block) {
        const CompressorParams p{static_cast<float>(random.unit()),
                                 static_cast<float>(random.unit()),
                                 static_cast<float>(random.unit())};
        const BlockCoefficients c = computeBlockCoefficients(p, 22050.0 + random.unit() * 170000.0);
        // The cast truncates before 20 is subtracted: a draw of 0.5 gives exponent 0 and scale 1,
        // a draw of 0.99 gives 2^19.
        const double scale = std::ldexp(1.0, static_cast<int>(random.unit() * 40) - 20);
        for (int i = 0; i < 2000; ++i) {
            const float l = static_cast<float>(random.bipolar() * scale);
            const float r = static_cast<float>(random.bipolar() * scale);
            const StereoFrame<float> a = processLinkedFrame32(linked, c, l, r);
            const StereoFrame<double> b = processLinkedFrame64(linked, c, r, l);
            const float m = processChannelSample(channel, c, l);
            for (double v : {double(a.left), double(a.right), b.left, b.right, double(m)}) {
                ASSERT_LE(std::fabs(v), 0.96);
            }
        }
    }
}

// Processes a signal in blocks of the given lengths, computing coefficients per block as the
// plug-ins do, and returns the 32-bit outputs of both chains.
std::vector<float> processInBlocks(const std::vector<float>& sig,
                                   const std::vector<std::size_t>& blocks) {
    // Fixed seeds on every call make two runs comparable down to the noise.
    LinkedCoreState linked = freshLinked(77);
    ChannelCoreState channel = freshChannel(78);
    std::vector<float> out;
    std::size_t at = 0;
    for (std::size_t b = 0; at < sig.size(); ++b) {
        // Lengths repeat cyclically and the last block is cut to what remains. A zero length only
        // recomputes coefficients, so the list needs at least one nonzero entry for the loop to
        // end.
        const std::size_t n = std::min(blocks[b % blocks.size()], sig.size() - at);
        const BlockCoefficients c = computeBlockCoefficients({0.75f, 0.4f, 0.85f}, 48000.0);
        for (std::size_t i = at; i < at + n; ++i) {
            const StereoFrame<float> f = processLinkedFrame32(linked, c, sig[i], -sig[i] * 0.5f);
            out.push_back(f.left);
            out.push_back(f.right);
            out.push_back(processChannelSample(channel, c, sig[i]));
        }
        at += n;
    }
    return out;
}

// The uneven lengths add up to 5651, so 300000 samples take 53 full cycles plus 497 samples; the
// final 512 block is cut to 489.
TEST(Chains, UnevenBlocksGiveTheSameBitsAsOneBlock) {
    const std::vector<float> sig = signals::makeMixedSignal(300000, 12);
    const std::vector<float> whole = processInBlocks(sig, {sig.size()});
    const std::vector<float> uneven = processInBlocks(sig, {1, 0, 7, 512, 33, 4096, 2, 1000});
    ASSERT_EQ(whole.size(), uneven.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // Three values are stored per sample, so a reported index i belongs to sample i / 3.
        ASSERT_EQ(bitsOf(whole[i]), bitsOf(uneven[i])) << i;
    }
}

} // namespace
