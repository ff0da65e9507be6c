/*
 * Checks that an output file shows up under its final name only when it is complete. PendingOutput
 * opens a temporary file beside the target, the caller writes through fd(), and commit() puts the
 * result in place; destruction without commit, or a signal after installInterruptCleanup(), must
 * remove the temporary file. The tests judge this by what a scratch directory contains afterwards.
 */
#include "pending_output.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "command_error.h"

namespace tovrane::tools {
namespace {

using testing::fileExists;
using testing::ScratchDirectory;

TEST(PendingOutput, AppearsOnlyAtCommit) {
    ScratchDirectory dir;
    const std::string target = dir.file("out.bin");
    {
        PendingOutput pending(target);
        ASSERT_EQ(::write(pending.fd(), "abc", 3), 3);
        EXPECT_FALSE(fileExists(target));
        EXPECT_TRUE(fileExists(pending.temporaryPath()));
        // rfind with start 0 can match only at the beginning, so this is a prefix test. A
        // temporary file in the same directory is on the target's file system, where a rename
        // needs no copying.
        EXPECT_EQ(pending.temporaryPath().rfind(dir.path() + "/", 0), 0u) << "not beside";
        pending.commit();
    }
    EXPECT_TRUE(fileExists(target));
    EXPECT_EQ(dir.entries().size(), 1u);
    {
        PendingOutput abandoned(target); // e.g. the render failed
        ASSERT_EQ(::write(abandoned.fd(), "x", 1), 1);
    }
    EXPECT_EQ(dir.entries().size(), 1u);
    std::FILE* f = std::fopen(target.c_str(), "r");
    char text[8] = {};
    // Three bytes show that the abandoned "x" did not touch the committed file; text starts
    // zeroed, so it stays terminated for the comparison below.
    ASSERT_EQ(std::fread(text, 1, sizeof text, f), 3u);
    std::fclose(f);
    EXPECT_STREQ(text, "abc");
}

TEST(PendingOutput, InterruptRemovesTheTemporaryFiles) {
    for (const int signal : {SIGINT, SIGTERM}) {
        ScratchDirectory dir;
        // The signal has to end a whole process, so a child takes it while the parent keeps the
        // directory to inspect.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            installInterruptCleanup();
            PendingOutput audio(dir.file("out.wav"));
            PendingOutput plot(dir.file("out.png"));
            // Death by signal runs no destructors, so the two files can vanish only through the
            // installed cleanup.
            std::raise(signal);
            _exit(0); // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
        // The streamed front() is evaluated only on failure, when there is at least one entry.
        EXPECT_TRUE(dir.entries().empty()) << dir.entries().front();
    }
}

TEST(PendingOutput, TemporaryNamesFitWhereTheFinalNameFits) {
    const std::string e = "\xC3\xA9"; // two bytes, one character
    // The suffix takes 23 bytes, which leaves 255 - 23 = 232 for the name. With 231 letters a
    // two-byte character would be cut in half, so it is dropped whole and the result has 254
    // bytes; with 230 letters one such character still fits.
    const struct {
        std::string name;
        long nameMax;
        std::string expected;
    } cases[] = {
        {"out.wav", 255, "out.wav.tovrane-partial-XXXXXX"},
        {std::string(255, 'a'), 255, std::string(232, 'a') + ".tovrane-partial-XXXXXX"},
        {std::string(231, 'a') + e + e, 255, std::string(231, 'a') + ".tovrane-partial-XXXXXX"},
        {std::string(230, 'a') + e + e, 255, std::string(230, 'a') + e + ".tovrane-partial-XXXXXX"},
    };
    for (const auto& c : cases) {
        const std::string name = temporaryNameFor(c.name, c.nameMax);
        EXPECT_EQ(name, c.expected) << c.name.size();
        EXPECT_LE(static_cast<long>(name.size()), c.nameMax);
    }
}

TEST(PendingOutput, RefusesPathsItCannotWrite) {
    ScratchDirectory dir;
    for (const std::string& path : {dir.file("missing/out.wav"), dir.file("ends-in-slash/")}) {
        EXPECT_THROW(PendingOutput{path}, CommandError) << path;
    }
    // A refusal must come before anything is created, or must undo it.
    EXPECT_TRUE(dir.entries().empty());
}

} // namespace
} // namespace tovrane::tools
