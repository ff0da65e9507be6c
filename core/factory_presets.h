#pragma once

// The factory presets, declared once: the LV2 bundle's presets, the command line's --preset and
// the demo's renders all read them here. Comp scales the reduction steeply (its square, times
// 64), so musical settings sit low on it; the last one shows the gain closing completely between
// the hits of a drum loop.

#include <cstring>

#include "parameter_table.h"

namespace tovrane {

struct FactoryPreset {
    const char* name;  // lower case, a C identifier: the command line's name, the preset's URI
    const char* label; // shown by hosts
    const char* what;  // one line on what it does
    float values[kParamCount]; // in the parameter table's order
};

inline constexpr FactoryPreset kFactoryPresets[] = {
    {"default",
     "Default",
     "as the plug-in starts, half dry",
     {kParameters[kParamComp].defaultValue, kParameters[kParamSpeed].defaultValue,
      kParameters[kParamDryWet].defaultValue}},
    {"gentle", "Gentle", "light compression, fully wet", {0.1f, 0.7f, 1.0f}},
    {"firm", "Firm", "firmer and faster, fully wet", {0.15f, 0.9f, 1.0f}},
    {"heavy", "Heavy", "strong and slow: the gain closes between hits", {0.9f, 0.2f, 1.0f}},
};

// The preset of that name, or nullptr.
inline const FactoryPreset* findFactoryPreset(const char* name) {
    for (const FactoryPreset& p : kFactoryPresets) {
        if (std::strcmp(p.name, name) == 0) {
            return &p;
        }
    }
    return nullptr;
}

} // namespace tovrane
