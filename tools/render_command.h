#pragma once

// `tovrane render`: one file through the chosen plug-in, with a summary line and an optional plot.

#include "command_line.h"
#include "render_file.h"

namespace tovrane::tools {

// Renders and, when asked, plots; throws CommandError. `showProgress` allows the terminal bar.
RenderReport renderWithPlugin(const RenderOptions& options, bool showProgress);

// "comp 0.50  speed 0.50  dry/wet 0.50" and the plug-in, for titles and messages.
std::string describeSettings(const RenderOptions& options);

int runRender(const RenderOptions& options);

} // namespace tovrane::tools
