#pragma once

// The plug-in backends: thin adapters over the host-side loaders, one file each, listed once in
// plugin_backends.cpp. Each throws HostError or CommandError.

#include <memory>
#include <string>

#include "block_processor.h"
#include "command_line.h"
#include "plugin_setup.h"

namespace tovrane::tools {

struct PluginBackend {
    PluginKind kind;
    // The binary built with this executable, relative to its folder.
    const char* defaultRelativePath;
    // A processor for a file of `channels` channels at `sampleRate`.
    std::unique_ptr<BlockProcessor> (*open)(const std::string& binary, const PluginSetup& setup,
                                            double sampleRate, int channels);
    // What a host sees, on standard output.
    void (*printInfo)(const std::string& binary);
};

const PluginBackend& pluginBackend(PluginKind kind);

// Stereo with one envelope; a mono file feeds both inputs and keeps the left output.
std::unique_ptr<BlockProcessor> openVstProcessor(const std::string& binary,
                                                 const PluginSetup& setup, double sampleRate,
                                                 int channels);
void printVstInfo(const std::string& binary);

// One kernel per channel, any count.
std::unique_ptr<BlockProcessor> openAuProcessor(const std::string& binary, const PluginSetup& setup,
                                                double sampleRate, int channels);
void printAuInfo(const std::string& binary);

// From an LV2 bundle folder: the stereo plug-in as the VST, or one mono instance per channel.
std::unique_ptr<BlockProcessor> openLv2StereoProcessor(const std::string& bundle,
                                                       const PluginSetup& setup, double sampleRate,
                                                       int channels);
std::unique_ptr<BlockProcessor> openLv2MonoProcessor(const std::string& bundle,
                                                     const PluginSetup& setup, double sampleRate,
                                                     int channels);
void printLv2StereoInfo(const std::string& bundle);
void printLv2MonoInfo(const std::string& bundle);

// From a VST3 bundle folder (or its module): stereo, as the VST.
std::unique_ptr<BlockProcessor> openVst3Processor(const std::string& bundle,
                                                  const PluginSetup& setup, double sampleRate,
                                                  int channels);
void printVst3Info(const std::string& bundle);

} // namespace tovrane::tools
