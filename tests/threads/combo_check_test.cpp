// The combination check itself: blocks that broke the rule must match no combination.

#include <gtest/gtest.h>

#include "blocks.h"
#include "chains.h"
#include "parameter_combos.h"

using namespace tovrane;
using namespace tovrane::threadtest;

namespace {

// A block rendered with one of these faults, from a state that has run a while.
TEST(ComboCheck, BlocksThatMixedValuesMatchNoCombination) {
    constexpr double kRate = 44100.0;
    constexpr std::size_t kFrames = 64;
    const std::vector<float> in = moderateSignal(4096 + kFrames, 9);
    ChannelCoreState warm;
    std::srand(3);
    resetChannelCore(warm);
    std::vector<float> scratch(4096);
    // These 4096 frames move the state away from its reset values, and the block under test
    // continues the signal right after them.
    processChannelBlock(warm, computeBlockCoefficients(comboParams(0), kRate),
                        {in.data(), scratch.data(), 4096, 1});
    const float* block = in.data() + 4096;
    // Combo 4 is Comp 0.1, Speed 0.6, Dry/Wet 0.3 (4 % 3 = 1, 4 / 3 % 3 = 1, 4 / 9 = 0); combo 26
    // is 0.15, 0.95, 0.85. All three values differ, so a switch from a to b changes every
    // parameter.
    const BlockCoefficients a = computeBlockCoefficients(comboParams(4), kRate);
    const BlockCoefficients b = computeBlockCoefficients(comboParams(26), kRate);

    const struct {
        const char* fault;
        std::size_t switchAt; // frames rendered with a before b takes over
        BlockCoefficients second;
    } cases[] = {
        {"new values from the middle of the block", kFrames / 2, b},
        {"new values for the last two frames", kFrames - 2, b},
        {"Comp read twice: make-up from a later value", 0,
         [&] {
             // With switchAt 0 the whole block runs on this set, so the fault is a mix of
             // coefficients from two combinations, not a change in mid-block.
             BlockCoefficients m = a;
             m.makeUp = b.makeUp;
             return m;
         }()},
        {"Speed changed after the first frame", 1,
         [&] {
             BlockCoefficients m = a;
             m.phaseStep = b.phaseStep;
             return m;
         }()},
    };
    for (const auto& c : cases) {
        ChannelCoreState s = warm;
        std::vector<float> out(kFrames);
        // s carries over from the first call to the second, so the coefficients are the only thing
        // that changes at the split. In the make-up case this call gets zero frames.
        processChannelBlock(s, a, {block, out.data(), c.switchAt, 1});
        processChannelBlock(s, c.second,
                            {block + c.switchAt, out.data() + c.switchAt, kFrames - c.switchAt, 1});
        std::array<ChannelCoreState, kCombos> after;
        int matched = -1;
        // The search starts from warm, the state before the block, and not from s, which the
        // faulty rendering has already advanced.
        const int matches = matchCombos(
            warm, out,
            [&](ChannelCoreState& st, const CompressorParams& p, std::vector<float>& o) {
                processChannelBlock(st, computeBlockCoefficients(p, kRate),
                                    {block, o.data(), kFrames, 1});
            },
            after, matched);
        EXPECT_EQ(matches, 0) << c.fault;
    }
    // And the unbroken block is found.
    ChannelCoreState s = warm;
    // Without this positive case, a check that never matched anything would pass the loop above.
    std::vector<float> out(kFrames);
    processChannelBlock(s, a, {block, out.data(), kFrames, 1});
    std::array<ChannelCoreState, kCombos> after;
    int matched = -1;
    EXPECT_EQ(matchCombos(
                  warm, out,
                  [&](ChannelCoreState& st, const CompressorParams& p, std::vector<float>& o) {
                      processChannelBlock(st, computeBlockCoefficients(p, kRate),
                                          {block, o.data(), kFrames, 1});
                  },
                  after, matched),
              1);
    EXPECT_EQ(matched, 4);
}

} // namespace
