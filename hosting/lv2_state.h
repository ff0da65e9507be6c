#pragma once

// Saved LV2 plug-in states as lilv loads them for a host: the presets a plug-in's bundle offers,
// and a state saved to a file (a host's session). Only their port values and labels are read.

#include <string>
#include <utility>
#include <vector>

#include "lv2_plugin.h"

namespace tovrane::hosting {

struct Lv2State {
    std::string uri;   // the preset's URI; for a file, the file's
    std::string label; // empty where the state has none
    std::vector<std::pair<std::string, float>> portValues; // by port symbol, in lilv's order
};

// The plug-in's presets (pset:Preset resources related to it), in lilv's order.
std::vector<Lv2State> lv2Presets(const Lv2Plugin& plugin);

// A state saved to a Turtle file. Throws HostError when lilv cannot read one there.
Lv2State lv2StateFromFile(const Lv2Plugin& plugin, const std::string& path);

} // namespace tovrane::hosting
