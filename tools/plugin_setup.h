#pragma once

// What a backend needs to set up the chosen plug-in for one file: which plug-in, its settings,
// the process precision, the block size and the seed of the C library generator.

#include <cstddef>

#include "command_line.h"

namespace tovrane::tools {

struct PluginSetup {
    PluginChoice plugin;
    EffectSettings settings;
    Precision precision = Precision::Single;
    std::size_t blockFrames = kDefaultBlockFrames;
    unsigned seed = kDefaultSeed;
};

} // namespace tovrane::tools
