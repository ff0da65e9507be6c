#include "render_command.h"

#include <cstdio>
#include <optional>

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
    char text[160];
    std::snprintf(text, sizeof text, "comp %.2f  speed %.2f  dry/wet %.2f  (%s, %s-bit)",
                  o.settings.comp, o.settings.speed, o.settings.dryWet,
                  pluginKindTitle(o.plugin.kind), o.precision == Precision::Double ? "64" : "32");
    return text;
}

RenderReport renderWithPlugin(const RenderOptions& o, bool showProgress) {
    if (!o.plot.empty()) {
        if (o.plot == o.output) {
            throw CommandError(ExitStatus::Usage, "--plot and -o name the same file: " + o.plot);
        }
        checkOutputPath(o.input, o.plot);
    }
    RenderJob job;
    job.input = o.input;
    job.output = o.output;
    job.precision = o.precision;
    job.sampleFormat = o.sampleFormat;
    job.blockFrames = o.blockFrames;
    job.showProgress = showProgress;
    const PluginSetup setup{o.plugin, o.settings, o.precision, o.blockFrames, o.seed};
    const auto makeProcessor = [&](const AudioFormat& format) {
        return openPluginProcessor(setup, format, o.input);
    };
    std::optional<PendingOutput> plotFile;
    BeforeCommit plot;
    if (!o.plot.empty()) {
        plotFile.emplace(o.plot);
        plot = [&](const RenderReport& report) {
            writeRenderPlot(*plotFile, report.levels,
                            "Tovrane  " + describeSettings(o) + "  " + baseName(o.input));
        };
    }
    RenderReport report = renderFile(job, makeProcessor, plot);
    if (plotFile) {
        plotFile->commit();
    }
    return report;
}

int runRender(const RenderOptions& o) {
    installInterruptCleanup();
    const RenderReport report = renderWithPlugin(o, true);
    std::printf("%s: %s\n", o.output.c_str(), summaryLine(report).c_str());
    if (!o.plot.empty()) {
        std::printf("plot: %s\n", o.plot.c_str());
    }
    return 0;
}

} // namespace tovrane::tools
