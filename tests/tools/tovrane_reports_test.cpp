// What the built tovrane reports and writes when the audio is unusual: samples that are not
// finite, streamed and truncated inputs, PCM round trips, and the smaller things a user hits.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace tovrane::tools {
namespace {

using namespace testing;

// Renders prepared inputs with the built command and checks exit status, messages and written
// audio together. Each test walks a table of cases: the command runs in a scratch directory on
// relative names, and what it wrote there is read back. Float results are read as samples, PCM
// ones through readWords, which returns all channels interleaved. libsndfile puts narrower words
// in the top bits of an int, so a 16-bit 1 reads as 65536 and files of the same depth compare
// exactly. An unreadable file adds a failure and gives an empty vector, so callers compare sizes
// before they index.
std::vector<int> readWords(const std::string& path) {
    // libsndfile wants the format field to be 0 when it opens such a file for reading, hence the
    // braces.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::vector<int> words(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_int(f, words.data(), info.frames);
    sf_close(f);
    return words;
}

TEST(TovraneNonFinite, CountedWarnedPrintedAndWrittenAsDefined) {
    std::vector<float> in = burst();
    // Two NaN and one infinity: the warning below is checked for exactly these counts.
    in[3000] = NAN;
    in[3001] = NAN;
    in[5000] = INFINITY;
    // pcm says whether the output holds integers. FLAC does without being asked, WAV only with
    // --sample-format.
    const struct {
        const char* output;
        std::vector<std::string> options;
        bool pcm;
    } cases[] = {
        {"out.wav", {}, false},
        {"out16.wav", {"--sample-format", "pcm16"}, true},
        {"out.flac", {}, true},
        {"out24.aiff", {"--sample-format", "pcm24", "--plugin", "au"}, true},
    };
    for (const auto& c : cases) {
        ScratchDirectory dir;
        writeAudioFile(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, in);
        // The plot is asked for too, so that drawing it also has to cope with these samples.
        std::vector<std::string> args = {"render", "in.wav", "-o", c.output, "--plot", "p.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = runProcess(kTovrane, args, dir.path());
        ASSERT_EQ(run.exitStatus, 0) << c.output << ": " << run.err;
        EXPECT_NE(run.err.find("tovrane: warning: samples that are not finite: input 2 NaN and 1 "
                               "infinite, output "),
                  std::string::npos)
            << c.output << ": " << run.err;
        // Both directions in one check: the PCM warning must be there for integer output and must
        // be absent for float.
        EXPECT_EQ(run.err.find("written as PCM") != std::string::npos, c.pcm) << run.err;
        // The infinity sets the peak, while a single NaN is enough to turn the whole RMS sum into
        // NaN.
        EXPECT_NE(run.out.find("in peak +inf dBFS RMS nan dBFS"), std::string::npos) << run.out;
        if (c.pcm) {
            // The same render in float shows where the NaN went: in PCM it is silence there,
            // not full-scale DC.
            std::vector<std::string> floatArgs = {"render", "in.wav", "-o", "float.wav"};
            // The options are name and value pairs, hence the step of 2. For the AIFF case,
            // --sample-format pcm24 is dropped and --plugin au kept, so the reference comes from
            // the same plug-in but in float.
            for (std::size_t i = 0; i + 1 < c.options.size(); i += 2) {
                if (c.options[i] != "--sample-format") {
                    floatArgs.insert(floatArgs.end(), {c.options[i], c.options[i + 1]});
                }
            }
            ASSERT_EQ(runProcess(kTovrane, floatArgs, dir.path()).exitStatus, 0);
            const auto reference = readAudioFile<float>(dir.file("float.wav")).samples;
            const std::vector<int> words = readWords(dir.file(c.output));
            ASSERT_EQ(words.size(), reference.size()) << c.output;
            std::size_t nans = 0;
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (std::isnan(reference[i])) {
                    ++nans;
                    ASSERT_EQ(words[i], 0) << c.output << " sample " << i;
                }
            }
            // Without a NaN in the reference the loop above would have checked nothing.
            EXPECT_GT(nans, 0u) << c.output;
        } else {
            const auto out = readAudioFile<float>(dir.file(c.output)).samples;
            EXPECT_GT(std::count_if(out.begin(), out.end(), [](float x) { return std::isnan(x); }),
                      0)
                << "float keeps NaN as it is";
        }
    }
}

TEST(TovraneStreamedInput, LengthIsWhatArrivesAndShortFilesAreReported) {
    const std::vector<float> samples = burst(24000);
    ScratchDirectory dir;
    writeAudioFile(dir.file("whole.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, samples);
    const std::string whole = readWhole(dir.file("whole.wav"));
    // Mono 16-bit audio takes 2 bytes a frame: 24000 of the 48000 bytes of audio go, and the
    // header still promises 24000 frames.
    writeText(dir.file("cut.wav"), whole.substr(0, whole.size() - 24000)); // 12000 frames gone
    writeText(dir.file("zero.wav"), streamedWav(samples, dir.path(), 0));
    // The streams are, in order, a file for standard input, text for standard input and a file for
    // standard output. A case with 0 frames writes no out.wav.
    const struct {
        const char* what;
        std::vector<std::string> args;
        ProcessStreams streams;
        const char* summary;
        const char* warning; // empty: none
        sf_count_t frames;
    } cases[] = {
        {"a pipe with unknown sizes",
         {"render", "-", "-o", "out.wav"},
         {"", streamedWav(samples, dir.path()), ""},
         "out.wav: 0.50 s,",
         "",
         24000},
        {"a pipe whose header says 0 bytes, as a writer that never finished leaves it",
         {"render", "-", "-o", "out.wav"},
         {"", streamedWav(samples, dir.path(), 0), ""},
         "out.wav: 0.50 s,",
         "",
         24000},
        {"a file whose header says 0 bytes: all of it, with a warning",
         {"render", "zero.wav", "-o", "out.wav"},
         {},
         "out.wav: 0.50 s,",
         "zero.wav holds more than its header says: the header gives a placeholder length (0 "
         "frames), the file 24000 frames",
         24000},
        {"a file on standard input",
         {"render", "-", "-o", "out.wav"},
         {dir.file("whole.wav"), "", ""},
         "out.wav: 0.50 s,",
         "",
         24000},
        {"a truncated file",
         {"render", "cut.wav", "-o", "out.wav"},
         {},
         "out.wav: 0.25 s,",
         "cut.wav is shorter than its header says: it promises 24000 frames, 12000 could be read",
         12000},
        {"a truncated pipe",
         {"render", "-", "-o", "out.wav"},
         {"", whole.substr(0, whole.size() - 24000), ""},
         "out.wav: 0.25 s,",
         "standard input is shorter than its header says",
         12000},
        {"FLAC to standard output, the report on standard error",
         {"render", "whole.wav", "-o", "-"},
         {"", "", dir.file("piped.flac")},
         "",
         "",
         0},
    };
    for (const auto& c : cases) {
        // The cases share the directory, so an output left by the case before could otherwise pass
        // for this one's.
        unlink(dir.file("out.wav").c_str());
        const auto run = runProcess(kTovrane, c.args, dir.path(), c.streams);
        ASSERT_EQ(run.exitStatus, 0) << c.what << ": " << run.err;
        // A prefix test; an empty summary matches at 0 whatever was printed.
        EXPECT_EQ(run.out.rfind(c.summary, 0), 0u) << c.what << ": " << run.out;
        // With no warning expected, standard error must be empty. The case with 0 frames is left
        // out of that, as its report goes there.
        if (*c.warning) {
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << c.what << ": " << run.err;
        } else if (c.frames) {
            EXPECT_TRUE(run.err.empty()) << c.what << ": " << run.err;
        }
        if (c.frames) {
            EXPECT_EQ(readAudioFile<float>(dir.file("out.wav")).info.frames, c.frames) << c.what;
        }
    }
    // With the audio on standard output, the summary went to standard error; standard output
    // holds a FLAC file (FLAC: the one container a pipe can take).
    EXPECT_EQ(readWhole(dir.file("piped.flac")).rfind("fLaC", 0), 0u);
    // The last case of the table wrote this file, and nothing in the loop removes it.
    EXPECT_EQ(readAudioFile<float>(dir.file("piped.flac")).info.frames, 24000);
}

// Dry renders give the PCM input back one sample later: the words are compared exactly.
TEST(TovranePcm, DryRoundTripsGiveTheInputBack) {
    // A float has 24 significant bits, too few for every 32-bit word, so the 32-bit case needs the
    // 64-bit path to come back exactly.
    const struct {
        const char* what;
        int format;
        const char* output;
        std::vector<std::string> options;
    } cases[] = {
        {"16-bit, 32-bit path",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         "out.wav",
         {"--sample-format", "pcm16"}},
        {"16-bit, Audio Unit",
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         "out.wav",
         {"--sample-format", "pcm16", "--plugin", "au"}},
        {"16-bit FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "out.flac", {}},
        {"24-bit, 64-bit path",
         SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         "out.wav",
         {"--sample-format", "pcm24", "--precision", "64"}},
        {"24-bit FLAC, 64-bit path",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
         "out.flac",
         {"--precision", "64"}},
        {"32-bit, 64-bit path",
         SF_FORMAT_WAV | SF_FORMAT_PCM_32,
         "out.wav",
         {"--sample-format", "pcm32", "--precision", "64"}},
    };
    for (const auto& c : cases) {
        ScratchDirectory dir;
        // Every level below the clip stage's, both signs, the quietest words included.
        std::vector<double> in(20000);
        // A fixed seed gives the same samples in every run, so a failure can be repeated.
        std::uint32_t state = 12345;
        for (std::size_t i = 0; i < in.size(); ++i) {
            // Unsigned arithmetic wraps at 2^32, which is what keeps u below in the range from 0
            // up to but not including 1.
            state = state * 1664525u + 1013904223u;
            const double u = static_cast<double>(state) / 4294967296.0;
            // The range is -0.95 to 0.95: u = 0.75 gives 0.475. Every third sample is scaled down
            // to at most 0.000095, about 3 steps of a 16-bit word.
            in[i] = (u * 1.9 - 0.95) * (i % 3 == 0 ? 1e-4 : 1.0);
        }
        writeAudioFile(dir.file("in.wav"), c.format, 48000, 1, in);
        std::vector<std::string> args = {"render", "in.wav", "-o", c.output, "--dry-wet", "0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = runProcess(kTovrane, args, dir.path());
        ASSERT_EQ(run.exitStatus, 0) << c.what << ": " << run.err;
        // The input is read back from its file, not taken from the doubles above, because writing
        // it has already rounded them to the case's word length.
        const std::vector<int> before = readWords(dir.file("in.wav"));
        const std::vector<int> after = readWords(dir.file(c.output));
        ASSERT_EQ(after.size(), before.size()) << c.what;
        // The delay of one sample puts silence first. As the length stays the same, the last input
        // word has no counterpart in the output and is not compared.
        EXPECT_EQ(after[0], 0) << c.what;
        // Counting gives one failure with the number of wrong words instead of up to 19999
        // separate ones.
        int differ = 0;
        for (std::size_t i = 1; i < after.size(); ++i) {
            differ += after[i] != before[i - 1];
        }
        EXPECT_EQ(differ, 0) << c.what;
    }
}

TEST(TovraneRender, SmallThingsUsersHit) {
    ScratchDirectory dir;
    writeBurst(dir.file("in.wav"));
    mkdir(dir.file("folder").c_str(), 0700);
    // An empty message is found in any text, so the case that succeeds checks only its status.
    // Every write to /dev/full fails with ENOSPC, which stands in for a full disk.
    const struct {
        const char* what;
        std::vector<std::string> args;
        ProcessStreams streams;
        int status;
        const char* message;
    } cases[] = {
        {"a denormal parameter",
         {"render", "in.wav", "-o", "o.wav", "--comp", "1e-310"},
         {},
         0,
         ""},
        {"a directory as input",
         {"render", "folder", "-o", "o.wav"},
         {},
         3,
         "cannot read folder: it is a directory"},
        {"an SVG plot",
         {"render", "in.wav", "-o", "o.wav", "--plot", "p.svg"},
         {},
         2,
         "--plot writes PNG images"},
        {"info to a full standard output",
         {"info"},
         {"", "", "/dev/full"},
         4,
         "cannot write standard output"},
        {"a summary to a full standard output",
         {"render", "in.wav", "-o", "o.wav"},
         {"", "", "/dev/full"},
         4,
         "cannot write standard output"},
        {"a too large AIFF is refused before the render",
         {"render", "big.wav", "-o", "o.aiff", "--precision", "64"},
         {},
         4,
         "AIFF holds at most 4 GiB"},
    };
    // 8-bit silence in a sparse file: a header promising 2^29 + 1 frames, which as doubles
    // pass 4 GiB.
    {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
        SNDFILE* f = sf_open(dir.file("big.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        // 536870913 frames of 8 bytes make 4294967304 bytes, 8 more than 4 GiB, while the 8-bit
        // input needs only one byte a frame.
        const sf_count_t frames = (sf_count_t{1} << 29) + 1;
        sf_command(f, SFC_FILE_TRUNCATE, nullptr, 0);
        unsigned char none[1] = {128};
        // One frame is enough for libsndfile to write a complete header, which is then patched.
        sf_write_raw(f, none, 1);
        sf_close(f);
        // Stretch the data chunk to the promised length without writing it.
        std::string bytes = readWhole(dir.file("big.wav"));
        const auto data = bytes.find("data");
        const std::uint32_t size = static_cast<std::uint32_t>(frames);
        // The RIFF size leaves out the first 8 bytes of the file. With "data" at offset 36 it is
        // 36 + 536870913 = 536870949, and the file is 8 bytes longer, 536870957.
        const std::uint32_t riff = static_cast<std::uint32_t>(data + 8 - 8) + size;
        // RIFF sizes are little-endian and these are copied in the host's byte order, so the host
        // has to be little-endian too.
        std::memcpy(&bytes[4], &riff, 4);
        std::memcpy(&bytes[data + 4], &size, 4);
        writeText(dir.file("big.wav"), bytes);
        // Growing a file this way leaves a hole that reads as zeros, so half a gigabyte is
        // promised without being stored. It has to follow writeText, which puts back only the
        // short file.
        ASSERT_EQ(truncate(dir.file("big.wav").c_str(), static_cast<off_t>(data + 8 + size)), 0);
    }
    for (const auto& c : cases) {
        const auto run = runProcess(kTovrane, c.args, dir.path(), c.streams);
        EXPECT_EQ(run.exitStatus, c.status) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        // Only the AIFF and SVG cases name these files; a refused render must not leave even an
        // empty one.
        EXPECT_FALSE(fileExists(dir.file("o.aiff"))) << c.what;
        EXPECT_FALSE(fileExists(dir.file("p.svg"))) << c.what;
    }
}

} // namespace
} // namespace tovrane::tools
