#pragma once

// The two plug-in backends: thin adapters over the host-side loaders. Each throws HostError or
// CommandError.

#include <memory>
#include <string>

#include "block_processor.h"
#include "plugin_processor.h"

namespace tovrane::tools {

// Stereo with one envelope; a mono file feeds both inputs and keeps the left output.
std::unique_ptr<BlockProcessor> openVstProcessor(const std::string& binary,
                                                 const PluginSetup& setup, double sampleRate,
                                                 int channels);
// One kernel per channel, any count.
std::unique_ptr<BlockProcessor> openAuProcessor(const std::string& binary, const PluginSetup& setup,
                                                double sampleRate, int channels);

// What a host sees, on standard output.
void printVstInfo(const std::string& binary);
void printAuInfo(const std::string& binary);

} // namespace tovrane::tools
