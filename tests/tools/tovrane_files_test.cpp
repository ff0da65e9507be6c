// What the built tovrane does with the paths it is given: devices, FIFOs, links, read-only and
// linked files, one file under two names, long names, interrupted renders, the demo's folder,
// byte-identical repeats and the plug-in file it loads.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace tovrane::tools {
namespace {

using namespace testing;

// Looks for the marker anywhere in a name rather than at its start, since a temporary name may
// begin with the name of the output it stands for. The tests use it both to see that a render is
// under way and to check that none of its temporary files are left.
std::vector<std::string> partialFiles(const ScratchDirectory& dir) {
    std::vector<std::string> found;
    for (const std::string& name : dir.entries()) {
        if (name.find(".tovrane-partial-") != std::string::npos) {
            found.push_back(name);
        }
    }
    return found;
}

// Each row gets its own scratch directory with in.wav already in it, so setUp can build the output
// path's surroundings and check can look at them after the run. The loop tests status and message
// itself; check holds what is special to the row.
TEST(TovraneOutputPath, EachKindOfPathIsWrittenOrRefusedAsDocumented) {
    const struct {
        const char* what;
        std::function<void(const ScratchDirectory&)> setUp;
        std::string output; // relative to the scratch directory unless absolute
        int status;
        // Searched for as a part of standard error, so a row needs just the telling words and not
        // the whole line. An empty message would be found in any text.
        const char* message;
        std::function<void(const ScratchDirectory&)> check;
    } cases[] = {
        {"a device is written, not replaced", [](auto&) {}, "/dev/null", 0, "",
         [](auto&) { EXPECT_TRUE(isKind("/dev/null", S_IFCHR)); }},
        {"a full device fails with the reason", [](auto&) {}, "/dev/full", 4,
         "No space left on device", [](auto&) { EXPECT_TRUE(isKind("/dev/full", S_IFCHR)); }},
        {"a symlink's target is written",
         [](auto& d) {
             writeText(d.file("real.wav"), "old");
             // The target is relative, so the system resolves it from the link's own folder,
             // wherever the scratch directory lies.
             symlink("real.wav", d.file("link.wav").c_str());
         },
         "link.wav", 0, "",
         [](auto& d) {
             // Renaming a finished file over link.wav would leave a regular file here and the old
             // text in real.wav, so both the link and its target are checked.
             EXPECT_TRUE(isKind(d.file("link.wav"), S_IFLNK));
             EXPECT_EQ(readAudioFile<float>(d.file("real.wav")).info.frames, 12000);
         }},
        {"a dangling symlink makes its target",
         [](auto& d) { symlink("made.wav", d.file("link.wav").c_str()); }, "link.wav", 0, "",
         [](auto& d) {
             EXPECT_TRUE(isKind(d.file("link.wav"), S_IFLNK));
             EXPECT_TRUE(isKind(d.file("made.wav"), S_IFREG));
         }},
        {"a file with another hard link is refused",
         [](auto& d) {
             // A file with two names can't be replaced well: a rename would part a.wav from b.wav,
             // and writing in place would change b.wav too. The content check on b.wav catches the
             // second, the exit status the first.
             writeText(d.file("a.wav"), "mine");
             link(d.file("a.wav").c_str(), d.file("b.wav").c_str());
         },
         "a.wav", 4, "other hard link",
         [](auto& d) { EXPECT_EQ(readWhole(d.file("b.wav")), "mine"); }},
        {"a read-only file is refused",
         [](auto& d) {
             writeText(d.file("ro.wav"), "mine");
             // Replacing a file by rename needs write permission on the folder, not on the file,
             // so mode 0444 would not stop it by itself. The render has to look at the mode and
             // refuse.
             chmod(d.file("ro.wav").c_str(), 0444);
         },
         "ro.wav", 4, "read-only", [](auto& d) { EXPECT_EQ(readWhole(d.file("ro.wav")), "mine"); }},
        {"a regular file is replaced and keeps its permissions",
         [](auto& d) {
             writeText(d.file("old.wav"), "old");
             // With the common umask of 022 a newly made file would get 0644, so 0640 shows that
             // the mode came from the old file.
             chmod(d.file("old.wav").c_str(), 0640);
         },
         "old.wav", 0, "",
         [](auto& d) {
             struct stat info {};
             // A failed ASSERT here leaves this lambda and not the test, so the remaining rows
             // still run.
             ASSERT_EQ(stat(d.file("old.wav").c_str(), &info), 0);
             EXPECT_EQ(info.st_mode & 0777, 0640u);
             EXPECT_EQ(readAudioFile<float>(d.file("old.wav")).info.frames, 12000);
         }},
    };
    for (const auto& c : cases) {
        ScratchDirectory dir;
        writeBurst(dir.file("in.wav"));
        c.setUp(dir);
        const std::string out = c.output[0] == '/' ? c.output : dir.file(c.output);
        const auto run =
            runProcess(kTovrane, {"render", dir.file("in.wav"), "-o", out}, dir.path());
        EXPECT_EQ(run.exitStatus, c.status) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        c.check(dir);
        // Checked for the refused and failed rows as well as the successful ones: no outcome may
        // leave a temporary file behind.
        EXPECT_TRUE(partialFiles(dir).empty()) << c.what;
    }
}

// Frames read to the end, whatever the header says of the length.
sf_count_t framesDecoded(const std::string& path) {
    // libsndfile wants the format field to be zero when a file is opened for reading, hence the
    // braces.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        // Can't be mistaken for a count: a file that opens but holds no audio gives 0.
        return -1;
    }
    // sf_readf_float counts frames, not samples, so 4096 frames of a stereo file need room for
    // 8192 floats.
    std::vector<float> block(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t total = 0;
    for (sf_count_t n; (n = sf_readf_float(f, block.data(), 4096)) > 0;) {
        total += n;
    }
    sf_close(f);
    return total;
}

// Opening a FIFO blocks until the other end is opened too, so a reader thread and the render have
// to run side by side. The order is: make the FIFO, start the reader, run the render, release the
// reader if it still waits, join it, and then look at what it received.
TEST(TovraneOutputPath, AFifoIsWrittenDirectlyAndStaysAFifo) {
    const struct {
        const char* what;
        const char* output;      // "fifo" is a FIFO in the scratch directory
        bool standardOutputFifo; // standard output goes to the FIFO
        int status;
        const char* begins; // what the reader gets first
        const char* message;
    } cases[] = {
        {"FLAC", "fifo", false, 0, "fLaC", ""},
        {"a FIFO named .flac", "fifo.flac", false, 0, "fLaC", ""},
        // A WAV header is finished by seeking back: refused with the reason.
        {"WAV", "fifo.wav", false, 4, "", "a pipe takes FLAC only"},
        {"/dev/stdout to a pipe: the report goes to standard error", "/dev/stdout", true, 0, "fLaC",
         "/dev/stdout: 0.25 s"},
        {"- to a pipe", "-", true, 0, "fLaC", "standard output: 0.25 s"},
    };
    for (const auto& c : cases) {
        ScratchDirectory dir;
        writeBurst(dir.file("in.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        // Rows that write to standard output get a FIFO called fifo, joined to the process through
        // streams; the others name the FIFO itself as the output.
        const std::string fifo = dir.file(c.standardOutputFifo ? "fifo" : c.output);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::string received;
        std::thread reader([&] { received = readWhole(fifo); });
        ProcessStreams streams;
        if (c.standardOutputFifo) {
            streams.stdoutFile = fifo;
        }
        // /dev/stdout and - must reach the program as they stand; other names are turned into
        // paths in the scratch directory.
        const std::string output =
            c.output[0] == '/' || c.output[0] == '-' ? c.output : dir.file(c.output);
        const auto run = runProcess(kTovrane, {"render", dir.file("in.flac"), "-o", output},
                                    dir.path(), streams);
        // Should the render not have opened the FIFO, this lets the reader see its end.
        const int unblock = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails at once when nobody is reading, as when the reader has
        // already seen its end, and then there is nothing to close. When it succeeds, closing it
        // again gives a waiting reader its end of file.
        if (unblock >= 0) {
            close(unblock);
        }
        // The thread writes to received without a lock, so the string may be read only after this
        // join.
        reader.join();
        EXPECT_EQ(run.exitStatus, c.status) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        // rfind from position 0 can match just at the start, so this is a test for a prefix.
        EXPECT_EQ(received.rfind(c.begins, 0), 0u) << c.what;
        EXPECT_TRUE(isKind(fifo, S_IFIFO)) << c.what;
        EXPECT_TRUE(partialFiles(dir).empty()) << c.what;
        if (c.status == 0) {
            // A clean stream: the decoder finds every frame, and nothing after the last one.
            writeText(dir.file("received.flac"), received);
            // Decodes the saved stream as a whole. The error text is searched as well as the
            // status, so that a report of lost sync fails the row whatever the exit status says.
            const auto check = runProcess("/usr/bin/flac", {"-t", "received.flac"}, dir.path());
            EXPECT_EQ(check.exitStatus, 0) << c.what << ": " << check.err;
            EXPECT_EQ(check.err.find("LOST_SYNC"), std::string::npos)
                << c.what << ": " << check.err;
            // A FIFO can't be sought back in to complete a header, so the length is counted by
            // decoding. 12000 frames in the reported 0.25 s make 48000 a second.
            EXPECT_EQ(framesDecoded(dir.file("received.flac")), 12000) << c.what;
        }
    }
}

// Comparing the paths as text would miss these rows: they differ in spelling or meet through a
// link. The program has to refuse before it writes anything, which the unchanged input and the
// unchanged number of entries show.
TEST(TovraneOutputPath, TwoNamesOfOneFileAreRefused) {
    const struct {
        const char* what;
        std::vector<std::string> args; // run in the scratch directory
        std::function<void(const ScratchDirectory&)> setUp;
    } cases[] = {
        {"output is the input, spelled otherwise",
         {"render", "in.wav", "-o", "./in.wav"},
         [](auto&) {}},
        {"output is a hard link of the input",
         {"render", "in.wav", "-o", "twin.wav"},
         [](auto& d) { link(d.file("in.wav").c_str(), d.file("twin.wav").c_str()); }},
        {"plot is the input through a symlink",
         {"render", "in.wav", "-o", "out.wav", "--plot", "p.png"},
         [](auto& d) { symlink("in.wav", d.file("p.png").c_str()); }},
        {"output and plot are one new file",
         {"render", "in.wav", "-o", "o.wav", "--plot", "sub/../p.png"},
         [](auto& d) {
             // The system walks through sub before it goes back up, so sub/../p.png can be opened
             // only if sub exists.
             mkdir(d.file("sub").c_str(), 0700);
             // The link dangles: o.wav and sub/../p.png both lead to p.png, which does not exist
             // yet. There is no file whose inode could be compared, so the program must work out
             // where each path ends.
             symlink("p.png", d.file("o.wav").c_str());
         }},
    };
    for (const auto& c : cases) {
        ScratchDirectory dir;
        writeBurst(dir.file("in.wav"));
        c.setUp(dir);
        // Taken after setUp, so that the links and the folder it makes are not counted as
        // something the render wrote.
        const std::string before = readWhole(dir.file("in.wav"));
        const auto entries = dir.entries().size();
        const auto run = runProcess(kTovrane, c.args, dir.path());
        EXPECT_EQ(run.exitStatus, 2) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find("are one file"), std::string::npos) << c.what << ": " << run.err;
        EXPECT_EQ(readWhole(dir.file("in.wav")), before) << c.what;
        EXPECT_EQ(dir.entries().size(), entries) << c.what << ": something was written";
        // Only the last row makes this folder; in the others the call fails and its result is
        // ignored.
        rmdir(dir.file("sub").c_str());
    }
}

// The render waits for the rest of a streamed input while its two temporary files exist; each
// signal that ends it must take them away.
TEST(TovraneInterrupted, EveryTerminatingSignalRemovesTheTemporaryFiles) {
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGALRM}) {
        ScratchDirectory dir;
        const std::string fifo = dir.file("in.fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Held open for writing, so that the render never sees the end of its input.
        const int writer = open(fifo.c_str(), O_RDWR);
        ASSERT_GE(writer, 0);
        // The start of the file has to fit in the FIFO's buffer, 64 KiB by default on Linux: the
        // render that empties it is started after the write, so a longer one would block here for
        // good.
        const std::string head = streamedWav(burst(4000), dir.path());
        ASSERT_EQ(write(writer, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        ChildProcess child(
            kTovrane, {"render", fifo, "-o", dir.file("out.wav"), "--plot", dir.file("out.png")},
            dir.path());
        // Waits up to 500 times 10 ms, about 5 s, for the temporary files of the audio and the
        // plot. If they don't appear the loop just ends, and the count below reports it.
        for (int i = 0; i < 500 && partialFiles(dir).size() < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto partial = partialFiles(dir);
        EXPECT_EQ(partial.size(), 2u) << "signal " << signal;
        for (const std::string& name : partial) {
            EXPECT_NE(name[0], '.') << name << ": leftovers should be visible";
        }
        kill(child.pid(), signal);
        const auto run = child.wait();
        // Closed only after the process has ended: an earlier close would give the render the end
        // of its input, and it might finish instead of being stopped by the signal.
        close(writer);
        // The process must be seen to die of the signal itself, not to catch it and exit with a
        // status, so that its parent can tell it was interrupted.
        EXPECT_EQ(run.signal, signal) << run.err;
        EXPECT_TRUE(partialFiles(dir).empty()) << "signal " << signal;
        EXPECT_FALSE(fileExists(dir.file("out.wav")));
        EXPECT_FALSE(fileExists(dir.file("out.png")));
    }
}

// 255 bytes is the usual limit for one name. The marker in a temporary name takes 17 bytes, so it
// can be added to a name of 200 but not to one of 240 (257 bytes) unless the name is shortened.
TEST(TovraneOutputPath, NamesUpToTheFileSystemsLimitWork) {
    for (const std::size_t length : {200u, 240u, 250u, 255u}) {
        ScratchDirectory dir;
        writeBurst(dir.file("in.wav"));
        const std::string audio = std::string(length - 4, 'a') + ".wav";
        // Two-byte characters where the temporary name is cut: never half a character.
        std::string plot;
        while (plot.size() + 4 < length - 1) {
            plot += "\xC3\xA9";
        }
        // The loop adds two bytes at a time, so a one-byte p makes up odd lengths. For 255 it
        // stops at 250 bytes, and p and .png bring it to 255; for 200 it stops at 196, and .png
        // alone completes it.
        plot = (plot.size() + 4 < length ? plot + "p" : plot) + ".png";
        const auto run =
            runProcess(kTovrane, {"render", "in.wav", "-o", audio, "--plot", plot}, dir.path());
        EXPECT_EQ(run.exitStatus, 0) << length << ": " << run.err;
        EXPECT_TRUE(fileExists(dir.file(audio))) << length;
        EXPECT_TRUE(fileExists(dir.file(plot))) << length;
        // The input, the audio and the plot; a fourth entry would be a leftover.
        EXPECT_EQ(dir.entries().size(), 3u) << length;
    }
}

TEST(TovraneDemo, ReplacesOnlyWhatItWroteItself) {
    ScratchDirectory parent;
    const std::string dir = parent.file("demo");
    mkdir(dir.c_str(), 0777);
    // A file under one of the demo's own names, which the demo did not write.
    writeText(dir + "/heavy.wav", "my own take");
    auto run = runProcess(kTovrane, {"demo", dir}, parent.path());
    EXPECT_EQ(run.exitStatus, 4) << run.err;
    EXPECT_NE(run.err.find("heavy.wav: a file of that name is there"), std::string::npos)
        << run.err;
    EXPECT_EQ(readWhole(dir + "/heavy.wav"), "my own take");
    // The demo has to check its names before it writes the first file, or a refusal would leave a
    // half-filled folder.
    EXPECT_FALSE(fileExists(dir + "/input.wav")) << "wrote before refusing";

    unlink((dir + "/heavy.wav").c_str());
    run = runProcess(kTovrane, {"demo", dir}, parent.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    run = runProcess(kTovrane, {"demo", dir}, parent.path());
    EXPECT_EQ(run.exitStatus, 0) << "its own files are replaced: " << run.err;
    // gentle.png was written by the demo and has since changed, so a record of names alone is not
    // enough to tell whose it is: the content must count.
    writeText(dir + "/gentle.png", "edited since");
    run = runProcess(kTovrane, {"demo", dir}, parent.path());
    EXPECT_EQ(run.exitStatus, 4) << "a demo file changed since is the user's: " << run.err;
    EXPECT_EQ(readWhole(dir + "/gentle.png"), "edited since");
    for (const std::string& name : ScratchDirectory::entriesOf(dir)) {
        unlink((dir + "/" + name).c_str());
    }
    // rmdir takes only an empty folder, so this also fails if the demo left something that unlink
    // could not remove, such as a folder.
    EXPECT_EQ(rmdir(dir.c_str()), 0);
}

// Float WAV and AIFF used to carry a chunk with the time of writing: renders a second apart
// must still be the same bytes, in every container and sample format.
TEST(TovraneRender, RepeatsByteForByteInEveryFormat) {
    const struct {
        const char* output;
        std::vector<std::string> options;
    } cases[] = {
        {"float.wav", {}},
        {"double.wav", {"--precision", "64"}},
        {"pcm16.wav", {"--sample-format", "pcm16"}},
        {"pcm24.wav", {"--sample-format", "pcm24"}},
        {"pcm32.wav", {"--sample-format", "pcm32"}},
        {"float.aiff", {}},
        {"double.aiff", {"--sample-format", "double"}},
        {"pcm16.aiff", {"--sample-format", "pcm16"}},
        {"pcm24.flac", {}},
        {"pcm16.flac", {"--sample-format", "pcm16"}},
        {"au.wav", {"--plugin", "au"}},
    };
    ScratchDirectory dir;
    writeBurst(dir.file("in.wav"));
    const auto renderAll = [&](const std::string& suffix) {
        for (const auto& c : cases) {
            // The text goes in front of the name, as in first-float.wav, because the extension at
            // the end chooses the container.
            std::vector<std::string> args = {"render", "in.wav", "-o", suffix + c.output};
            args.insert(args.end(), c.options.begin(), c.options.end());
            const auto run = runProcess(kTovrane, args, dir.path());
            // Leaves renderAll only, not the test; the comparison below still runs.
            ASSERT_EQ(run.exitStatus, 0) << c.output << ": " << run.err;
        }
    };
    renderAll("first-");
    // More than a second, so that even a stamp in whole seconds must change between the two
    // rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // a timestamp would differ
    renderAll("second-");
    for (const auto& c : cases) {
        const std::string first = readWhole(dir.file(std::string("first-") + c.output));
        // Two empty results would be equal too, so the size is checked before the bytes are
        // compared.
        EXPECT_GT(first.size(), 1000u) << c.output;
        EXPECT_EQ(first, readWhole(dir.file(std::string("second-") + c.output))) << c.output;
    }
}

// Root replacing another user's file leaves it theirs, as writing it in place would.
TEST(TovraneOutputPath, AReplacedFileKeepsItsOwnerGroupAndMode) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    // The rows change both ids, the group alone and the owner alone, so keeping just one of the
    // two would show.
    const struct {
        uid_t owner;
        gid_t group;
        mode_t mode;
    } cases[] = {{65534, 65534, 0600}, {0, 65534, 0640}, {65534, 0, 0604}};
    ScratchDirectory dir;
    writeBurst(dir.file("in.wav"));
    for (const auto& c : cases) {
        writeText(dir.file("out.wav"), "the user's file");
        ASSERT_EQ(chown(dir.file("out.wav").c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(dir.file("out.wav").c_str(), c.mode), 0);
        const auto run = runProcess(kTovrane, {"render", "in.wav", "-o", "out.wav"}, dir.path());
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        struct stat info {};
        ASSERT_EQ(stat(dir.file("out.wav").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_gid, c.group);
        // The wider mask also takes in the set-user-ID, set-group-ID and sticky bits, which the
        // new file must not gain.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        // The old text is 15 bytes long, so this shows that the file was really replaced and not
        // just left alone with its owner and mode.
        EXPECT_GT(info.st_size, 1000);
    }
}

// The output's extension names its container whatever the input's is; none keeps the input's.
TEST(TovraneOutputContainer, TheExtensionNamesIt) {
    const struct {
        int input;
        const char* output;
        std::string magic; // the first four bytes, then four from the eighth
    } cases[] = {
        {SF_FORMAT_W64 | SF_FORMAT_FLOAT, "out.wav", "RIFFWAVE"},
        {SF_FORMAT_RF64 | SF_FORMAT_FLOAT, "out.wav", "RIFFWAVE"},
        {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, "out.wav", "RIFFWAVE"},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "out.wav", "RIFFWAVE"},
        {SF_FORMAT_W64 | SF_FORMAT_PCM_16, "out.aif", "FORMAIFC"},
        {SF_FORMAT_W64 | SF_FORMAT_PCM_16, "out.flac", "fLaC"},
        {SF_FORMAT_W64 | SF_FORMAT_FLOAT, "out", "riff"}, // Wave64's own GUID begins so
    };
    ScratchDirectory dir;
    for (const auto& c : cases) {
        // The input has no extension, so its format can be told from its content alone.
        writeBurst(dir.file("in"), c.input);
        const auto run = runProcess(kTovrane, {"render", "in", "-o", c.output}, dir.path());
        ASSERT_EQ(run.exitStatus, 0) << c.output << ": " << run.err;
        const std::string bytes = readWhole(dir.file(c.output));
        // In RIFF and FORM files bytes 4 to 7 hold a size, which is left out: RIFF, size, WAVE
        // gives RIFFWAVE. A four-letter magic is compared with the first four bytes only.
        const std::string magic =
            c.magic.size() == 4 ? bytes.substr(0, 4) : bytes.substr(0, 4) + bytes.substr(8, 4);
        EXPECT_EQ(magic, c.magic) << std::hex << c.input << " to " << c.output;
        // The rows share one folder and several write out.wav; removing it keeps a row from
        // passing on the file of the row before.
        unlink(dir.file(c.output).c_str());
    }
}

// The dynamic loader searches the system's library folders for a name without a slash, so
// libm.so.6 would be found there. The ./ in the expected message shows that the name is taken as a
// file in the working directory, where there is none.
TEST(TovranePluginFile, LoadsExactlyTheFileNamed) {
    const struct {
        const char* what;
        std::vector<std::string> args; // after "render in.wav -o out.wav"
        int status;
        const char* message;
    } cases[] = {
        {"a copy in the working directory", {"--plugin-file", "copy.so"}, 0, ""},
        {"a system library's name", {"--plugin-file", "libm.so.6"}, 5, "./libm.so.6"},
        {"a text file named as the built module",
         {"--plugin", "au", "--plugin-file", "TovraneMono.so"},
         5,
         ""},
    };
    for (const auto& c : cases) {
        ScratchDirectory dir;
        writeBurst(dir.file("in.wav"));
        writeText(dir.file("copy.so"), readWhole(kVstBinary));
        writeText(dir.file("TovraneMono.so"), "not a module");
        std::string registration = kAuBinary;
        // Swaps the last .so for .registration to get the name of the file beside the module. The
        // path must contain .so: replace throws if rfind finds nothing.
        registration.replace(registration.rfind(".so"), 3, ".registration");
        // The registration is a true copy, so the text posing as the module is what has to make
        // the load fail. If the row succeeded, the built module would have been loaded in its
        // place.
        writeText(dir.file("TovraneMono.registration"), readWhole(registration));
        std::vector<std::string> args = {"render", "in.wav", "-o", "out.wav"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto run = runProcess(kTovrane, args, dir.path());
        EXPECT_EQ(run.exitStatus, c.status) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        // Holds both ways: a successful row must leave an output, and a failed load must not.
        EXPECT_EQ(fileExists(dir.file("out.wav")), c.status == 0) << c.what;
    }
}

} // namespace
} // namespace tovrane::tools
