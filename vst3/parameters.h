#pragma once

// The effect's VST3 parameters: the three of the parameter table with IDs equal to their VST 2.4
// indices, so a project's automation survives the change of format, then the bypass switch.
// Normalised values are the VST 2.4 values: 0 to 1, as 32-bit floats.

#include "edit_controller.h"
#include "parameter_table.h"

namespace tovrane::vst3fx {

constexpr vst3::ParamID kBypassId = kParamCount;
constexpr vst3::int32 kVst3ParamCount = kParamCount + 1;

constexpr bool isKnownParam(vst3::ParamID id) {
    return id < static_cast<vst3::ParamID>(kVst3ParamCount);
}

// What the processor stores for a normalised value: clamped to 0..1 as a float. A NaN gives false
// and leaves the stored value as it was (a NaN in the core would silence it until reset).
inline bool storedValue(vst3::ParamValue normalized, float& value) {
    if (normalized != normalized) {
        return false;
    }
    value = static_cast<float>(normalized < 0.0 ? 0.0 : normalized > 1.0 ? 1.0 : normalized);
    return true;
}

bool fillParameterInfo(vst3::int32 index, vst3::ParameterInfo& info);

// The text the VST 2.4 plug-in shows for the value ("0.500000"); for the bypass "On" or "Off".
void valueText(vst3::ParamID id, vst3::ParamValue normalized, vst3::String128 text);

// The value whose text is text: the float nearest the decimal number, nudged by one step when
// needed so that its own text is the one given (the display cuts digits, never rounds).
bool valueFromText(vst3::ParamID id, const vst3::TChar* text, vst3::ParamValue& normalized);

} // namespace tovrane::vst3fx
