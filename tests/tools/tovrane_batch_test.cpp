// The built tovrane rendering many files into a folder: every output the same bytes as a single
// render of its input, with any number of jobs; refusals before anything is written; failures
// that leave the other files alone; interruptions; folders as inputs.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace tovrane::tools {
namespace {

using namespace testing;

// A scratch folder that may hold folders: emptied from the bottom up.
class BatchScratch {
  public:
    ~BatchScratch() {
        std::error_code ignored;
        for (const std::string& name : dir_.entries()) {
            std::filesystem::remove_all(dir_.file(name), ignored);
        }
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    const std::string& path() const { return dir_.path(); }
    std::string folder(const std::string& name) const {
        std::filesystem::create_directories(file(name));
        return file(name);
    }

  private:
    ScratchDirectory dir_;
};

// Each channel its own burst, so that a channel mix-up shows; `pitch` tells files apart.
void writeTone(const std::string& path, int format, int channels, double pitch = 1.0) {
    const std::size_t frames = 9000;
    std::vector<float> interleaved(frames * static_cast<std::size_t>(channels));
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const double t = static_cast<double>(f) / 48000.0;
            interleaved[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(0.7 * std::exp(-5.0 * t) *
                                   std::sin(2.0 * 3.14159265 * pitch * (180.0 + 70.0 * c) * t));
        }
    }
    writeAudioFile(path, format, 48000, channels, interleaved);
}

std::vector<std::string> withOptions(std::vector<std::string> args,
                                     const std::vector<std::string>& options) {
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

std::size_t linesOf(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool sameBytes(const std::string& a, const std::string& b, const std::string& scratch) {
    return runProcess("/usr/bin/cmp", {a, b}, scratch).exitStatus == 0;
}

std::vector<std::string> partialFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : ScratchDirectory::entriesOf(folder)) {
        if (name.find(".tovrane-partial-") != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

constexpr int kWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Each output of a batch is byte for byte what a single render of its input writes, in every
// container, sample format and channel count, for each plug-in kind.
TEST(TovraneBatch, EachOutputIsWhatASingleRenderWrites) {
    const struct {
        const char* name;
        int format;
        int channels;
    } files[] = {
        {"mono.wav", kWav, 1},
        {"stereo.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2},
        {"stereo24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2},
        {"mono16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1},
        {"three.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 3},
        {"six.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 6},
    };
    const struct {
        const char* what;
        std::vector<std::string> options;
        int maxChannels; // of the inputs given to it
    } runs[] = {
        {"vst", {}, 2},
        {"vst 64-bit, pcm24", {"--precision", "64", "--sample-format", "pcm24"}, 2},
        {"au", {"--plugin", "au", "--seed", "7"}, 6},
        {"lv2-mono", {"--plugin", "lv2-mono"}, 6},
        {"vst3, 64-bit", {"--plugin", "vst3", "--precision", "64"}, 2},
    };
    BatchScratch dir;
    const std::string in = dir.folder("in");
    for (const auto& f : files) {
        writeTone(in + "/" + f.name, f.format, f.channels);
    }
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove_all(dir.file("out"));
        std::filesystem::remove_all(dir.file("single"));
        std::vector<std::string> args = {"render"};
        std::size_t count = 0;
        for (const auto& f : files) {
            if (f.channels <= r.maxChannels) {
                args.push_back(in + "/" + f.name);
                ++count;
            }
        }
        const std::string out = dir.folder("out");
        const std::string single = dir.folder("single");
        args.insert(args.end(), {"-o", "out/", "--jobs", "3"});
        const auto run = runProcess(kTovrane, withOptions(args, r.options), dir.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(linesOf(run.out), count + 1) << run.out;
        EXPECT_NE(
            run.out.find("batch: " + std::to_string(count) + " rendered, 0 failed, 0 skipped"),
            std::string::npos)
            << run.out;
        EXPECT_EQ(ScratchDirectory::entriesOf(out).size(), count);
        for (const auto& f : files) {
            if (f.channels > r.maxChannels) {
                continue;
            }
            const std::string name = f.name;
            EXPECT_NE(run.out.find("out/" + name + ": "), std::string::npos) << run.out;
            const auto one = runProcess(
                kTovrane,
                withOptions({"render", in + "/" + name, "-o", single + "/" + name}, r.options),
                dir.path());
            ASSERT_EQ(one.exitStatus, 0) << one.err;
            EXPECT_TRUE(sameBytes(out + "/" + name, single + "/" + name, dir.path())) << name;
        }
    }
}

// Every file's plug-in is seeded as a single render seeds it, whatever runs beside it.
TEST(TovraneBatch, OneJobAndEightJobsGiveTheSameBytes) {
    BatchScratch dir;
    const std::string in = dir.folder("in");
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        names.push_back("take" + std::to_string(i) + (i % 3 == 0 ? ".flac" : ".wav"));
        writeTone(in + "/" + names.back(), i % 3 == 0 ? SF_FORMAT_FLAC | SF_FORMAT_PCM_24 : kWav,
                  1 + i % 2, 1.0 + 0.1 * i);
    }
    for (const char* plugin : {"vst", "au"}) {
        SCOPED_TRACE(plugin);
        for (const std::string jobs : {"1", "8"}) {
            std::filesystem::remove_all(dir.file("jobs" + jobs));
            const auto run =
                runProcess(kTovrane,
                           {"render", "in", "-o", "jobs" + jobs + "/", "--mkdir", "-j", jobs,
                            "--plugin", plugin, "--comp", "0.8", "--seed", "12345"},
                           dir.path());
            ASSERT_EQ(run.exitStatus, 0) << run.err;
        }
        for (const std::string& name : names) {
            EXPECT_TRUE(sameBytes(dir.file("jobs1/" + name), dir.file("jobs8/" + name), dir.path()))
                << name;
        }
    }
}

// Nothing is written, not even DIR, when the batch as a whole cannot be done.
TEST(TovraneBatch, RefusedBeforeAnythingIsWritten) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {"two inputs of one name",
         {"a/x.wav", "b/x.wav", "-o", "out/"},
         2,
         "two inputs would write one output: a/x.wav and b/x.wav both to out/x.wav"},
        {"a folder's file and the same name named",
         {"a", "b/x.wav", "-o", "out/"},
         2,
         "both to out/x.wav"},
        {"the inputs' own folder",
         {"a/", "-o", "a/"},
         2,
         "the input and the output are one file: a/x.wav and a/x.wav"},
        {"an output that links to an input",
         {"b/x.wav", "-o", "linked/"},
         2,
         "the input and the output are one file: b/x.wav and linked/x.wav"},
        {"DIR missing", {"a/x.wav", "-o", "missing/"}, 4, "(--mkdir makes it)"},
        {"DIR is a file", {"a/x.wav", "-o", "a/x.wav/"}, 4, "not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BatchScratch dir;
        writeTone(dir.folder("a") + "/x.wav", kWav, 1);
        writeTone(dir.folder("b") + "/x.wav", kWav, 2);
        dir.folder("out");
        dir.folder("linked");
        ASSERT_EQ(symlink("../b/x.wav", dir.file("linked/x.wav").c_str()), 0);
        const std::string before = readWhole(dir.file("b/x.wav"));
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = runProcess(kTovrane, args, dir.path());
        EXPECT_EQ(run.exitStatus, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(linesOf(run.err), 1u) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_TRUE(ScratchDirectory::entriesOf(dir.file("out")).empty());
        EXPECT_EQ(ScratchDirectory::entriesOf(dir.file("a")).size(), 1u);
        EXPECT_EQ(readWhole(dir.file("b/x.wav")), before);
        EXPECT_FALSE(fileExists(dir.file("missing")));
    }
}

// A file that fails is reported and the next ones are rendered; the status tells that one failed.
TEST(TovraneBatch, AFailingFileInTheMiddleLeavesTheOthersDone) {
    for (const std::string jobs : {"1", "4"}) {
        SCOPED_TRACE("--jobs " + jobs);
        BatchScratch dir;
        const std::string in = dir.folder("in");
        writeTone(in + "/1-first.wav", kWav, 2);
        writeText(in + "/2-text.wav", "not audio at all");
        writeTone(in + "/3-six.wav", kWav, 6);    // more channels than the VST takes
        writeTone(in + "/4-locked.wav", kWav, 1); // its output is read-only
        writeTone(in + "/5-last.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1);
        std::vector<float> holed = burst();
        holed[100] = std::nanf("");
        writeAudioFile(in + "/6-nan.wav", kWav, 48000, 1, holed); // rendered, with its warning
        const std::string out = dir.folder("out");
        writeText(out + "/4-locked.wav", "keep");
        chmod((out + "/4-locked.wav").c_str(), 0444);
        const auto run = runProcess(
            kTovrane, {"render", "in/", "in/0-missing.wav", "-o", "out/", "-j", jobs}, dir.path());
        EXPECT_EQ(run.exitStatus, 6) << run.err;
        EXPECT_NE(run.out.find("out/1-first.wav: "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("out/5-last.flac: "), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("batch: 3 rendered, 4 failed, 0 skipped"), std::string::npos)
            << run.out;
        for (const char* failure :
             {"in/2-text.wav failed: cannot read in/2-text.wav", "in/3-six.wav failed:",
              "in/4-locked.wav failed: cannot write out/4-locked.wav: it is read-only",
              "in/0-missing.wav failed: cannot read in/0-missing.wav",
              "tovrane: warning: in/6-nan.wav: samples that are not finite: input 1 NaN"}) {
            EXPECT_NE(run.err.find(failure), std::string::npos) << failure << "\n" << run.err;
        }
        EXPECT_EQ(linesOf(run.err), 5u) << run.err;
        EXPECT_EQ(readAudioFile<float>(out + "/1-first.wav").info.channels, 2);
        EXPECT_EQ(readAudioFile<float>(out + "/5-last.flac").info.frames, 9000);
        EXPECT_EQ(readWhole(out + "/4-locked.wav"), "keep");
        EXPECT_EQ(ScratchDirectory::entriesOf(out).size(), 4u) << "no output of a failed file";
    }
}

// in/a.wav, in/c.wav and between them in/b.wav, a FIFO that gives a WAV's head and then nothing
// while writer, closed on exec, holds it open: b's render waits until writer is closed.
void writeStallingInputs(const BatchScratch& dir, const std::string& in, int& writer) {
    writeTone(in + "/a.wav", kWav, 1);
    ASSERT_EQ(mkfifo((in + "/b.wav").c_str(), 0600), 0);
    writer = open((in + "/b.wav").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string head = streamedWav(burst(4000), dir.path());
    ASSERT_EQ(write(writer, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    writeTone(in + "/c.wav", kWav, 2);
}

// A FIFO held open keeps its render waiting (a folder would skip it, so it is named), so a signal
// finds it in the middle: the batch must end every render, keep what is finished, leave no partial
// file and name what is not done.
TEST(TovraneBatch, AnInterruptedBatchKeepsWhatIsFinishedAndNamesTheRest) {
    const struct {
        int signal;
        const char* jobs;
        std::vector<std::string> finished;
        const char* notDone;
    } cases[] = {
        {SIGINT, "1", {"a.wav"}, "not done: in/b.wav, in/c.wav\n"},
        {SIGTERM, "2", {"a.wav", "c.wav"}, "not done: in/b.wav\n"},
    };
    // A shell that started the tests in the background ignores SIGINT for them, and an ignored
    // signal stays ignored in tovrane, as it should.
    std::signal(SIGINT, SIG_DFL);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        BatchScratch dir;
        const std::string in = dir.folder("in");
        const std::string out = dir.folder("out");
        int writer = -1;
        ASSERT_NO_FATAL_FAILURE(writeStallingInputs(dir, in, writer));
        // With one job, c waits behind b; with two, it takes the job a leaves.
        ChildProcess child(
            kTovrane, {"render", "in/a.wav", "in/b.wav", "in/c.wav", "-o", "out/", "-j", c.jobs},
            dir.path());
        const auto ready = [&] {
            std::size_t finished = 0;
            for (const std::string& name : c.finished) {
                finished += fileExists(out + "/" + name);
            }
            return finished == c.finished.size() && partialFiles(out).size() == 1;
        };
        for (int i = 0; i < 500 && !ready(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(ready()); // and the signal ends it anyway
        kill(child.pid(), c.signal);
        const auto run = child.wait();
        close(writer);
        EXPECT_EQ(run.signal, c.signal) << run.err;
        EXPECT_TRUE(partialFiles(out).empty());
        EXPECT_EQ(ScratchDirectory::entriesOf(out).size(), c.finished.size());
        for (const std::string& name : c.finished) {
            EXPECT_NE(run.out.find("out/" + name + ": "), std::string::npos) << run.out;
        }
        EXPECT_NE(run.err.find("interrupted by "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.notDone), std::string::npos) << run.err;
    }
}

// A render that crashes ends its own file only: its temporary file goes, the batch goes on.
TEST(TovraneBatch, ARenderThatCrashesFailsItsFileAlone) {
    BatchScratch dir;
    const std::string in = dir.folder("in");
    const std::string out = dir.folder("out");
    int writer = -1;
    ASSERT_NO_FATAL_FAILURE(writeStallingInputs(dir, in, writer));
    ChildProcess child(kTovrane, {"render", "in/a.wav", "in/b.wav", "in/c.wav", "-o", "out/"},
                       dir.path());
    // The render processes the batch has, by the kernel's list of its children.
    const std::string pid = std::to_string(child.pid());
    const auto renders = [&] { return readWhole("/proc/" + pid + "/task/" + pid + "/children"); };
    const auto waitingForB = [&] {
        const std::string running = renders();
        return fileExists(out + "/a.wav") && fileExists(out + "/c.wav") &&
               partialFiles(out).size() == 1 &&
               std::count(running.begin(), running.end(), ' ') == 1;
    };
    for (int i = 0; i < 500 && !waitingForB(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!waitingForB()) {
        ADD_FAILURE() << "renders running: " << renders();
        kill(child.pid(), SIGTERM);
        child.wait();
        close(writer);
        return;
    }
    kill(std::stoi(renders()), SIGABRT); // as an assertion that fails; the sanitizers keep SIGSEGV
    const auto run = child.wait();
    close(writer);
    EXPECT_EQ(run.exitStatus, 6) << run.err;
    EXPECT_NE(run.err.find("in/b.wav failed: its render ended by SIGABRT"), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("batch: 2 rendered, 1 failed, 0 skipped"), std::string::npos) << run.out;
    EXPECT_TRUE(partialFiles(out).empty());
}

// A folder gives its audio files in name order; what it does not render is named, and counted.
TEST(TovraneBatch, AFolderGivesItsAudioFilesInNameOrder) {
    BatchScratch dir;
    const std::string in = dir.folder("takes");
    writeTone(in + "/b.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1);
    writeTone(in + "/a.wav", kWav, 2);
    writeTone(in + "/C.AIFF", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1);
    writeTone(in + "/.hidden.wav", kWav, 1);
    writeText(in + "/notes.txt", "take 2 is the one");
    writeTone(dir.folder("takes/old") + "/d.wav", kWav, 1);
    writeTone(dir.file("e.wav"), kWav, 1);
    const auto run = runProcess(
        kTovrane, {"render", "takes", "e.wav", "-o", "mixed/today/", "--mkdir", "-j", "1"},
        dir.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::size_t at = 0;
    for (const char* name : {"C.AIFF", "a.wav", "b.flac", "e.wav"}) {
        const std::size_t found = run.out.find(std::string("mixed/today/") + name + ": ", at);
        EXPECT_NE(found, std::string::npos) << name << " in order:\n" << run.out;
        at = found == std::string::npos ? at : found;
    }
    EXPECT_NE(run.out.find("batch: 4 rendered, 0 failed, 2 skipped"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("skipped takes/notes.txt: not a .wav, .aif, .aiff or .flac file"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("skipped takes/old: a folder"), std::string::npos) << run.err;
    EXPECT_EQ(linesOf(run.err), 2u) << run.err;
    auto written = ScratchDirectory::entriesOf(dir.file("mixed/today"));
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"C.AIFF", "a.wav", "b.flac", "e.wav"}));
    EXPECT_EQ(readAudioFile<float>(dir.file("mixed/today/C.AIFF")).info.format & SF_FORMAT_TYPEMASK,
              SF_FORMAT_AIFF);
}

} // namespace
} // namespace tovrane::tools
