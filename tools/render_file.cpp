#include "render_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sndfile.h>
#include <vector>

#include "command_error.h"
#include "pending_output.h"
#include "progress_bar.h"
#include "stage_pipeline.h"

namespace tovrane::tools {

namespace {

// Chunks of about this many samples pass between reading, processing, metering and writing: a
// read or a write is one call of about 256 KiB of floats.
constexpr std::size_t kChunkSamples = std::size_t{1} << 16;
// Chunks in flight hold up to this many samples (at least four chunks), so that a stage that is
// slow for a moment does not hold up the others, and a waiting stage is woken for a run of
// chunks at a time: 32 chunks ran the 10-minute benchmark file 5 to 10 % faster than 16 on a
// loaded machine, 48 slower again (the ring outgrows the caches).
constexpr std::size_t kRingSamples = 32 * kChunkSamples;

// Frames of a chunk: a whole number of processing blocks, so that the plug-in is called with
// the block size it was made for, but the last.
std::size_t chunkFramesFor(std::size_t blockFrames, std::size_t channels) {
    return std::max<std::size_t>(1, kChunkSamples / channels / blockFrames) * blockFrames;
}

// The smallest number of frames of whole blocks that holds `frames`.
std::size_t wholeBlocks(std::int64_t frames, std::size_t blockFrames) {
    const auto n = static_cast<std::size_t>(frames);
    return (n / blockFrames + (n % blockFrames != 0)) * blockFrames;
}

template <typename Sample> struct Chunk {
    std::vector<Sample> input, output; // interleaved
    std::size_t frames = 0;
};

// Interleaved to planar and back; one and two channels spelled out for the compiler.
template <typename Sample, std::size_t Channels>
void deinterleaveAs(const Sample* from, Sample* const* to, std::size_t frames, std::size_t n) {
    const std::size_t channels = Channels ? Channels : n;
    for (std::size_t c = 0; c < channels; ++c) {
        Sample* out = to[c];
        for (std::size_t f = 0; f < frames; ++f) {
            out[f] = from[f * channels + c];
        }
    }
}

template <typename Sample, std::size_t Channels>
void interleaveAs(const Sample* const* from, Sample* to, std::size_t frames, std::size_t n) {
    const std::size_t channels = Channels ? Channels : n;
    if constexpr (Channels == 2) {
        for (std::size_t f = 0; f < frames; ++f) {
            to[2 * f] = from[0][f];
            to[2 * f + 1] = from[1][f];
        }
    } else {
        for (std::size_t c = 0; c < channels; ++c) {
            const Sample* in = from[c];
            for (std::size_t f = 0; f < frames; ++f) {
                to[f * channels + c] = in[f];
            }
        }
    }
}

template <typename Sample>
void deinterleave(const Sample* from, Sample* const* to, std::size_t frames, std::size_t channels) {
    if (channels == 1) {
        deinterleaveAs<Sample, 1>(from, to, frames, 1);
    } else if (channels == 2) {
        deinterleaveAs<Sample, 2>(from, to, frames, 2);
    } else {
        deinterleaveAs<Sample, 0>(from, to, frames, channels);
    }
}

template <typename Sample>
void interleave(const Sample* const* from, Sample* to, std::size_t frames, std::size_t channels) {
    if (channels == 1) {
        interleaveAs<Sample, 1>(from, to, frames, 1);
    } else if (channels == 2) {
        interleaveAs<Sample, 2>(from, to, frames, 2);
    } else {
        interleaveAs<Sample, 0>(from, to, frames, channels);
    }
}

// Reads, processes, meters and writes in chunks on five threads: reading, the gain trace, the
// levels and writing each on its own, the plug-in on the calling thread.
template <typename Sample>
void runBlocks(AudioReader& reader, AudioWriter& writer, BlockProcessor& processor,
               LevelMeter& meter, std::size_t blockFrames, ProgressBar& progress,
               const FramesDone& framesDone) {
    const std::size_t channels = static_cast<std::size_t>(reader.format().channels);
    const std::size_t fullChunkFrames = chunkFramesFor(blockFrames, channels);
    const std::size_t slots = std::max<std::size_t>(4, kRingSamples / (fullChunkFrames * channels));
    // A short file gets chunks only as long as it is (whole blocks), so that a folder of short
    // takes does not pay for a ring it never fills. A length that turns out short of what
    // arrives only makes the ring turn more often.
    const std::size_t chunkFrames =
        reader.format().lengthKnown && reader.format().frames > 0
            ? std::min(fullChunkFrames, wholeBlocks(reader.format().frames, blockFrames))
            : fullChunkFrames;
    std::vector<Chunk<Sample>> chunks(slots);
    for (Chunk<Sample>& chunk : chunks) {
        chunk.input.resize(chunkFrames * channels);
        chunk.output.resize(chunkFrames * channels);
    }
    std::vector<std::vector<Sample>> planarIn(channels, std::vector<Sample>(blockFrames));
    std::vector<std::vector<Sample>> planarOut(channels, std::vector<Sample>(blockFrames));
    std::vector<Sample*> inPointers(channels);
    std::vector<Sample*> outPointers(channels);
    for (std::size_t c = 0; c < channels; ++c) {
        inPointers[c] = planarIn[c].data();
        outPointers[c] = planarOut[c].data();
    }
    std::int64_t done = 0;
    const auto read = [&](std::size_t slot) {
        Chunk<Sample>& chunk = chunks[slot];
        chunk.frames = reader.read(chunk.input.data(), chunkFrames);
        return chunk.frames > 0;
    };
    const auto process = [&](std::size_t slot) {
        Chunk<Sample>& chunk = chunks[slot];
        for (std::size_t at = 0; at < chunk.frames; at += blockFrames) {
            const std::size_t frames = std::min(blockFrames, chunk.frames - at);
            deinterleave(chunk.input.data() + at * channels, inPointers.data(), frames, channels);
            processor.process(inPointers.data(), outPointers.data(), frames);
            interleave(outPointers.data(), chunk.output.data() + at * channels, frames, channels);
        }
        done += static_cast<std::int64_t>(chunk.frames);
        progress.update(done);
        if (framesDone) {
            framesDone(done);
        }
        return true;
    };
    // The gain trace needs the input alone, so it runs beside the plug-in.
    LevelMeter gainPart = meter.splitGain();
    const auto measure = [&](std::size_t slot) {
        const Chunk<Sample>& chunk = chunks[slot];
        meter.add(chunk.input.data(), chunk.output.data(), chunk.frames);
        return true;
    };
    const auto trace = [&](std::size_t slot) {
        const Chunk<Sample>& chunk = chunks[slot];
        gainPart.add<Sample>(chunk.input.data(), nullptr, chunk.frames);
        return true;
    };
    const auto write = [&](std::size_t slot) {
        const Chunk<Sample>& chunk = chunks[slot];
        writer.write(chunk.output.data(), chunk.frames);
        return true;
    };
    // In the order a sequential render takes them, which decides whose error is reported.
    runPipeline(slots, {{read, 0, false},
                        {process, 0, true},
                        {trace, 0, false},
                        {measure, 1, false},
                        {write, 1, false}});
    meter.finish();
    gainPart.finish();
    meter.joinGain(std::move(gainPart));
    progress.finish();
}

// Values that are not finite are spelled out here, so their text does not depend on how the C
// library prints them.
std::string formatDb(double level) {
    const double db = toDbfs(level);
    if (std::isnan(db)) {
        return "nan";
    }
    if (std::isinf(db)) {
        return db > 0 ? "+inf" : "-inf";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

// A gain factor in dB with its sign: "+17.2", "-3.0", "-inf".
std::string gainDb(double factor) {
    // The sign is forced only for finite values; the others go back through formatDb with the
    // original factor, which converts it again.
    const double db = toDbfs(factor);
    if (!std::isfinite(db)) {
        return formatDb(factor);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", db);
    return text;
}

std::string nonFiniteText(const NonFiniteCount& n) {
    return std::to_string(n.nan) + " NaN and " + std::to_string(n.infinite) + " infinite";
}

// The mask drops the container and byte order bits, so only the sample encoding is compared.
// Anything other than the two floating-point encodings counts as PCM.
bool isPcmOutput(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE;
}

std::vector<std::string> warningsOf(const RenderReport& r, const AudioReader& reader) {
    const std::string& input = reader.path();
    std::vector<std::string> warnings;
    const LevelMeter& m = r.levels;
    if (m.inputNonFinite().total() > 0 || m.outputNonFinite().total() > 0) {
        warnings.push_back("samples that are not finite: input " +
                           nonFiniteText(m.inputNonFinite()) + ", output " +
                           nonFiniteText(m.outputNonFinite()) +
                           (isPcmOutput(r.outputFormat) && m.outputNonFinite().total() > 0
                                ? " (written as PCM: NaN as 0, infinity as full scale)"
                                : ""));
    }
    if (!reader.streamed() && reader.framesPastHeader() > 0) {
        // A stream's header cannot know its length; a file's can, and this one disagrees.
        warnings.push_back(input + " holds more than its header says: the header gives a " +
                           "placeholder length (" + std::to_string(r.input.frames) +
                           " frames), the file " + std::to_string(r.framesRead) +
                           " frames, all of which were rendered");
    }
    if (r.input.lengthKnown && r.framesRead < r.input.frames) {
        warnings.push_back(input + " is shorter than its header says: it promises " +
                           std::to_string(r.input.frames) + " frames, " +
                           std::to_string(r.framesRead) + " could be read and were rendered");
    }
    return warnings;
}

} // namespace

RenderReport renderFile(const RenderJob& job, const ProcessorFactory& makeProcessor,
                        const BeforeCommit& beforeCommit, const AfterCommit& afterCommit,
                        const FramesDone& framesDone) {
    const auto start = std::chrono::steady_clock::now();
    checkDistinctFiles(job.input, job.output, "");
    AudioReader reader(job.input);
    RenderReport report;
    report.input = reader.format();
    report.outputFormat =
        outputFormatFor(job.output, report.input.format, job.sampleFormat, job.precision);
    AudioFormat outFormat = report.input;
    outFormat.format = report.outputFormat;
    checkContainerHolds(job.output, outFormat);
    std::unique_ptr<BlockProcessor> processor = makeProcessor(report.input);

    PendingOutput pending(job.output);
    AudioWriter writer(pending.fd(), job.output == "-" ? "standard output" : job.output, outFormat);
    report.levels = LevelMeter(report.input.sampleRate, report.input.channels,
                               std::make_unique<WetGainTrace>(job.settings, report.input.sampleRate,
                                                              report.input.channels, job.link));
    const std::int64_t total = report.input.lengthKnown ? report.input.frames : -1;
    ProgressBar progress =
        job.showProgress ? ProgressBar::forTerminal(total) : ProgressBar(stderr, false, total);
    if (job.precision == Precision::Double) {
        runBlocks<double>(reader, writer, *processor, report.levels, job.blockFrames, progress,
                          framesDone);
    } else {
        runBlocks<float>(reader, writer, *processor, report.levels, job.blockFrames, progress,
                         framesDone);
    }
    writer.close();
    report.framesRead = static_cast<std::int64_t>(report.levels.frames());
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report.warnings = warningsOf(report, reader);
    if (beforeCommit) {
        beforeCommit(report);
    }
    const DeferredSignals deferred; // the file and its record both, or neither
    pending.commit();
    if (afterCommit) {
        afterCommit(job.output);
    }
    return report;
}

std::string summaryLine(const RenderReport& report) {
    // Based on the frames actually read, not on the header. For example, 441000 frames at 44100 Hz
    // are 10 s, and if they took 0.5 s the line ends in "20x realtime". A measured time of 0 gives
    // 0x rather than a division by zero.
    const double duration =
        static_cast<double>(report.framesRead) / static_cast<double>(report.input.sampleRate);
    std::string gainText = "not traced";
    // Without a gain range the text stays "not traced".
    if (const auto range = report.levels.gainRange()) {
        gainText = gainDb(range->first) + " to " + gainDb(range->second) + " dB";
    }
    char line[512];
    std::snprintf(line, sizeof line,
                  "%.2f s, in peak %s dBFS RMS %s dBFS, out peak %s dBFS RMS %s dBFS, wet gain "
                  "%s, audio took %.3f s (%.0fx realtime)",
                  duration, formatDb(report.levels.inputPeak()).c_str(),
                  formatDb(report.levels.inputRms()).c_str(),
                  formatDb(report.levels.outputPeak()).c_str(),
                  formatDb(report.levels.outputRms()).c_str(), gainText.c_str(), report.seconds,
                  report.seconds > 0.0 ? duration / report.seconds : 0.0);
    return line;
}

} // namespace tovrane::tools
