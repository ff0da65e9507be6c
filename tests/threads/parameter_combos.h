#pragma once

// What the thread tests use to prove that every block ran with one set of parameter values read
// at its start. The writer thread stores each parameter only from a small value set of its own,
// so the sets a block can have read are the 27 combinations. For each block the test renders
// the block again with the core from the state before it, once per combination, and the
// plug-in's output must equal exactly one of them bit for bit: a block that read a parameter
// twice, or mixed an old and a new value within the block, matches none. The combination that
// matches gives the state the next block starts from.
//
// Compression is kept light (Comp small, the signal moderate), so the gain never drops to zero
// and every parameter shows in every output sample; otherwise a saturated envelope would make
// several combinations give the same output.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "compressor_params.h"
#include "test_signals.h"

namespace tovrane::threadtest {

constexpr float kValues[3][3] = {
    {0.05f, 0.1f, 0.15f}, // Comp
    {0.3f, 0.6f, 0.95f},  // Speed
    {0.3f, 0.6f, 0.85f},  // Dry/Wet
};
constexpr int kCombos = 27;

inline CompressorParams comboParams(int combo) {
    CompressorParams p;
    p.comp = kValues[0][combo % 3];
    p.speed = kValues[1][(combo / 3) % 3];
    p.dryWet = kValues[2][combo / 9];
    return p;
}

// A moderate signal, never near silence for long, so no frame is decided by the guard alone.
inline std::vector<float> moderateSignal(std::size_t frames, std::uint64_t seed) {
    signals::SignalRandom random(seed);
    std::vector<float> s(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        s[i] = static_cast<float>(0.35 * std::sin(0.013 * static_cast<double>(i) * (1 + seed % 5)) +
                                  0.1 * random.bipolar());
    }
    return s;
}

template <typename Sample> bool sameBits(const Sample* a, const Sample* b, std::size_t n) {
    return std::memcmp(a, b, n * sizeof(Sample)) == 0;
}

// The combinations whose rendering from `before` gives `actual`. render(state, params, out)
// renders the block into out and advances state; after[k] receives the state combination k
// leaves. Returns the number of matches and sets `matched` to the last of them.
template <typename State, typename Sample, typename Render>
int matchCombos(const State& before, const std::vector<Sample>& actual, Render render,
                std::array<State, kCombos>& after, int& matched) {
    std::vector<Sample> candidate(actual.size());
    int matches = 0;
    for (int k = 0; k < kCombos; ++k) {
        after[k] = before;
        render(after[k], comboParams(k), candidate);
        if (sameBits(candidate.data(), actual.data(), actual.size())) {
            ++matches;
            matched = k;
        }
    }
    return matches;
}

// What one block of a walk reports: whether a change landed while the plug-in processed it, and
// how many combinations its output matched.
struct BlockResult {
    bool overlapped;
    int matches;
};

// Walks a thread test's signal of `total` frames in blocks of 16 to maxBlock - 1 frames: the whole
// signal once, and on (from its start again) until enough blocks have overlapped a change, since
// on a loaded machine the writer may get little time. Stops after maxBlocks, after five blocks
// that did not match exactly one combination, and at once after one that matched none (the state
// it leaves is unknown). block(at, frames, random) processes and checks frames [at, at + frames)
// and moves its state on to the combination that matched, drawing any choices of its own from
// random. Returns the number of blocks walked.
template <typename Block>
int walkSignal(std::size_t total, std::size_t maxBlock, int maxBlocks, Block block) {
    constexpr int kMinOverlapped = 10;
    std::minstd_rand random(7);
    int blocks = 0, overlapped = 0, failures = 0;
    std::size_t used = 0;
    for (std::size_t at = 0;
         failures < 5 && blocks < maxBlocks && (used < total || overlapped < kMinOverlapped);
         ++blocks) {
        if (at + maxBlock > total) {
            at = 0;
        }
        const std::size_t n = 16 + random() % (maxBlock - 16);
        const BlockResult result = block(at, n, random);
        overlapped += result.overlapped ? 1 : 0;
        EXPECT_EQ(result.matches, 1) << "block " << blocks << " of " << n << " frames";
        failures += result.matches == 1 ? 0 : 1;
        if (result.matches == 0) {
            break;
        }
        at += n;
        used += n;
    }
    // The check means something only when the writer really ran during blocks.
    EXPECT_GE(overlapped, kMinOverlapped) << overlapped << " of " << blocks << " blocks overlapped";
    return blocks;
}

} // namespace tovrane::threadtest
