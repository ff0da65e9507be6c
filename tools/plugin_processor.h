#pragma once

// The plug-in the user chose, loaded as a host loads it and set up for one file.

#include <memory>
#include <string>

#include "audio_file.h"
#include "block_processor.h"
#include "plugin_setup.h"

namespace tovrane::tools {

// Seeds the C library generator, loads the binary and prepares an instance for the file's rate
// and channel count. Throws CommandError: input status for a channel count the plug-in cannot
// take, plug-in status when the binary is missing or fails.
std::unique_ptr<BlockProcessor> openPluginProcessor(const PluginSetup& setup,
                                                    const AudioFormat& format,
                                                    const std::string& inputName);

} // namespace tovrane::tools
