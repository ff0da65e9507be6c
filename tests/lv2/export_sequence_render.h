#pragma once

// Renders a stereo input through the LV2 bundle's plug-in with the calls Ardour 7's export makes
// (logged with the call-logging bundle, call_log_shim.cpp), so that its render can be matched bit
// for bit:
//   - nothing draws from rand before the instances are made, so their noise seeds are the first
//     values after srand(1), in creation order (the stereo plug-in one instance, the mono one an
//     instance per channel, left first);
//   - each instance is activated, run over `before` frames of silence in blocks of 1024 with a
//     deactivation and an activation after each block, and activated once more: the noise runs
//     on, the envelope and the output stage start again;
//   - then `lead` frames of silence and the input, in blocks of 1024.
// The result holds lead + input frames, interleaved.

#include <string>
#include <vector>

#include "command_line.h"

namespace tovrane::hostcheck {

struct ExportSequence {
    std::string bundle;
    bool stereo = true;
    tools::EffectSettings settings;
    double rate = 48000.0;
    std::vector<long> before; // per instance, in creation order
    long lead = 0;
};

// Throws hosting::HostError when the bundle or the plug-in cannot be loaded.
std::vector<float> renderExportSequence(const ExportSequence& sequence,
                                        const std::vector<float>& input);

} // namespace tovrane::hostcheck
