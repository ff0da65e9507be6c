// The built tovrane when the last moments of a write fail: the final flush, the header's sizes,
// the sync and the close, through a preloaded library that fails the n-th call of a kind on the
// output, and on a small tmpfs that fills up (as root). A failed write is never a success: exit
// status 4 with the system's reason, the old file kept, nothing partial left, and nothing but
// audio on standard output.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace tovrane::tools {
namespace {

using namespace testing;

const std::string kFailingCalls = TOVRANE_FAILING_CALLS;
const std::string kOldContents = "the user's old file, to be kept when a render fails\n";

struct FailingCall {
    std::string call; // write, fsync or close
    std::string path; // part of the path of the file whose calls are counted
    long at; // the first that fails: from 1, or from the end (0 the last, -1 the one before)
    int error;
};

// The environment that preloads the library; ASan's check that its runtime is loaded first is
// turned off, as the library comes before it.
std::vector<std::string> failingEnvironment(const FailingCall& f, long at,
                                            const std::string& countFile) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" + kFailingCalls,
            "ASAN_OPTIONS=verify_asan_link_order=0" + (asan ? ":" + std::string(asan) : ""),
            "TOVRANE_FAIL_CALL=" + f.call,
            "TOVRANE_FAIL_PATH=" + f.path,
            "TOVRANE_FAIL_AT=" + std::to_string(at),
            "TOVRANE_FAIL_ERRNO=" + std::to_string(f.error),
            "TOVRANE_COUNT_FILE=" + countFile};
}

TEST(TovraneWriteFailure, EveryFailureAtTheEndIsAFailedWrite) {
    ScratchDirectory dir;
    ScratchDirectory counts;
    writeAudioFile(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2,
                   std::vector<float>(2 * 48000, 0.25f));
    const struct {
        const char* what;
        const char* output; // "-": standard output, to the file piped.flac
        FailingCall fail;
        const char* reason;
    } cases[] = {
        {"FLAC, disk full at the STREAMINFO rewrite in the close",
         "out.flac",
         {"write", "out.flac", 0, ENOSPC},
         "No space left on device"},
        {"FLAC, disk full at the last frame",
         "out.flac",
         {"write", "out.flac", -1, ENOSPC},
         "No space left on device"},
        {"WAV, the header's sizes at the close",
         "out.wav",
         {"write", "out.wav", 0, EIO},
         "Input/output error"},
        {"AIFF, the header's sizes at the close",
         "out.aif",
         {"write", "out.aif", 0, EIO},
         "Input/output error"},
        {"WAV, a failed sync", "out.wav", {"fsync", "out.wav", 1, EIO}, "Input/output error"},
        {"FLAC, a failed close", "out.flac", {"close", "out.flac", 1, EIO}, "Input/output error"},
        {"standard output to a file, disk full at the end",
         "-",
         {"write", "piped.flac", 0, ENOSPC},
         "No space left on device"},
        {"standard output to a file, a failed close",
         "-",
         {"close", "piped.flac", 1, EIO},
         "Input/output error"},
    };
    for (const auto& c : cases) {
        const bool toStdout = std::string(c.output) == "-";
        const std::string out = toStdout ? dir.file("piped.flac") : dir.file(c.output);
        const std::string countFile = counts.file("count");
        long at = c.fail.at;
        ProcessStreams streams;
        if (toStdout) {
            streams.stdoutFile = out;
        }
        if (at <= 0) {
            // How many calls a render makes, to fail the last ones.
            writeText(out, kOldContents);
            const auto counted =
                runProcess(kTovrane, {"render", "in.wav", "-o", c.output}, dir.path(), streams,
                           failingEnvironment(c.fail, 0, countFile));
            ASSERT_EQ(counted.exitStatus, 0) << c.what << ": " << counted.err;
            at += std::stol(readWhole(countFile));
            ASSERT_GT(at, 0) << c.what;
        }
        writeText(out, kOldContents);
        const auto run = runProcess(kTovrane, {"render", "in.wav", "-o", c.output}, dir.path(),
                                    streams, failingEnvironment(c.fail, at, countFile));
        EXPECT_EQ(run.exitStatus, 4) << c.what << ": " << run.err;
        EXPECT_EQ(run.err.rfind("tovrane: cannot write ", 0), 0u) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.what << ": " << run.err;
        EXPECT_EQ(run.err.find("libsndfile"), std::string::npos) << c.what << ": " << run.err;
        if (toStdout) {
            // Nothing but audio reached standard output: neither the summary nor a library's
            // complaint.
            const std::string audio = readWhole(out);
            EXPECT_EQ(audio.rfind("fLaC", 0), 0u) << c.what;
            EXPECT_EQ(audio.find("error"), std::string::npos) << c.what;
            EXPECT_EQ(audio.find("dBFS"), std::string::npos) << c.what;
        } else {
            EXPECT_TRUE(run.out.empty()) << c.what << ": " << run.out;
            EXPECT_EQ(readWhole(out), kOldContents) << c.what << ": the old file was replaced";
            EXPECT_EQ(dir.entries().size(), 2u) << c.what << ": something was left behind";
        }
        unlink(out.c_str());
    }
}

