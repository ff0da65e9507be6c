// The built tovrane binary run as a user runs it, checked against the same signal processed
// directly through the host-side loaders.

#include <cairo.h>
#include <cstdlib>
#include <cstring>
#include <sndfile.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "au_plugin.h"
#include "audio_fixture.h"
#include "parameter_table.h"
#include "run_process.h"
#include "test_signals.h"
#include "vst_plugin.h"

namespace tovrane::tools {
namespace {

using testing::fileExists;
using testing::readAudioFile;
using testing::runProcess;
using testing::ScratchDirectory;
using testing::writeAudioFile;

// runProcess changes into the scratch directory before execv, and execv does not search PATH, so a
// relative path here would be looked up from the scratch directory.
const std::string kTovrane = TOVRANE_EXECUTABLE;
const std::string kVstBinary = TOVRANE_VST_BINARY;
const std::string kAuBinary = TOVRANE_AU_BINARY;

constexpr int kRate = 48000;
// A multiple of the 1000-frame slices in throughAu, which has no shorter last slice: with 30500
// its last render would read and write past the ends of the channels.
constexpr std::size_t kFrames = 30000;

// Interleaved test material: bursts beyond full scale, quiet passages, silence, near-silence;
// each channel its own.
std::vector<float> testSignal(int channels) {
    std::vector<float> interleaved(kFrames * static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c) {
        // The seed differs by channel, 11 for the first and 12 for the second, so a render that
        // swaps or repeats channels cannot match the expected bits.
        const std::vector<float> s =
            signals::makeMixedSignal(kFrames, 11 + static_cast<unsigned>(c));
        // Frame i of channel c lands at i * channels + c: with three channels, frame 2 of channel
        // 1 is at index 7.
        for (std::size_t i = 0; i < kFrames; ++i) {
            interleaved[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                s[i];
        }
    }
    return interleaved;
}

// One set of values for both sides of a comparison: passed as floats to setParameter in the direct
// run and as decimal text to the command. std::to_string keeps six decimals, so a value needing
// more digits would reach the two sides differently.
struct Settings {
    float comp, speed, dryWet;
};

// The inverse of the interleaving in testSignal: sample i goes to channel i % channels, so with
// three channels sample 7 becomes the third sample of channel 1. The channel count must not be
// zero, and the channels come out equally long only when the input holds whole frames.
template <typename Sample>
std::vector<std::vector<Sample>> planar(const std::vector<Sample>& interleaved, int channels) {
    std::vector<std::vector<Sample>> p(static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        p[i % static_cast<std::size_t>(channels)].push_back(interleaved[i]);
    }
    return p;
}

// The VST as a host drives it, in one call: a mono signal feeds both inputs, the left is kept.
template <typename Sample>
std::vector<std::vector<Sample>> throughVst(std::vector<std::vector<Sample>> in, unsigned seed,
                                            const Settings& s) {
    // Seeded before the plug-in is loaded, so that whatever it draws from rand() while being
    // constructed or opened already comes from this sequence.
    std::srand(seed);
    hosting::VstPlugin plugin(kVstBinary);
    plugin.open();
    plugin.setSampleRate(static_cast<float>(kRate));
    // The whole signal is one block here, while the command is given --block sizes such as 333.
    // Equal bits therefore also show that the block size does not change the sound.
    plugin.setBlockSize(static_cast<std::int32_t>(kFrames));
    plugin.setParameter(kParamComp, s.comp);
    plugin.setParameter(kParamSpeed, s.speed);
    plugin.setParameter(kParamDryWet, s.dryWet);
    plugin.resume();
    const bool mono = in.size() == 1;
    // Two outputs even for a mono signal, since the process call is handed two channel pointers on
    // each side; the resize below drops the right one again.
    std::vector<std::vector<Sample>> out(2, std::vector<Sample>(kFrames));
    Sample* inputs[2] = {in[0].data(), in[mono ? 0 : 1].data()};
    Sample* outputs[2] = {out[0].data(), out[1].data()};
    // Decided at compile time, because for either sample type the other branch would pass pointers
    // of the wrong type and not compile.
    if constexpr (sizeof(Sample) == sizeof(float)) {
        plugin.processReplacing(inputs, outputs, static_cast<std::int32_t>(kFrames));
    } else {
        plugin.processDoubleReplacing(inputs, outputs, static_cast<std::int32_t>(kFrames));
    }
    plugin.suspend();
    out.resize(in.size());
    return out;
}

// The Audio Unit, one kernel per channel, in slices the unit accepts by default.
std::vector<std::vector<float>> throughAu(const std::vector<std::vector<float>>& in, unsigned seed,
                                          const Settings& s) {
    // As in throughVst, seeding comes before loading; a seed set later would miss any draw made
    // during construction.
    std::srand(seed);
    hosting::AuPlugin plugin(kAuBinary);
    const auto channels = static_cast<std::uint32_t>(in.size());
    // EXPECT and not ASSERT here and below: a fatal assertion returns without a value, which a
    // function that returns the channels cannot do.
    EXPECT_EQ(plugin.setStreamFormat(kRate, channels), 0);
    plugin.setParameter(kParamComp, s.comp);
    plugin.setParameter(kParamSpeed, s.speed);
    plugin.setParameter(kParamDryWet, s.dryWet);
    EXPECT_EQ(plugin.initialize(), 0);
    std::vector<std::vector<float>> out(in.size(), std::vector<float>(kFrames));
    // Each pass hands over pointers moved on by `done` into the full-length channels, so nothing
    // is copied and the unit carries its state from slice to slice.
    for (std::size_t done = 0; done < kFrames; done += 1000) {
        std::vector<const float*> i;
        std::vector<float*> o;
        for (std::size_t c = 0; c < in.size(); ++c) {
            i.push_back(in[c].data() + done);
            o.push_back(out[c].data() + done);
        }
        EXPECT_EQ(plugin.render(i.data(), o.data(), 1000), 0);
    }
    return out;
}

// Compares as bits and not with ==, so 0.0 and -0.0 count as different and a NaN matches the same
// NaN. A fatal failure returns from this function only; the calling test goes on with its next
// case.
template <typename Sample>
void expectSameBits(const std::vector<std::vector<Sample>>& expected, const std::string& path,
                    const std::string& what) {
    const auto written = readAudioFile<Sample>(path);
    ASSERT_EQ(written.info.channels, static_cast<int>(expected.size())) << what;
    ASSERT_EQ(written.info.samplerate, kRate) << what;
    const auto got = planar(written.samples, written.info.channels);
    for (std::size_t c = 0; c < expected.size(); ++c) {
        // Checked before the loop, which indexes both sides by the expected length.
        ASSERT_EQ(got[c].size(), expected[c].size()) << what;
        for (std::size_t i = 0; i < expected[c].size(); ++i) {
            if (std::memcmp(&got[c][i], &expected[c][i], sizeof(Sample)) != 0) {
                // Stops at the first differing sample, so a wrong render gives one message and not
                // thousands.
                FAIL() << what << ": channel " << c << " frame " << i << " is " << got[c][i]
                       << ", directly " << expected[c][i];
            }
        }
    }
}

// Each case writes a signal to a file, renders it with the command, then processes the same
// samples in this process and compares the two. The plug-in named in the case decides which direct
// path gives the expected bits.
TEST(TovraneRender, EqualsTheSignalProcessedDirectlyBitForBit) {
    // Several block sizes do not divide the 30000 frames, so a short last block is covered: 333
    // leaves 30 frames after 90 blocks, and 1024 leaves 304 after 29.
    const struct {
        const char* plugin;
        int channels;
        int precision;
        const char* block;
        const char* seed; // null: the default
        Settings settings;
    } cases[] = {
        {"vst", 2, 32, "500", "7", {0.7f, 0.3f, 0.8f}},
        {"vst", 1, 32, "1024", nullptr, {0.5f, 0.5f, 0.5f}},
        {"vst", 2, 64, "333", "12345", {1.0f, 0.0f, 1.0f}},
        {"vst", 1, 64, "4096", "3", {0.2f, 0.9f, 0.6f}},
        {"au", 1, 32, "2000", "9", {0.8f, 0.4f, 1.0f}},
        {"au", 3, 32, "700", nullptr, {0.6f, 0.6f, 0.3f}},
        // The LV2 plug-ins give the bits of the VST and of the Audio Unit for the same seed.
        {"lv2", 2, 32, "500", "7", {0.7f, 0.3f, 0.8f}},
        {"lv2", 1, 32, "777", nullptr, {0.4f, 0.8f, 1.0f}},
        {"lv2-mono", 3, 32, "700", "5", {0.6f, 0.6f, 0.3f}},
        // The VST3 bundle's effect gives the VST's bits too.
        {"vst3", 2, 32, "500", "7", {0.7f, 0.3f, 0.8f}},
        {"vst3", 1, 64, "4096", "3", {0.2f, 0.9f, 0.6f}},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.plugin) + " " + std::to_string(c.channels) + " ch " +
                                 std::to_string(c.precision) + "-bit";
        // A new directory for each case, so an out.wav left by an earlier one cannot be taken for
        // this one's result.
        ScratchDirectory dir;
        const std::vector<float> in = testSignal(c.channels);
        // Float samples keep the bursts beyond full scale and are not rounded, so the command
        // reads exactly what the direct run is given.
        writeAudioFile(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, c.channels, in);
        std::vector<std::string> args = {"render",      dir.file("in.wav"),
                                         "-o",          dir.file("out.wav"),
                                         "--plugin",    c.plugin,
                                         "--block",     c.block,
                                         "--comp",      std::to_string(c.settings.comp),
                                         "--speed",     std::to_string(c.settings.speed),
                                         "--dry-wet",   std::to_string(c.settings.dryWet),
                                         "--precision", std::to_string(c.precision)};
        if (c.seed) {
            args.insert(args.end(), {"--seed", c.seed});
        }
        const auto run = runProcess(kTovrane, args, dir.path());
        ASSERT_EQ(run.exitStatus, 0) << what << ": " << run.err;
        EXPECT_NE(run.out.find("wet gain"), std::string::npos) << run.out;
        // Without --seed the direct run uses 1, which pins the command's default: another default
        // would have to give the same bits to pass.
        const unsigned seed = c.seed ? static_cast<unsigned>(std::atoi(c.seed)) : 1u;
        // These two take any number of channels, each processed on its own, so the Audio Unit is
        // their reference. The rest are compared with the two-channel VST.
        if (std::string(c.plugin) == "au" || std::string(c.plugin) == "lv2-mono") {
            expectSameBits(throughAu(planar(in, c.channels), seed, c.settings), dir.file("out.wav"),
                           what);
        } else if (c.precision == 64) {
            // Widening float to double is exact, so the 64-bit run starts from the very values in
            // the file.
            const std::vector<double> wide(in.begin(), in.end());
            expectSameBits(throughVst(planar(wide, c.channels), seed, c.settings),
                           dir.file("out.wav"), what);
        } else {
            expectSameBits(throughVst(planar(in, c.channels), seed, c.settings),
                           dir.file("out.wav"), what);
        }
    }
}

// All cases share one directory holding three input files. Each must fail with its own status and
// a single line of error, and leave the directory as it was.
TEST(TovraneRender, ErrorsGiveOneLineAStatusAndNoOutput) {
    ScratchDirectory dir;
    writeAudioFile(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, testSignal(1));
    // 600 samples over six channels make 100 frames: a readable file, refused only for its channel
    // count.
    writeAudioFile(dir.file("six.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 6,
                   std::vector<float>(600, 0.1f));
    {
        std::FILE* f = std::fopen(dir.file("notes.wav").c_str(), "w");
        std::fputs("these are not samples", f);
        std::fclose(f);
    }
    // A bundle folder whose manifest names no plug-in, kept apart from the files counted below.
    ScratchDirectory bundles;
    mkdir(bundles.file("empty.lv2").c_str(), 0755);
    {
        std::FILE* f = std::fopen(bundles.file("empty.lv2/manifest.ttl").c_str(), "w");
        // A prefix declaration alone is valid Turtle that states nothing, so the command gets past
        // finding the bundle and fails on the missing plug-in. The no.lv2 case covers the missing
        // bundle.
        std::fputs("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n", f);
        std::fclose(f);
    }
    const std::string in = dir.file("in.wav");
    const std::string out = dir.file("out.wav");
    // The statuses group the causes: 2 for arguments that cannot be accepted, 3 for the input, 4
    // for a place that cannot be written, 5 for the plug-in. An empty mustNotExist skips that
    // check, as where the output is the input itself, which has to stay.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;
        std::string mustNotExist;
    } cases[] = {
        {{"render", dir.file("none.wav"), "-o", out}, 3, "cannot read", out},
        {{"render", dir.file("notes.wav"), "-o", out}, 3, "cannot read", out},
        {{"render", dir.file("six.wav"), "-o", out}, 3, "use --plugin au", out},
        {{"render", in, "-o", out, "--plugin-file", dir.file("no.so")},
         5,
         "no VST plug-in binary",
         out},
        {{"render", in, "-o", out, "--plugin-file", in}, 5, in, out},
        {{"render", in, "-o", in}, 2, "are one file", ""},
        {{"render", in, "-o", dir.file("in.wav/out.wav")}, 4, "cannot write", ""},
        {{"render", in, "-o", dir.file("missing/out.wav")}, 4, "cannot write", ""},
        {{"render", in, "-o", out, "--plot", dir.file("missing/p.png")}, 4, "cannot write", out},
        {{"render", in, "-o", out, "--comp", "2"}, 2, "--comp must be from 0 to 1", out},
        {{"render", in, "-o", dir.file("out.mp3")}, 2, "cannot write .mp3", dir.file("out.mp3")},
        {{"info", "--plugin-file", dir.file("no.so")}, 5, "no VST plug-in binary", ""},
        {{"render", dir.file("six.wav"), "-o", out, "--plugin", "lv2"}, 3, "lv2-mono", out},
        {{"render", in, "-o", out, "--plugin", "lv2-mono", "--plugin-file", dir.file("no.lv2")},
         5,
         "no LV2 mono bundle at",
         out},
        {{"render", in, "-o", out, "--plugin", "lv2", "--plugin-file", bundles.file("empty.lv2")},
         5,
         "no LV2 plug-in http",
         out},
        {{"render", in, "-o", out, "--plugin", "vst3", "--plugin-file", dir.file("no.vst3")},
         5,
         "no VST3 bundle at",
         out},
        {{"render", in, "-o", out, "--plugin", "lv2", "--precision", "64"},
         2,
         "the LV2 plug-in processes 32-bit float only",
         out},
        {{"demo", dir.file("in.wav")}, 4, "cannot use", ""},
    };
    // Kept for the comparison after the loop: one case names the input as its own output, and must
    // not have altered it.
    const auto inputBefore = readAudioFile<float>(in).samples;
    for (const auto& c : cases) {
        std::string what;
        for (const std::string& a : c.args) {
            what += a + " ";
        }
        const auto run = runProcess(kTovrane, c.args, dir.path());
        EXPECT_EQ(run.exitStatus, c.status) << what << run.err;
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(run.err.rfind("tovrane: ", 0), 0u) << what << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << what << run.err;
        // The first newline must also be the last character, which makes it exactly one line.
        // Empty output would pass here, as npos equals size() - 1 when the size is 0, but the
        // prefix check above fails on it.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << "not one line: " << run.err;
        if (!c.mustNotExist.empty()) {
            EXPECT_FALSE(fileExists(c.mustNotExist)) << what;
        }
        // in.wav, six.wav and notes.wav. The files that caught the child's output are already
        // gone, removed by wait() before runProcess returned.
        EXPECT_EQ(dir.entries().size(), 3u) << what << "left something behind";
    }
    EXPECT_EQ(readAudioFile<float>(in).samples, inputBefore);
}

TEST(TovraneRender, HelpForEveryCommand) {
    ScratchDirectory dir;
    for (const char* command : {"render", "info", "demo"}) {
        const auto run = runProcess(kTovrane, {command, "--help"}, dir.path());
        EXPECT_EQ(run.exitStatus, 0) << command;
        // Help that was asked for goes to standard output with status 0, unlike the usage errors
        // above, which go to standard error.
        EXPECT_EQ(run.out.rfind(std::string("usage: tovrane ") + command, 0), 0u) << run.out;
    }
    const auto run = runProcess(kTovrane, {"--help"}, dir.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.out.find("render IN -o OUT"), std::string::npos);
}

TEST(TovraneInfo, ShowsWhatAHostSees) {
    ScratchDirectory dir;
    // Fragments are searched for anywhere in the output and in no set order, but the spacing
    // inside each must match, so a change of column widths in the command shows up here.
    const struct {
        const char* plugin;
        std::vector<const char*> lines;
    } cases[] = {
        {"vst",
         {"Tovrane", "veldhaven", "'tvrq'", "inputs, outputs  2, 2", "Comp", "Speed", "Dry/Wet",
          "0.500000", "canReplacing, programChunks, canDoubleReplacing"}},
        {"au",
         {"component codes", "0x00010000", "latency", "Comp", "Speed", "Dry/Wet", "range 0 to 1"}},
        {"lv2",
         {"LV2 plug-in Tovrane", "required features  none", "comp     Comp", "dry_wet  Dry/Wet",
          "range 0 to 1  default 0.5", "latency  Latency      control out reports the latency"}},
        {"lv2-mono",
         {"LV2 plug-in Tovrane Mono", "tovrane-mono", "in       In", "gain_reduction",
          "heavy     Comp 0.90  Speed 0.20  Dry/Wet 1.00"}},
        {"vst3",
         {"56535474767271746F7672616E650000  Audio Module Class \"Tovrane\"  Fx|Dynamics",
          "Component Controller Class", "sample sizes     32, 64", "latency          1 samples",
          "2  Dry/Wet         value 0.500000  display 0.500000", "Bypass", "bypass",
          "4  Gain reduction  value 1.000000", "read-only"}},
    };
    for (const auto& c : cases) {
        const auto run = runProcess(kTovrane, {"info", "--plugin", c.plugin}, dir.path());
        ASSERT_EQ(run.exitStatus, 0) << c.plugin << run.err;
        for (const char* line : c.lines) {
            EXPECT_NE(run.out.find(line), std::string::npos)
                << c.plugin << " lacks " << line << ":\n"
                << run.out;
        }
    }
}

// The demo folder is not made beforehand: the command has to create it. Files are deleted once
// checked, which lets the final rmdir prove that nothing else was written.
TEST(TovraneDemo, WritesTheLoopTheRendersAndPlots) {
    ScratchDirectory parent;
    const std::string dir = parent.file("demo");
    const auto run = runProcess(kTovrane, {"demo", dir}, parent.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find(dir), std::string::npos) << run.out;
    const auto input = readAudioFile<float>(dir + "/input.wav");
    EXPECT_EQ(input.info.samplerate, 48000);
    // Eight seconds at 48000 Hz, 384000 frames.
    EXPECT_EQ(input.info.frames, 8 * 48000);
    for (const char* name : {"default", "gentle", "firm", "heavy"}) {
        const auto output = readAudioFile<float>(dir + "/" + name + ".wav");
        EXPECT_EQ(output.info.frames, input.info.frames) << name;
        // A plain copy of the input would pass the length check, so the samples must differ as
        // well.
        EXPECT_NE(output.samples, input.samples) << name;
        cairo_surface_t* png =
            cairo_image_surface_create_from_png((dir + "/" + name + ".png").c_str());
        // cairo returns a surface even when the file is missing or broken, with the error in its
        // status, so the status is what tells whether the PNG was read. The surface is destroyed
        // in either case.
        EXPECT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << name;
        EXPECT_EQ(cairo_image_surface_get_width(png), 1200) << name;
        EXPECT_EQ(cairo_image_surface_get_height(png), 720) << name;
        cairo_surface_destroy(png);
        unlink((dir + "/" + name + ".wav").c_str());
        unlink((dir + "/" + name + ".png").c_str());
    }
    unlink((dir + "/input.wav").c_str());
    unlink((dir + "/.tovrane-demo-files").c_str());
    // rmdir removes only an empty folder, so it fails if the demo wrote a file not deleted above.
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "the demo wrote other files too";
}

} // namespace
} // namespace tovrane::tools
