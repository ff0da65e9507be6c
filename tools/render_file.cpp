#include "render_file.h"

#include <chrono>
#include <cmath>
#include <cstdio>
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
    if (std::isinf(db)) {
        return "-inf";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", db);
    return text;
}

} // namespace

RenderReport renderFile(const RenderJob& job, const ProcessorFactory& makeProcessor,
                        const BeforeCommit& beforeCommit) {
    const auto start = std::chrono::steady_clock::now();
    checkOutputPath(job.input, job.output);
    AudioReader reader(job.input);
    RenderReport report;
    report.input = reader.format();
    report.outputFormat =
        outputFormatFor(job.output, report.input.format, job.sampleFormat, job.precision);
    std::unique_ptr<BlockProcessor> processor = makeProcessor(report.input);

    PendingOutput pending(job.output);
    AudioFormat outFormat = report.input;
    outFormat.format = report.outputFormat;
    AudioWriter writer(pending.releaseFd(), job.output, outFormat);
    report.levels = LevelMeter(report.input.sampleRate, report.input.channels);
    ProgressBar progress = job.showProgress ? ProgressBar::forTerminal(report.input.frames)
                                            : ProgressBar(stderr, false, report.input.frames);
    if (job.precision == Precision::Double) {
        runBlocks<double>(reader, writer, *processor, report.levels, job.blockFrames, progress);
    } else {
        runBlocks<float>(reader, writer, *processor, report.levels, job.blockFrames, progress);
    }
    writer.close();
    report.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (beforeCommit) {
        beforeCommit(report);
    }
    pending.commit();
    return report;
}

std::string summaryLine(const RenderReport& report) {
    const double duration =
        static_cast<double>(report.input.frames) / static_cast<double>(report.input.sampleRate);
    const auto reduction = report.levels.largestGainReduction();
    char reductionText[32] = "none";
    if (reduction) {
        std::snprintf(reductionText, sizeof reductionText, "%.1f dB", *reduction);
    }
    char line[512];
    std::snprintf(line, sizeof line,
                  "%.2f s, in peak %s dBFS RMS %s dBFS, out peak %s dBFS RMS %s dBFS, largest gain "
                  "reduction %s, took %.3f s (%.0fx realtime)",
                  duration, formatDb(report.levels.inputPeak()).c_str(),
                  formatDb(report.levels.inputRms()).c_str(),
                  formatDb(report.levels.outputPeak()).c_str(),
                  formatDb(report.levels.outputRms()).c_str(), reductionText, report.seconds,
                  report.seconds > 0.0 ? duration / report.seconds : 0.0);
    return line;
}

} // namespace tovrane::tools
