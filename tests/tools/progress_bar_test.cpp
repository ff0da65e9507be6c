/*
 * Checks when the progress line appears and what exactly it prints. The bar writes to a temporary
 * file instead of a terminal and reads time from a lambda over a local variable, so a test moves
 * the clock by assignment, calls update, and compares the text that drawn reads back.
 */
#include "progress_bar.h"

#include <string>

#include <gtest/gtest.h>

namespace tovrane::tools {
namespace {

// Returns everything written so far, not just the latest text. Reading runs to the end of the
// file, so the bar can go on writing there afterwards.
std::string drawn(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    // c is an int so that EOF stays distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(f)) != EOF;) {
        s += static_cast<char>(c);
    }
    return s;
}

TEST(ProgressBar, StaysQuietForShortRendersAndOffTerminals) {
    const struct {
        bool enabled;
        double lastUpdateAt; // seconds after the start
        bool draws;
    } cases[] = {
        {true, 0.9, false},
        {true, 1.5, true},
        {false, 5.0, false},
    };
    for (const auto& c : cases) {
        std::FILE* f = std::tmpfile();
        double now = 0.0;
        ProgressBar bar(f, c.enabled, 1000, [&] { return now; });
        // Two updates at different times: in the 1.5 row they come at 0.75 s and 1.5 s, and only
        // the second is late enough to draw.
        now = c.lastUpdateAt / 2;
        bar.update(250);
        now = c.lastUpdateAt;
        bar.update(500);
        const std::string text = drawn(f);
        EXPECT_EQ(text.find("50%") != std::string::npos, c.draws) << c.lastUpdateAt << text;
        bar.finish();
        if (c.draws) {
            EXPECT_EQ(drawn(f).back(), '\r') << "the line is cleared at the end";
        } else {
            EXPECT_TRUE(drawn(f).empty());
        }
        std::fclose(f);
    }
}

TEST(ProgressBar, FitsTheTerminalAndShowsFramesWithoutATotal) {
    // Narrow terminals shrink the bar, then drop it, and finally cut the text. At 30 columns, 22
    // cells, 2 brackets and 5 characters of percentage make 29; at 10 columns the frame count is
    // cut after 9.
    const struct {
        std::int64_t total; // 0: unknown
        int columns;
        const char* shows;
    } cases[] = {
        {1000, 80, "[####################....................]  50%"},
        {1000, 30, "[###########...........]  50%"},
        {1000, 12, " 50%"},
        {0, 80, "2.0 s, 500 frames"},
        {0, 10, "2.0 s, 50"},
    };
    for (const auto& c : cases) {
        std::FILE* f = std::tmpfile();
        double now = 0.0;
        ProgressBar bar(
            f, true, c.total, [&] { return now; }, c.columns);
        now = 2.0;
        bar.update(500);
        const std::string text = drawn(f);
        EXPECT_EQ(text, std::string("\r") + c.shows) << c.columns;
        // The leading carriage return takes no column, hence the - 1. The text must stay one short
        // of the width, so that the cursor does not wrap.
        EXPECT_LT(static_cast<int>(text.size()) - 1, c.columns) << "wraps: " << text;
        std::fclose(f);
    }
}

} // namespace
} // namespace tovrane::tools