TEST(TovraneWriteFailure, AFailedDirectorySyncIsReported) {
    // The new file is in place by then; what cannot be said is that it is on disk.
    ScratchDirectory dir;
    writeBurst(dir.file("in.wav"));
    const auto run =
        runProcess(kTovrane, {"render", "in.wav", "-o", "out.wav"}, dir.path(), {},
                   failingEnvironment({"fsync", dir.path(), 2, EIO}, 2, dir.file("count")));
    EXPECT_EQ(run.exitStatus, 4) << run.err;
    EXPECT_NE(run.err.find("its directory could not be synced to disk (Input/output error)"),
              std::string::npos)
        << run.err;
}

// A tmpfs a few pages short of what the render needs, beside the old file: ENOSPC arrives at
// whatever write the page runs out in, the last ones in the close among them.
TEST(TovraneWriteFailure, AFullFileSystemKeepsTheOldFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    ScratchDirectory dir;
    ScratchDirectory mountPoint;
    writeAudioFile(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 48000, 2, [] {
        std::vector<float> s = burst(96000);
        std::vector<float> stereo;
        for (float x : s) {
            stereo.insert(stereo.end(), {x, -x});
        }
        return stereo;
    }());
    const long page = sysconf(_SC_PAGESIZE);
    for (const char* output : {"out.flac", "out.wav", "out.aif"}) {
        const auto sized =
            runProcess(kTovrane, {"render", dir.file("in.wav"), "-o", output}, dir.path());
        ASSERT_EQ(sized.exitStatus, 0) << sized.err;
        struct stat info {};
        ASSERT_EQ(stat(dir.file(output).c_str(), &info), 0);
        const long pages = (info.st_size + page - 1) / page + 1; // and the old file's page
        for (long shortBy = 1; shortBy <= 3; ++shortBy) {
            const std::string size = "size=" + std::to_string((pages - shortBy) * page);
            if (mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, size.c_str()) != 0) {
                // Root in a container may not mount; the preloaded failures above still run.
                ASSERT_TRUE(errno == EPERM || errno == EACCES) << std::strerror(errno);
                GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
            }
            const std::string target = mountPoint.file(output);
            writeText(target, kOldContents);
            const auto run =
                runProcess(kTovrane, {"render", dir.file("in.wav"), "-o", target}, dir.path());
            EXPECT_EQ(run.exitStatus, 4) << output << " short by " << shortBy << ": " << run.err;
            EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
            EXPECT_EQ(readWhole(target), kOldContents) << output << " short by " << shortBy;
            EXPECT_EQ(ScratchDirectory::entriesOf(mountPoint.path()).size(), 1u)
                << output << " short by " << shortBy << ": something was left behind";
            ASSERT_EQ(umount(mountPoint.path().c_str()), 0) << std::strerror(errno);
        }
        unlink(dir.file(output).c_str());
    }
}

// A demo that stops half way, whatever stops it, leaves a folder the next demo takes: every file
// it wrote is listed as its own, or gone.
TEST(TovraneDemo, AFailedDemoLeavesAFolderTheNextOneTakes) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        FailingCall fail; // none when call is empty
        int signal;       // sent once gentle.wav is there, 0: none
        int status;
    } cases[] = {
        {"a plug-in that cannot load", {"--plugin-file", "notes.so"}, {}, 0, 5},
        {"a disk full at the third render", {}, {"write", "firm.wav", 1, ENOSPC}, 0, 4},
        {"the list of files cannot be written",
         {},
         {"write", ".tovrane-demo-files", 3, ENOSPC},
         0,
         4},
        {"interrupted", {}, {}, SIGTERM, -1},
    };
    for (const auto& c : cases) {
        ScratchDirectory parent;
        writeText(parent.file("notes.so"), "not a plug-in");
        std::vector<std::string> args = {"demo", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::vector<std::string> environment =
            c.fail.call.empty() ? std::vector<std::string>{}
                                : failingEnvironment(c.fail, c.fail.at, parent.file("count"));
        ChildProcess child(kTovrane, args, parent.path(), {}, environment);
        if (c.signal != 0) {
            for (int i = 0; i < 1000 && !fileExists(parent.file("out/gentle.wav")); ++i) {
                usleep(2000);
            }
            kill(child.pid(), c.signal);
        }
        const auto failed = child.wait();
        if (c.signal != 0) {
            EXPECT_TRUE(failed.signal == c.signal || failed.exitStatus == 0) << c.what;
        } else {
            EXPECT_EQ(failed.exitStatus, c.status) << c.what << ": " << failed.err;
        }
        const auto again = runProcess(kTovrane, {"demo", "out"}, parent.path());
        EXPECT_EQ(again.exitStatus, 0) << c.what << ": " << again.err;
        EXPECT_EQ(ScratchDirectory::entriesOf(parent.file("out")).size(), 10u)
            << c.what << ": the nine demo files and their list";
        for (const std::string& name : ScratchDirectory::entriesOf(parent.file("out"))) {
            unlink(parent.file("out/" + name).c_str());
        }
        rmdir(parent.file("out").c_str());
    }
}

} // namespace
} // namespace tovrane::tools
