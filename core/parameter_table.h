#pragma once

// The three user parameters, declared once: every binding (VST, Audio Unit, LV2), the state
// chunk and the command line read their order, names, symbols, defaults and ranges from here.

#include <cstddef>

namespace tovrane {

// The order is the parameter index every binding exposes and the chunk's field order.
enum ParameterIndex : int { kParamComp = 0, kParamSpeed = 1, kParamDryWet = 2, kParamCount = 3 };

struct ParameterInfo {
    const char* name;   // shown to the user by hosts
    const char* symbol; // a C identifier: LV2 port symbol
    const char* option; // the command line's option, without the leading dashes
    float defaultValue;
    float minimum;
    float maximum;
};

inline constexpr ParameterInfo kParameters[kParamCount] = {
    {"Comp", "comp", "comp", 0.5f, 0.0f, 1.0f},
    {"Speed", "speed", "speed", 0.5f, 0.0f, 1.0f},
    {"Dry/Wet", "dry_wet", "dry-wet", 0.5f, 0.0f, 1.0f},
};

constexpr bool isParameterIndex(int index) {
    return index >= 0 && index < kParamCount;
}

} // namespace tovrane
