#pragma once

// `tovrane info`: what a host sees of the plug-in, read through its binary interface.

#include "command_line.h"

namespace tovrane::tools {

int runInfo(const InfoOptions& options);

} // namespace tovrane::tools
