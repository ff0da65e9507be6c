#include "render_file.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sndfile.h>
#include <vector>

#include "command_error.h"
#include "pending_output.h"
#include "progress_bar.h"

namespace tovrane::tools {

namespace {

template <typename Sample>
void runBlocks(AudioReader& reader, AudioWriter& writer, BlockProcessor& processor,
               LevelMeter& meter, std::size_t blockFrames, ProgressBar& progress) {
    const std::size_t channels = static_cast<std::size_t>(reader.format().channels);
    std::vector<Sample> interleavedIn(blockFrames * channels);
    std::vector<Sample> interleavedOut(blockFrames * channels);
    std::vector<std::vector<Sample>> planarIn(channels, std::vector<Sample>(blockFrames));
    std::vector<std::vector<Sample>> planarOut(channels, std::vector<Sample>(blockFrames));
    std::vector<const Sample*> inPointers(channels);
    std::vector<Sample*> outPointers(channels);
    for (std::size_t c = 0; c < channels; ++c) {
        inPointers[c] = planarIn[c].data();
        outPointers[c] = planarOut[c].data();
    }
    std::int64_t done = 0;
    for (;;) {
        const std::size_t frames = reader.read(interleavedIn.data(), blockFrames);
        if (frames == 0) {
            break;
        }
        for (std::size_t f = 0; f < frames; ++f) {
            for (std::size_t c = 0; c < channels; ++c) {
                planarIn[c][f] = interleavedIn[f * channels + c];
            }
        }
        processor.process(inPointers.data(), outPointers.data(), frames);
        for (std::size_t f = 0; f < frames; ++f) {
            for (std::size_t c = 0; c < channels; ++c) {
                interleavedOut[f * channels + c] = planarOut[c][f];
            }
        }
        meter.add(interleavedIn.data(), interleavedOut.data(), frames);
        writer.write(interleavedOut.data(), frames);
        done += static_cast<std::int64_t>(frames);
        progress.update(done);
    }
    meter.finish();
    progress.finish();
}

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
                        const BeforeCommit& beforeCommit, const AfterCommit& afterCommit) {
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
        runBlocks<double>(reader, writer, *processor, report.levels, job.blockFrames, progress);
    } else {
        runBlocks<float>(reader, writer, *processor, report.levels, job.blockFrames, progress);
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
    const double duration =
        static_cast<double>(report.framesRead) / static_cast<double>(report.input.sampleRate);
    std::string gainText = "not traced";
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
