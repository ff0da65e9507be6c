#pragma once

// `tovrane demo`: a generated drum loop rendered at a few settings, with plots.

#include "command_line.h"

namespace tovrane::tools {

constexpr double kDemoSampleRate = 48000.0;
constexpr double kDemoSeconds = 8.0;

int runDemo(const DemoOptions& options);

} // namespace tovrane::tools
