/*
 * Runs whole renders on small files in a scratch directory, with a simple arithmetic processor in
 * place of a plugin so that each output sample can be predicted. A test writes an input, fills a
 * RenderJob, passes it to renderFile with a factory, and reads the result back from disk. The
 * factory gets the input's audio format and makes the processor, which can record its block sizes
 * or fail on demand. Other tests call the choice of output format and the conversion to PCM words
 * directly, without a render.
 */
#include "render_file.h"

#include <cmath>
#include <sndfile.h>
#include <stdexcept>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "command_error.h"
#include "pcm_word.h"

namespace tovrane::tools {
namespace {

using testing::fileExists;
using testing::readAudioFile;
using testing::ScratchDirectory;
using testing::writeAudioFile;

// Halves channel c and adds c, so a swapped or dropped channel shows; counts block sizes.
class HalvingProcessor : public BlockProcessor {
  public:
    HalvingProcessor(int channels, std::vector<std::size_t>* blocks, std::size_t failAfterBlocks)
        : channels_(channels), blocks_(blocks), failAfter_(failAfterBlocks) {}
    void process(const float* const* in, float* const* out, std::size_t frames) override {
        run(in, out, frames);
    }
    void process(const double* const* in, double* const* out, std::size_t frames) override {
        run(in, out, frames);
    }

