/*
 * Renders one input through the chosen plug-in, with an optional plot, and prints the result.
 * runRender passes batch folders on to runBatch; otherwise renderWithPlugin turns the options into
 * a job and callbacks for renderFile. The plot is drawn from the finished report before the audio
 * is committed, so a plot that cannot be written stops that commit too.
 */
#include "render_command.h"

#include <cstdio>
#include <optional>
#include <sys/stat.h>

#include "batch_render.h"
#include "command_error.h"
#include "pending_output.h"
#include "plugin_processor.h"
#include "render_plot.h"

namespace tovrane::tools {

namespace {
std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

std::string describeSettings(const RenderOptions& o) {
    std::string text;
    for (int i = 0; i < kParamCount; ++i) {
        char value[64];
        std::snprintf(value, sizeof value, "%s%s %.2f", i ? "  " : "", kParameters[i].name,
                      static_cast<double>(o.settings.values[static_cast<std::size_t>(i)]));
        text += value;
    }
    return text + "  (" + pluginKindInfo(o.plugin.kind).title + ", " +
           (o.precision == Precision::Double ? "64" : "32") + "-bit)";
}

RenderReport renderWithPlugin(const RenderOptions& o, bool showProgress,
                              const AfterCommit& afterCommit, const FramesDone& framesDone,
                              const BeforeCommit& beforeCommit) {
    // renderFile repeats this check for input and output only; the plot has to be compared here,
    // before its file is opened.
    checkDistinctFiles(o.input, o.output, o.plot);
    RenderJob job;
    job.input = o.input;
    job.output = o.output;
    job.precision = o.precision;
    job.sampleFormat = o.sampleFormat;
    job.blockFrames = o.blockFrames;
    job.showProgress = showProgress;
    job.settings = o.settings;
    // The wet gain trace is built with this link, so it has to match how the plug-in shares its
    // envelope between channels.
    job.link = pluginKindInfo(o.plugin.kind).linkedChannels ? EnvelopeLink::Linked
                                                            : EnvelopeLink::PerChannel;
    const PluginSetup setup{o.plugin, o.settings, o.precision, o.blockFrames, o.seed};
    // renderFile calls this once it has read the input's format, which supplies the rate and
    // channel count.
    const auto makeProcessor = [&](const AudioFormat& format) {
        return openPluginProcessor(setup, format, o.input);
    };
    // Made before the render, so that an unwritable plot path fails before a long render.
    std::optional<PendingOutput> plotFile;
    if (!o.plot.empty()) {
        plotFile.emplace(o.plot);
    }
    const auto plotThenCaller = [&](const RenderReport& report) {
        if (plotFile) {
            writeRenderPlot(*plotFile, report.levels,
                            "Tovrane  " + describeSettings(o) + "  " + baseName(o.input));
        }
        // The plot is written but neither file is committed yet, so an exception from the caller's
        // hook stops both commits.
        if (beforeCommit) {
            beforeCommit(report);
        }
    };
    RenderReport report = renderFile(job, makeProcessor, plotThenCaller, afterCommit, framesDone);
    if (plotFile) {
        // Signals wait until the plot is in place and afterCommit has recorded it. The audio was
        // committed inside renderFile, so a plot commit that throws leaves the new audio standing.
        const DeferredSignals deferred;
        plotFile->commit();
        if (afterCommit) {
            afterCommit(o.plot);
        }
    }
    return report;
}

void printWarnings(const RenderReport& report) {
    for (const std::string& w : report.warnings) {
        std::fprintf(stderr, "tovrane: warning: %s\n", w.c_str());
    }
}

int runRender(const RenderOptions& o) {
    if (namesBatchFolder(o.output)) {
        return runBatch(o);
    }
    // When stat fails, as for a missing file, the input passes on and opening it is left to
    // renderFile.
    if (struct stat info{}; stat(o.input.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw CommandError(ExitStatus::Input,
                           "cannot read " + o.input +
                               ": it is a directory (-o DIR/ renders its files)");
    }
    // Has to come before renderWithPlugin, which creates the temporary files these handlers
    // remove.
    installInterruptCleanup();
    // With the audio on standard output, the report goes to standard error. Asked before the
    // render, which may replace the file standard output is.
    std::FILE* text = namesStandardOutput(o.output) ? stderr : stdout;
    const RenderReport report = renderWithPlugin(o, true);
    std::fprintf(text, "%s: %s\n", o.output == "-" ? "standard output" : o.output.c_str(),
                 summaryLine(report).c_str());
    if (!o.plot.empty()) {
        std::fprintf(text, "plot: %s\n", o.plot.c_str());
    }
    printWarnings(report);
    return 0;
}

} // namespace tovrane::tools
