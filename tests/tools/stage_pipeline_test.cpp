#include "stage_pipeline.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace tovrane::tools {
namespace {

// A render's shape by default: a source, a stage on the caller's thread after it, one more after
// the source and two after the middle one. Stages sleep now and then so that their order in time
// varies.
struct Rig {
    static constexpr std::size_t kStages = 5;
    using Shape = std::array<std::size_t, kStages>; // the stage each one follows
    static constexpr Shape kRender = {0, 0, 0, 1, 1};

    explicit Rig(std::size_t slots, const Shape& after = kRender)
        : chunkInSlot(slots), after(after) {}

    // Runs `chunks` chunks; stage s throws on chunk failAt[s] (none by default).
    void run(std::size_t chunks, const std::array<std::size_t, kStages>& failAt = none()) {
        std::vector<PipelineStage> stages;
        for (std::size_t s = 0; s < kStages; ++s) {
            stages.push_back({[this, s, chunks, failAt](std::size_t slot) {
                                  const std::size_t k = taken[s]++;
                                  if (s == 0 && k == chunks) {
                                      return false;
                                  }
                                  if (k == failAt[s]) {
                                      throw std::runtime_error("stage " + std::to_string(s) +
                                                               " chunk " + std::to_string(k));
                                  }
                                  if (s == 0) {
                                      chunkInSlot[slot] = k;
                                  } else if (chunkInSlot[slot] != k) {
                                      ++mismatches;
                                  }
                                  if ((k * 7 + s) % 5 == 0) {
                                      std::this_thread::sleep_for(std::chrono::microseconds(50));
                                  }
                                  return true;
                              },
                              after[s], s == 1});
        }
        runPipeline(chunkInSlot.size(), stages);
    }

    static std::array<std::size_t, kStages> none() {
        std::array<std::size_t, kStages> a{};
        a.fill(SIZE_MAX);
        return a;
    }

    std::vector<std::atomic<std::size_t>> chunkInSlot; // what the source last put there
    Shape after;
    std::array<std::atomic<std::size_t>, kStages> taken{};
    std::atomic<int> mismatches{0};
};

TEST(StagePipeline, EveryStageTakesEveryChunkInOrderAndNoSlotIsRefilledEarly) {
    const Rig::Shape line = {0, 0, 1, 2, 3}; // the deepest chain, where batched wake-ups could
                                             // leave every stage asleep
    const struct {
        std::size_t slots, chunks;
        Rig::Shape shape;
    } cases[] = {
        {4, 0, Rig::kRender},    {4, 1, Rig::kRender},  {4, 301, Rig::kRender},
        {16, 300, Rig::kRender}, {5, 77, Rig::kRender}, {16, 300, line},
        {32, 500, line},         {7, 200, line},
    };
    for (const auto& [slots, chunks, shape] : cases) {
        Rig rig(slots, shape);
        rig.run(chunks);
        EXPECT_EQ(rig.taken[0], chunks + 1) << slots << " slots: the source's last call ends it";
        for (std::size_t s = 1; s < Rig::kStages; ++s) {
            EXPECT_EQ(rig.taken[s], chunks) << "stage " << s << ", " << slots << " slots";
        }
        EXPECT_EQ(rig.mismatches, 0) << "a stage found another chunk in its slot";
    }
}

// The error reported is that of a render done one chunk at a time: the earliest chunk's, and
// within a chunk the earliest stage's; no stage takes the failed chunk or a later one.
TEST(StagePipeline, ReportsTheErrorASequentialRenderWouldMeetFirst) {
    const std::size_t n = SIZE_MAX;
    const struct {
        const char* what;
        std::array<std::size_t, Rig::kStages> failAt;
        const char* reported;
        std::size_t lastChunkWritten; // by the last stage, counting from 1; 0 for none
    } cases[] = {
        {"the source at once", {0, n, n, n, n}, "stage 0 chunk 0", 0},
        {"the caller's stage midway", {n, 40, n, n, n}, "stage 1 chunk 40", 40},
        {"the last stage", {n, n, n, n, 7}, "stage 4 chunk 7", 7},
        {"a later chunk's error first", {12, n, n, n, 9}, "stage 4 chunk 9", 9},
        {"two stages on one chunk", {n, n, n, 12, 12}, "stage 3 chunk 12", 12},
    };
    for (const auto& c : cases) {
        Rig rig(8);
        try {
            rig.run(200, c.failAt);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.reported) << c.what;
        }
        // The last stage took every chunk before the failed one (and, failing, that one too).
        const std::size_t lastTaken = rig.taken[Rig::kStages - 1];
        EXPECT_GE(lastTaken, c.lastChunkWritten) << c.what;
        EXPECT_LE(lastTaken, c.lastChunkWritten + 1) << c.what;
        EXPECT_EQ(rig.mismatches, 0) << c.what;
    }
}

} // namespace
} // namespace tovrane::tools
