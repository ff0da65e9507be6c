#pragma once

// `tovrane render`: one file through the chosen plug-in, with a summary line and an optional plot.

#include "command_line.h"
#include "render_file.h"

namespace tovrane::tools {

// Renders and, when asked, plots; throws CommandError. `showProgress` allows the terminal bar.
// `afterCommit` is called for the output and then the plot, each once it is in place;
// `framesDone` and `beforeCommit` are the render's own (see renderFile). Each may be empty.
RenderReport renderWithPlugin(const RenderOptions& options, bool showProgress,
                              const AfterCommit& afterCommit = {},
                              const FramesDone& framesDone = {},
                              const BeforeCommit& beforeCommit = {});

// "Comp 0.50  Speed 0.50  Dry/Wet 0.50" and the plug-in, for titles and messages.
std::string describeSettings(const RenderOptions& options);

// The report's warnings on standard error, one line each.
void printWarnings(const RenderReport& report);

int runRender(const RenderOptions& options);

} // namespace tovrane::tools