  private:
    // Both precisions share this body, and the constants are converted to S first, so a float
    // render does all its arithmetic in float. The format test repeats the same steps to compare
    // samples exactly.
    template <typename S> void run(const S* const* in, S* const* out, std::size_t frames) {
        // The check comes before the count, so with failAfter_ 3 three blocks succeed and the
        // fourth call throws. 0 turns the failure off.
        if (failAfter_ && calls_ == failAfter_) {
            throw CommandError(ExitStatus::Plugin, "processor failed");
        }
        ++calls_;
        // Blocks are recorded in the order of the calls, which lets a test tell the last one from
        // the rest.
        if (blocks_) {
            blocks_->push_back(frames);
        }
        for (int c = 0; c < channels_; ++c) {
            for (std::size_t i = 0; i < frames; ++i) {
                out[c][i] = in[c][i] * S(0.5) + S(c);
            }
        }
    }
    int channels_;
    std::vector<std::size_t>* blocks_; // sizes of the blocks processed, when wanted
    std::size_t failAfter_;
    std::size_t calls_ = 0;
};

// A sine of amplitude 0.8. The argument counts samples, not frames, so in a file of several
// channels neighbouring channels of one frame hold different values.
std::vector<float> ramp(std::size_t samples) {
    std::vector<float> s(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        s[i] = std::sin(0.01f * static_cast<float>(i)) * 0.8f;
    }
    return s;
}

// The lambda copies the pointer, not the vector, so the vector must outlive the render. Each call
// of the factory makes a new processor whose count of calls starts at 0, so one factory can serve
// several renders.
ProcessorFactory halving(std::vector<std::size_t>* blocks = nullptr, std::size_t failAfter = 0) {
    return [=](const AudioFormat& f) {
        return std::make_unique<HalvingProcessor>(f.channels, blocks, failAfter);
    };
}

TEST(RenderFile, ProcessesEveryChannelInBlocksAndKeepsTheFormat) {
    // The sizes cover a file shorter than one block (1000 in 1024), an exact multiple (1000 in
    // 100s) and a remainder: 150001 frames in blocks of 333 make 450 full blocks and a last one of
    // 151.
    const struct {
        int channels;
        int rate;
        Precision precision;
        std::size_t block;
        std::size_t frames; // the longer ones pass through the render's pipeline in many chunks
    } cases[] = {
        {1, 44100, Precision::Single, 1024, 1000},
        {2, 48000, Precision::Single, 100, 1000},
        {2, 96000, Precision::Double, 333, 150001},
        {6, 22050, Precision::Single, 4096, 70000},
    };
    for (const auto& c : cases) {
        ScratchDirectory dir;
        const std::size_t frames = c.frames;
        const std::vector<float> in = ramp(frames * static_cast<std::size_t>(c.channels));
        writeAudioFile(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.rate, c.channels, in);
        RenderJob job{dir.file("in.wav"),
                      dir.file("out.wav"),
                      c.precision,
                      SampleFormat::Automatic,
                      c.block,
                      false,
                      {},
                      {}};
        std::vector<std::size_t> blocks;
        const RenderReport report = renderFile(job, halving(&blocks));

        std::size_t total = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_LE(blocks[i], c.block);
            if (i + 1 < blocks.size()) {
                // Short blocks are allowed only at the end, so chunk borders inside the render
                // must not show in the sizes the processor sees.
                EXPECT_EQ(blocks[i], c.block) << "only the last block is short";
            }
            total += blocks[i];
        }
        EXPECT_EQ(total, frames);
        const auto out = readAudioFile<double>(dir.file("out.wav"));
        EXPECT_EQ(out.info.samplerate, c.rate);
        EXPECT_EQ(out.info.channels, c.channels);
        EXPECT_EQ(out.info.format,
                  SF_FORMAT_WAV |
                      (c.precision == Precision::Double ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT));
        ASSERT_EQ(out.samples.size(), in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            // Samples are interleaved, so the index modulo the channel count gives the channel,
            // which is also the offset the processor added.
            const double channel = static_cast<double>(i % static_cast<std::size_t>(c.channels));
            // The single precision case is computed in float and only then widened, which is
            // exact. Computing it in double would round differently and break the equality.
            const double expected =
                c.precision == Precision::Double
                    ? static_cast<double>(in[i]) * 0.5 + channel
                    : static_cast<double>(in[i] * 0.5f + static_cast<float>(channel));
            ASSERT_EQ(out.samples[i], expected) << "sample " << i << ", " << c.channels << " ch";
        }
        EXPECT_EQ(report.input.frames, static_cast<std::int64_t>(frames));
        // The two entries are the input and the output.
        EXPECT_EQ(dir.entries().size(), 2u) << "a temporary file was left";
    }
}

TEST(RenderFile, OutputFormatFollowsTheExtensionAndTheRequest) {
    const int wavPcm16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    const int flac16 = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    // Automatic gives WAV and AIFF floating point at the render's precision whatever the input
    // holds. For FLAC it takes 16 bits from a 16-bit input and 24 from a float one. Without an
    // extension the container comes from the input, WAVEX included, and the directory "d.x" shows
    // that a dot before the last slash doesn't count as one.
    const struct {
        const char* output;
        int input;
        SampleFormat asked;
        Precision precision;
        int expected;
    } cases[] = {
        {"o.wav", wavPcm16, SampleFormat::Automatic, Precision::Single,
         SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"o.WAV", flac16, SampleFormat::Automatic, Precision::Double,
         SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
        {"o.aiff", wavPcm16, SampleFormat::Automatic, Precision::Single,
         SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"d.x/o.aif", wavPcm16, SampleFormat::Pcm24, Precision::Single,
         SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"o.flac", wavPcm16, SampleFormat::Automatic, Precision::Single, flac16},
        {"o.flac", SF_FORMAT_WAV | SF_FORMAT_FLOAT, SampleFormat::Automatic, Precision::Single,
         SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"noextension", flac16, SampleFormat::Automatic, Precision::Single, flac16},
        {"noextension", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, SampleFormat::Automatic,
         Precision::Single, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT},
        {"o.wav", flac16, SampleFormat::Pcm32, Precision::Single, SF_FORMAT_WAV | SF_FORMAT_PCM_32},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outputFormatFor(c.output, c.input, c.asked, c.precision), c.expected) << c.output;
    }
    // Two refusals: a container that isn't offered, and a sample format that the chosen container
    // can't hold.
    for (const auto& [output, asked] :
         {std::pair{"o.mp3", SampleFormat::Automatic}, std::pair{"o.flac", SampleFormat::Float}}) {
        EXPECT_THROW(outputFormatFor(output, wavPcm16, asked, Precision::Single), CommandError)
            << output;
    }
}

TEST(PcmWord, RoundsSymmetricallySaturatesAndDefinesNonFinite) {
    // Halves round away from zero, so 2.5 steps give 3 and -2.5 give -3. Full scale is uneven:
    // -1.0 fits exactly as -32768, but 1.0 would be 32768 and is held at 32767. NaN becomes 0, and
    // infinities go to the nearest end of the range.
    const struct {
        double x;
        int bits;
        std::int32_t word; // right-justified
    } cases[] = {
        {-1.0, 16, -32768},
        {1.0, 16, 32767},
        {1000.0 / 32768.0, 16, 1000},
        {-1000.0 / 32768.0, 16, -1000},
        {2.5 / 32768.0, 16, 3},
        {-2.5 / 32768.0, 16, -3},
        {2.4 / 32768.0, 16, 2},
        {0.5 / 8388608.0, 24, 1},
        {-0.75, 24, -6291456},
        {-1.0, 32, INT32_MIN},
        {1.0, 32, INT32_MAX},
        {1.5, 8, 127},
        {-3.0, 8, -128},
        {NAN, 16, 0},
        {INFINITY, 24, 8388607},
        {-INFINITY, 16, -32768},
    };
    for (const auto& c : cases) {
        const std::int32_t word = pcmWord(c.x, c.bits);
        // The word sits in the top bits of 32. For 16 bits a value of 3 is stored as 3 * 65536 =
        // 196608, and the division brings back 3. Division drops a remainder silently, so the next
        // check has to show that the low bits are zero.
        EXPECT_EQ(word / (std::int64_t{1} << (32 - c.bits)), c.word) << c.x << " " << c.bits;
        EXPECT_EQ(word % (std::int64_t{1} << (32 - c.bits)), 0) << "left-justified";
    }
}

TEST(RenderFile, PcmOutputSaturatesInsteadOfWrapping) {
    ScratchDirectory dir;
    writeAudioFile(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2,
                   std::vector<float>{0.9f, 0.9f, -0.9f, -0.9f});
    RenderJob job{dir.file("in.wav"),
                  dir.file("out.wav"),
                  Precision::Single,
                  SampleFormat::Pcm16,
                  64,
                  false,
                  {},
                  {}};
    renderFile(job, halving()); // channel 1 becomes 0.45 + 1 and -0.45 + 1
    const auto out = readAudioFile<float>(dir.file("out.wav"));
    ASSERT_EQ(out.samples.size(), 4u);
    // Wrapped around, 1.45 would come back as about -0.55, so a value near 1 shows saturation. The
    // second frame gives 0.55, which is in range and must pass unclipped.
    EXPECT_GT(out.samples[1], 0.99f);
    EXPECT_GT(out.samples[3], 0.5f);
}

TEST(RenderFile, FailuresLeaveTheOutputPathAsItWas) {
    const struct {
        const char* what;
        const char* output; // relative to the scratch directory
        ProcessorFactory factory;
        ExitStatus status;
        const char* message;
    } cases[] = {
        {"output is the input", "in.wav", halving(), ExitStatus::Usage, "are one file"},
        {"output is the input, spelled otherwise", "sub/../in.wav", halving(), ExitStatus::Usage,
         "are one file"},
        {"output is a directory", "sub", halving(), ExitStatus::Output, "it is a directory"},
        {"output directory missing", "none/out.wav", halving(), ExitStatus::Output, "cannot write"},
        {"processor cannot be made", "out.wav",
         [](const AudioFormat&) -> std::unique_ptr<BlockProcessor> {
             throw CommandError(ExitStatus::Input, "too many channels");
         },
         ExitStatus::Input, "too many channels"},
        {"processor fails midway", "out.wav", halving(nullptr, 3), ExitStatus::Plugin,
         "processor failed"},
        {"unknown extension", "out.ogg", halving(), ExitStatus::Usage, "cannot write .ogg"},
    };
    // Each case gets a new directory, so nothing left by one can hide or cause a failure in the
    // next.
    for (const auto& c : cases) {
        ScratchDirectory dir;
        const std::vector<float> in = ramp(4000);
        writeAudioFile(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 1, in);
        // The directory serves two cases: as an output path that is itself a directory, and as a
        // step in "sub/../in.wav", which names the input by another string.
        mkdir(dir.file("sub").c_str(), 0777);
        const auto before = readAudioFile<float>(dir.file("in.wav")).samples;
        // 4000 frames in blocks of 512 make 8 blocks, so the processor set to fail after 3 does so
        // when part of the audio has already been processed.
        RenderJob job{dir.file("in.wav"),
                      dir.file(c.output),
                      Precision::Single,
                      SampleFormat::Automatic,
                      512,
                      false,
                      {},
                      {}};
        try {
            renderFile(job, c.factory);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const CommandError& e) {
            EXPECT_EQ(e.status(), c.status) << c.what;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << " gave: " << e.what();
        }
        // Matters most where the output is the input: the refusal has to come before the file is
        // opened for writing, or its samples would be lost.
        EXPECT_EQ(readAudioFile<float>(dir.file("in.wav")).samples, before) << c.what;
        // Only in.wav and sub may remain, so neither a partial output nor a temporary file is
        // allowed.
        EXPECT_EQ(dir.entries().size(), 2u) << c.what << ": something was left behind";
        rmdir(dir.file("sub").c_str());
    }
}

TEST(RenderFile, UnreadableInputsAreInputErrors) {
    ScratchDirectory dir;
    {
        // The name ends in .wav but the content isn't audio, so the error must come from reading
        // the file, not from its extension.
        std::FILE* f = std::fopen(dir.file("text.wav").c_str(), "w");
        std::fputs("not audio at all", f);
        std::fclose(f);
    }
    // This one holds valid audio in a container that the render doesn't accept as input.
    writeAudioFile(dir.file("raw.au"), SF_FORMAT_AU | SF_FORMAT_FLOAT, 48000, 1, ramp(100));
    for (const char* name : {"missing.wav", "text.wav", "raw.au"}) {
        RenderJob job{dir.file(name),
                      dir.file("out.wav"),
                      Precision::Single,
                      SampleFormat::Automatic,
                      512,
                      false,
                      {},
                      {}};
        try {
            renderFile(job, halving());
            ADD_FAILURE() << name << " was read";
        } catch (const CommandError& e) {
            EXPECT_EQ(e.status(), ExitStatus::Input) << name;
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
        EXPECT_FALSE(fileExists(dir.file("out.wav")));
    }
}

TEST(RenderFile, SummaryLineReportsLevelsAndSpeed) {
    ScratchDirectory dir;
    // 1000 frames at 1000 Hz last exactly 1.00 s. A constant signal has equal peak and RMS, so one
    // level, 20 * log10(0.5) = -6.0 dB, is expected for both.
    writeAudioFile(dir.file("in.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1000, 1,
                   std::vector<float>(1000, 0.5f));
    RenderJob job{dir.file("in.wav"),
                  dir.file("out.wav"),
                  Precision::Single,
                  SampleFormat::Automatic,
                  64,
                  false,
                  {},
                  {}};
    const std::string line = summaryLine(renderFile(job, halving()));
    // Input 0.5 (-6.0 dBFS), output 0.25 (-12.0 dBFS).
    for (const char* part :
         {"1.00 s", "in peak -6.0 dBFS RMS -6.0 dBFS", "out peak -12.0 dBFS RMS -12.0 dBFS",
          "wet gain", "audio took", "realtime"}) {
        // Only parts are compared, because the time taken and the speed differ from run to run.
        EXPECT_NE(line.find(part), std::string::npos) << line;
    }
}

} // namespace
} // namespace tovrane::tools
