/*
 * Checks the batch progress line in two parts: the text made for a given state and width, and the
 * object that decides when such a line reaches a stream. The drawing test swaps the clock for a
 * variable and reads the position of a temporary file, so no test has to sleep.
 */
#include "batch_progress.h"

#include <gtest/gtest.h>

namespace tovrane::tools {
namespace {

TEST(BatchProgress, LineShowsFilesFramesAndTheTimeLeft) {
    // The time left follows frames, not files: 1.2M of 4.8M in 10 s leaves 3.6M, so 0:30. A total
    // of 0 frames gives neither bar nor estimate, only the elapsed time. A narrow room drops the
    // bar first, then cuts the text.
    const struct {
        BatchProgressState state;
        int room;
        const char* line;
    } cases[] = {
        {{3, 10, 1'200'000, 4'800'000, 10.0},
         79,
         "[#########...........................] 3/10 files  1.20M/4.80M frames  ETA 0:30"},
        {{3, 10, 1'200'000, 4'800'000, 10.0}, 40, "3/10 files  1.20M/4.80M frames  ETA 0:30"},
        {{3, 10, 1'200'000, 4'800'000, 10.0}, 20, "3/10 files  1.20M/4."},
        {{0, 2, 0, 96'000, 1.5},
         60,
         "[.........................] 0/2 files  0/96.0k frames  ETA -"},
        {{1, 4, 950, 2'000, 1.0}, 30, "1/4 files  950/2000 frames  ET"},
        {{2, 2, 3'000'000'000, 3'000'000'000, 7200.0},
         79,
         "[#####################################] 2/2 files  3.00G/3.00G frames  ETA 0:00"},
        {{1, 5, 4'000'000, 1'000'000'000, 4000.0},
         60,
         "[.............] 1/5 files  4.00M/1.00G frames  ETA 276:40:00"},
        {{1, 3, 50'000, 0, 2.0}, 79, "1/3 files  50.0k frames  2.0 s"},
    };
    for (const auto& c : cases) {
        const std::string line = batchProgressLine(c.state, c.room);
        EXPECT_EQ(line, c.line) << c.room;
        EXPECT_LE(static_cast<int>(line.size()), c.room);
    }
}

TEST(BatchProgress, WaitsThenRedrawsAfterEveryClear) {
    std::FILE* f = std::tmpfile();
    double now = 0.0;
    BatchProgress bar(
        f, true, [&] { return now; }, 80);
    const BatchProgressState state{1, 2, 500, 1000, 0.0};
    now = 0.5;
    bar.update(state);
    EXPECT_EQ(std::ftell(f), 0L) << "nothing in the first second";
    now = 2.0;
    bar.update(state);
    const long drawn = std::ftell(f);
    EXPECT_GT(drawn, 0L);
    now = 2.01;
    bar.update(state);
    EXPECT_EQ(std::ftell(f), drawn) << "redrawn a few times a second only";
    bar.clear();
    const long cleared = std::ftell(f);
    EXPECT_GT(cleared, drawn);
    // The clock still reads 2.01, so only the clear can explain this drawing.
    bar.update(state);
    EXPECT_GT(std::ftell(f), cleared) << "back at once after a line was printed";
    std::fclose(f);
}

} // namespace
} // namespace tovrane::tools
