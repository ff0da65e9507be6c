// One thread processes blocks through Tovrane32 while another sets parameters and restores
// chunks, or saves and queries. Run under ThreadSanitizer for data races; the combination check
// of parameter_combos.h shows that each block used one set of values read at its start.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "blocks.h"
#include "chains.h"
#include "parameter_combos.h"
#include "vst_plugin.h"

using namespace tovrane;
using namespace tovrane::threadtest;

namespace {

constexpr unsigned kSeed = 4711;
constexpr double kRate = 44100.0;

// Packs the three values in the order of kValues, four bytes each, lowest byte first. The shifts
// give the same bytes whatever the machine's byte order: 0.1f has the bits 0x3DCCCCCD and is
// stored as CD CC CC 3D.
std::vector<unsigned char> chunkOf(const float values[3]) {
    std::vector<unsigned char> bytes(12);
    for (int k = 0; k < 3; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[k], sizeof bits);
        for (int b = 0; b < 4; ++b) {
            bytes[4 * k + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
    }
    return bytes;
}

// Stores parameters one at a time or three at once by chunk, from the value sets only.
void automate(hosting::VstPlugin& plugin, std::atomic<bool>& stop, std::atomic<long>& changes) {
    std::minstd_rand random(99);
    while (!stop.load()) {
        const unsigned pick = random();
        // About a quarter of the picks restore a chunk, and pick % 8 == 0 sets the flag for about
        // half of those: 8 passes true, 12 passes false. The rest store one parameter; as 3 and 4
        // share no factor, pick % 3 still reaches all three.
        if (pick % 4 == 0) {
            const float values[3] = {kValues[0][random() % 3], kValues[1][random() % 3],
                                     kValues[2][random() % 3]};
            plugin.restoreChunk(chunkOf(values), pick % 8 == 0);
        } else {
            const int k = static_cast<int>(pick % 3);
            plugin.setParameter(k, kValues[k][random() % 3]);
        }
        // Counted after the call has returned, so a reader that sees the count move knows that a
        // store finished in between.
        changes.fetch_add(1);
    }
}

TEST(VstThreads, EveryBlockUsesOneParameterSetReadAtItsStart) {
    // std::rand is seeded the same before the plug-in is created and before the core is reset, so
    // any numbers the two draw from it begin at the same point of the sequence; bit-equal output
    // needs equal starting states.
    std::srand(kSeed);
    hosting::VstPlugin plugin(TOVRANE32_PATH);
    LinkedCoreState state;
    std::srand(kSeed);
    resetLinkedCore(state);
    // Every parameter must hold a value from kValues before the first block, or one the writer has
    // not reached yet could match no combination.
    for (int k = 0; k < 3; ++k) {
        plugin.setParameter(k, kValues[k][0]);
    }

    constexpr std::size_t kTotal = 1 << 18;
    constexpr int kMaxBlocks = 40000;
    const std::vector<float> left = moderateSignal(kTotal, 1), right = moderateSignal(kTotal, 2);
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread writer(automate, std::ref(plugin), std::ref(stop), std::ref(changes));
    while (changes.load() == 0) {
        std::this_thread::yield(); // the writer is running before the first block
    }

    std::array<LinkedCoreState, kCombos> after;
    walkSignal(
        kTotal, 256, kMaxBlocks, [&](std::size_t at, std::size_t n, std::minstd_rand& random) {
            // Single and double precision blocks are mixed at random over one reference state, so
            // the state the plug-in keeps must carry over between the two entry points as well.
            const bool wide = random() % 2 == 0;
            // Left fills the first n samples and right the next n, so matchCombos can compare both
            // channels as one vector.
            std::vector<float> out32(2 * n);
            std::vector<double> in64(2 * n), out64(2 * n);
            for (std::size_t i = 0; i < n; ++i) {
                in64[i] = left[at + i];
                in64[n + i] = right[at + i];
            }
            // The two loads enclose only the process call; changes that land while the candidates
            // are rendered do not count as overlap.
            const long changesBefore = changes.load();
            if (wide) {
                double* inputs[2] = {in64.data(), in64.data() + n};
                double* outputs[2] = {out64.data(), out64.data() + n};
                plugin.processDoubleReplacing(inputs, outputs, static_cast<std::int32_t>(n));
            } else {
                // The cast only fits the entry's pointer type: the samples must stay as they are,
                // since the 27 candidates are rendered from them afterwards.
                float* inputs[2] = {const_cast<float*>(left.data()) + at,
                                    const_cast<float*>(right.data()) + at};
                float* outputs[2] = {out32.data(), out32.data() + n};
                plugin.processReplacing(inputs, outputs, static_cast<std::int32_t>(n));
            }
            const bool overlapped = changes.load() != changesBefore;

            int matched = -1, matches = 0;
            if (wide) {
                matches = matchCombos(
                    state, out64,
                    [&](LinkedCoreState& s, const CompressorParams& p, std::vector<double>& o) {
                        processLinkedBlock64(
                            s, computeBlockCoefficients(p, kRate),
                            {in64.data(), in64.data() + n, o.data(), o.data() + n, n});
                    },
                    after, matched);
            } else {
                matches = matchCombos(
                    state, out32,
                    [&](LinkedCoreState& s, const CompressorParams& p, std::vector<float>& o) {
                        processLinkedBlock32(
                            s, computeBlockCoefficients(p, kRate),
                            {left.data() + at, right.data() + at, o.data(), o.data() + n, n});
                    },
                    after, matched);
            }
            // matched is still -1 when nothing matched, so it must not index after; walkSignal
            // then ends the walk on the count of 0.
            if (matches > 0) {
                state = after[matched];
            }
            return BlockResult{overlapped, matches};
        });
    // The writer uses plugin, stop and changes by reference, so it must be joined before they go
    // out of scope.
    stop.store(true);
    writer.join();
}

// What hosts ask from other threads while audio runs, beside automation: saving the state,
// values and their texts, the program name, the rate it already has. None of it may race with
// the process call (ThreadSanitizer) or change what it computes (the chain's bits).
TEST(VstThreads, QueriesWhileAudioRunsChangeNothing) {
    std::srand(kSeed);
    hosting::VstPlugin plugin(TOVRANE32_PATH);
    plugin.setSampleRate(static_cast<float>(kRate));
    plugin.resume();
    LinkedCoreState state;
    std::srand(kSeed);
    resetLinkedCore(state);
    // No parameter is set in this test, so the plug-in has to start at the values of a default
    // CompressorParams for the bits to agree; one set of coefficients serves every block.
    const BlockCoefficients c = computeBlockCoefficients({}, kRate);

    std::atomic<bool> stop{false};
    std::atomic<long> queries{0};
    std::thread host([&] {
        std::minstd_rand random(5);
        while (!stop.load()) {
            const int k = static_cast<int>(random() % 3);
            switch (random() % 5) {
            case 0:
                plugin.saveChunk(random() % 2 == 0);
                break;
            case 1:
                plugin.parameterDisplay(k);
                break;
            case 2:
                plugin.getParameter(k);
                break;
            case 3:
                plugin.programName();
                break;
            default:
                plugin.setSampleRate(static_cast<float>(kRate));
            }
            queries.fetch_add(1);
        }
    });
    while (queries.load() == 0) {
        std::this_thread::yield();
    }

    constexpr std::size_t kFrames = 1 << 16, kBlock = 64;
    const std::vector<float> left = moderateSignal(kFrames, 3), right = moderateSignal(kFrames, 4);
    std::vector<float> outL(kBlock), outR(kBlock), wantL(kBlock), wantR(kBlock);
    int differing = 0;
    for (std::size_t at = 0; at < kFrames && differing == 0; at += kBlock) {
        float* inputs[2] = {const_cast<float*>(left.data()) + at,
                            const_cast<float*>(right.data()) + at};
        float* outputs[2] = {outL.data(), outR.data()};
        plugin.processReplacing(inputs, outputs, static_cast<std::int32_t>(kBlock));
        processLinkedBlock32(
            state, c, {left.data() + at, right.data() + at, wantL.data(), wantR.data(), kBlock});
        differing = std::memcmp(outL.data(), wantL.data(), sizeof(float) * kBlock) != 0 ||
                    std::memcmp(outR.data(), wantR.data(), sizeof(float) * kBlock) != 0;
        EXPECT_EQ(differing, 0) << "block at frame " << at;
    }
    stop.store(true);
    host.join();
    // The wait loop has already seen one query, so this asks for at least one more.
    EXPECT_GT(queries.load(), 1);
}

} // namespace
