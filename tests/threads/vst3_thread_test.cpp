// One thread processes blocks through the VST3 bundle's processor while another edits through
// the controller, as a host's main thread does, and restores and saves the processor's state.
// The edits reach the processor the way a host forwards them: the audio thread picks up the
// latest edited values and hands them to the next process call as points at offset 0. Run under
// ThreadSanitizer for data races; the combination check of parameter_combos.h shows that each
// block used one set of values read at its start. At the end the last reference to the processor
// goes on another thread.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "blocks.h"
#include "chains.h"
#include "parameter_combos.h"
#include "vst3_plugin.h"

using namespace tovrane;
using namespace tovrane::threadtest;
using namespace vst3;

namespace {

constexpr unsigned kSeed = 4712;
constexpr double kRate = 44100.0;
constexpr int32 kMaxBlock = 256;

std::vector<unsigned char> chunkOf(const float values[3]) {
    std::vector<unsigned char> bytes(12);
    std::memcpy(bytes.data(), values, 12); // little-endian machines only run this test
    return bytes;
}

// The host's mailbox from its main thread to its audio thread: per parameter the index of the
// value last edited in kValues, or -1 when the audio thread has passed it on.
struct EditMailbox {
    std::atomic<int> pending[3] = {-1, -1, -1};
};

void edit(hosting::Vst3Plugin& plugin, EditMailbox& mailbox, std::atomic<bool>& stop,
          std::atomic<long>& changes) {
    std::minstd_rand random(99);
    IEditController& controller = *plugin.controller();
    while (!stop.load()) {
        const unsigned pick = random();
        if (pick % 4 == 0) {
            const float values[3] = {kValues[0][random() % 3], kValues[1][random() % 3],
                                     kValues[2][random() % 3]};
            hosting::Vst3MemoryStream state(chunkOf(values));
            plugin.component().setState(&state);
        } else if (pick % 4 == 1) {
            hosting::Vst3MemoryStream saved;
            plugin.component().getState(&saved);
            // What the controller shows is one of the values it was given.
            const double shown = controller.getParamNormalized(pick % 3);
            EXPECT_TRUE(shown == kValues[pick % 3][0] || shown == kValues[pick % 3][1] ||
                        shown == kValues[pick % 3][2]);
        } else {
            const int k = static_cast<int>(pick % 3);
            const int v = static_cast<int>(random() % 3);
            controller.setParamNormalized(k, kValues[k][v]);
            mailbox.pending[k].store(v, std::memory_order_release);
        }
        changes.fetch_add(1);
    }
}

template <typename Sample> void run(int32 sampleSize) {
    const auto module = std::make_shared<hosting::Vst3Module>(TOVRANE_VST3_BUNDLE);
    std::srand(kSeed);
    auto instance = std::make_unique<hosting::Vst3Plugin>(module);
    hosting::Vst3Plugin& plugin = *instance;
    LinkedCoreState state;
    std::srand(kSeed);
    resetLinkedCore(state);
    const float first[3] = {kValues[0][0], kValues[1][0], kValues[2][0]};
    ASSERT_EQ(plugin.loadState(chunkOf(first)), kResultOk);
    plugin.setup(sampleSize, kRate, kMaxBlock);
    plugin.start();

    constexpr std::size_t kTotal = 1 << 17;
    constexpr int kMaxBlocks = 20000;
    const std::vector<float> left = moderateSignal(kTotal, 1), right = moderateSignal(kTotal, 2);
    EditMailbox mailbox;
    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread editor(edit, std::ref(plugin), std::ref(mailbox), std::ref(stop),
                       std::ref(changes));
    while (changes.load() == 0) {
        std::this_thread::yield(); // the editor is running before the first block
    }

    std::array<LinkedCoreState, kCombos> after;
    walkSignal(
        kTotal, kMaxBlock, kMaxBlocks, [&](std::size_t at, std::size_t n, std::minstd_rand&) {
            std::vector<Sample> in(2 * n), out(2 * n);
            for (std::size_t i = 0; i < n; ++i) {
                in[i] = left[at + i];
                in[n + i] = right[at + i];
            }
            for (int k = 0; k < 3; ++k) {
                const int v = mailbox.pending[k].exchange(-1, std::memory_order_acquire);
                if (v >= 0) {
                    plugin.addChange(static_cast<ParamID>(k), 0, kValues[k][v]);
                }
            }
            const long changesBefore = changes.load();
            Sample* inputs[2] = {in.data(), in.data() + n};
            Sample* outputs[2] = {out.data(), out.data() + n};
            const tresult processed = plugin.process(inputs, outputs, static_cast<int32>(n));
            const bool overlapped = changes.load() != changesBefore;
            EXPECT_EQ(processed, kResultOk);
            if (processed != kResultOk) {
                return BlockResult{overlapped, 0};
            }

            int matched = -1;
            const int matches = matchCombos(
                state, out,
                [&](LinkedCoreState& s, const CompressorParams& p, std::vector<Sample>& o) {
                    const BlockCoefficients c = computeBlockCoefficients(p, kRate);
                    if constexpr (sizeof(Sample) == 4) {
                        processLinkedBlock32(s, c,
                                             {in.data(), in.data() + n, o.data(), o.data() + n, n});
                    } else {
                        processLinkedBlock64(s, c,
                                             {in.data(), in.data() + n, o.data(), o.data() + n, n});
                    }
                },
                after, matched);
            if (matches > 0) {
                state = after[matched];
            }
            return BlockResult{overlapped, matches};
        });
    stop.store(true);
    editor.join();

    // A reference beyond the host's, released last on another thread once the host has let go:
    // the processor is deleted there, after everything this thread did with it.
    IComponent* kept = &plugin.component();
    kept->addRef();
    instance.reset();
    std::thread([kept] { EXPECT_EQ(kept->release(), 0u); }).join();
}

TEST(Vst3Threads, EveryBlockUsesOneParameterSetWhileTheControllerEdits32) {
    run<float>(kSample32);
}

TEST(Vst3Threads, EveryBlockUsesOneParameterSetWhileTheControllerEdits64) {
    run<double>(kSample64);
}

} // namespace
