// One thread renders through TovraneMono while another sets its parameters through the entry,
// or saves, restores and queries. Run under ThreadSanitizer for data races; the combination
// check of parameter_combos.h shows that each kernel call used one set of values read at its
// start.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "au_plugin.h"
#include "blocks.h"
#include "chains.h"
#include "denormal_mode.h"
#include "parameter_combos.h"

using namespace tovrane;
using namespace tovrane::threadtest;

namespace {

constexpr unsigned kSeed = 815;
constexpr double kRate = 44100.0;
constexpr UInt32 kChannels = 2;

void automate(hosting::AuPlugin& au, std::atomic<bool>& stop, std::atomic<long>& changes) {
    std::minstd_rand random(42);
    while (!stop.load()) {
        const UInt32 k = random() % 3;
        au.setParameter(k, kValues[k][random() % 3]);
        changes.fetch_add(1);
    }
}

TEST(AuThreads, EveryKernelCallUsesOneParameterSetReadAtItsStart) {
    hosting::AuPlugin au(TOVRANE_MONO_PATH);
    ASSERT_EQ(au.setStreamFormat(kRate, kChannels), noErr);
    for (UInt32 k = 0; k < 3; ++k) {
        ASSERT_EQ(au.setParameter(k, kValues[k][0]), noErr);
    }
    std::srand(kSeed);
    ASSERT_EQ(au.initialize(), noErr);
    std::array<ChannelCoreState, kChannels> states;
    std::srand(kSeed);
    for (auto& s : states) {
        resetChannelCore(s);
    }

    constexpr std::size_t kTotal = 1 << 18;
    constexpr int kMinOverlapped = 10, kMaxCalls = 40000;
    const std::vector<float> signal[kChannels] = {moderateSignal(kTotal, 3),
                                                  moderateSignal(kTotal, 4)};
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread writer(automate, std::ref(au), std::ref(stop), std::ref(changes));
    while (changes.load() == 0) {
        std::this_thread::yield(); // the writer is running before the first block
    }

    std::minstd_rand random(5);
    std::array<ChannelCoreState, kCombos> after;
    int calls = 0, overlapped = 0, failures = 0;
    std::size_t used = 0;
    // The whole signal once, and on (from its start again) until enough renders have overlapped a
    // change: on a loaded machine the writer may get little time.
    for (std::size_t at = 0;
         failures < 5 && calls < kMaxCalls && (used < kTotal || overlapped < kMinOverlapped);) {
        if (at + 1024 > kTotal) {
            at = 0;
        }
        const UInt32 n = 16 + random() % 1000;
        std::vector<float> out[kChannels] = {std::vector<float>(n), std::vector<float>(n)};
        const float* inputs[kChannels] = {signal[0].data() + at, signal[1].data() + at};
        float* outputs[kChannels] = {out[0].data(), out[1].data()};
        const long changesBefore = changes.load();
        ASSERT_EQ(au.render(inputs, outputs, n), noErr);
        overlapped += changes.load() != changesBefore ? 1 : 0;

        for (UInt32 c = 0; c < kChannels; ++c, ++calls) {
            int matched = -1;
            const int matches = matchCombos(
                states[c], out[c],
                [&](ChannelCoreState& s, const CompressorParams& p, std::vector<float>& o) {
                    const ScopedDenormalMode flushing; // as during a render
                    processChannelBlock(s, computeBlockCoefficients(p, kRate),
                                        {inputs[c], o.data(), n, 1});
                },
                after, matched);
            EXPECT_EQ(matches, 1) << "channel " << c << ", call " << calls << " of " << n;
            failures += matches == 1 ? 0 : 1;
            if (matches == 1) {
                states[c] = after[matched];
            }
        }
        at += n;
        used += n;
    }
    stop.store(true);
    writer.join();
    EXPECT_GE(overlapped, kMinOverlapped)
        << overlapped << " renders of " << calls / 2 << " overlapped a change";
}

// What hosts ask from other threads while a render runs, beside automation: saving the state
// and restoring the one just saved, values and parameter information. None of it may race with
// the render (ThreadSanitizer) or change what it computes (the chain's bits).
TEST(AuThreads, SavesAndQueriesWhileRenderingChangeNothing) {
    hosting::AuPlugin au(TOVRANE_MONO_PATH);
    ASSERT_EQ(au.setStreamFormat(kRate, kChannels), noErr);
    std::srand(kSeed);
    ASSERT_EQ(au.initialize(), noErr);
    std::array<ChannelCoreState, kChannels> states;
    std::srand(kSeed);
    for (auto& s : states) {
        resetChannelCore(s);
    }
    const BlockCoefficients c = computeBlockCoefficients({}, kRate);

    std::atomic<bool> stop{false};
    std::atomic<long> queries{0};
    std::thread host([&] {
        std::minstd_rand random(6);
        while (!stop.load()) {
            const UInt32 k = random() % 3;
            float value = 0.0f;
            hosting::AuPlugin::ParameterInfo info;
            CFPropertyListRef state = nullptr;
            switch (random() % 3) {
            case 0:
                if (au.saveState(state) == noErr) {
                    au.restoreState(state);
                    CFRelease(state);
                }
                break;
            case 1:
                au.getParameter(k, value);
                break;
            default:
                au.parameterInfo(k, info);
            }
            queries.fetch_add(1);
        }
    });
    while (queries.load() == 0) {
        std::this_thread::yield();
    }

    constexpr std::size_t kFrames = 1 << 16;
    constexpr UInt32 kBlock = 64;
    const std::vector<float> signal[kChannels] = {moderateSignal(kFrames, 5),
                                                  moderateSignal(kFrames, 6)};
    std::vector<float> out[kChannels] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    std::vector<float> want(kBlock);
    bool same = true;
    for (std::size_t at = 0; at < kFrames && same; at += kBlock) {
        const float* inputs[kChannels] = {signal[0].data() + at, signal[1].data() + at};
        float* outputs[kChannels] = {out[0].data(), out[1].data()};
        ASSERT_EQ(au.render(inputs, outputs, kBlock), noErr);
        for (UInt32 ch = 0; ch < kChannels; ++ch) {
            const ScopedDenormalMode flushing; // as during a render
            processChannelBlock(states[ch], c, {inputs[ch], want.data(), kBlock, 1});
            same = same && std::memcmp(out[ch].data(), want.data(), sizeof(float) * kBlock) == 0;
            EXPECT_TRUE(same) << "channel " << ch << ", block at frame " << at;
        }
    }
    stop.store(true);
    host.join();
    EXPECT_GT(queries.load(), 1);
}

} // namespace
