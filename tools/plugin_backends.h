#pragma once

// The plug-in backends: thin adapters over the host-side loaders. Each throws HostError or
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
// From an LV2 bundle folder: the stereo plug-in as the VST, or one mono instance per channel.
std::unique_ptr<BlockProcessor> openLv2Processor(const std::string& bundle, bool stereo,
                                                 const PluginSetup& setup, double sampleRate,
                                                 int channels);

// What a host sees, on standard output.
void printVstInfo(const std::string& binary);
void printAuInfo(const std::string& binary);
void printLv2Info(const std::string& bundle, bool stereo);

} // namespace tovrane::tools
