#pragma once

// The effect's VST3 parameters: the three of the parameter table with IDs equal to their VST 2.4
// indices, so a project's automation survives the change of format, then the bypass switch and
// the read-only gain-reduction meter. Normalised values of the three are the VST 2.4 values: 0 to
// 1, as 32-bit floats.

#include <atomic>
#include <optional>

#include "edit_controller.h"
#include "factory_presets.h"
#include "gain_meter.h"
#include "host_misuse_rules.h"
#include "parameter_table.h"

namespace tovrane::vst3fx {

constexpr vst3::ParamID kBypassId = kParamCount;
constexpr vst3::ParamID kGainReductionId = kParamCount + 1;
// The factory preset to load (the program-change parameter of the program list, units.h).
constexpr vst3::ParamID kProgramId = kParamCount + 2;
constexpr vst3::int32 kVst3ParamCount = kParamCount + 3;
constexpr vst3::ProgramListID kPresetListId = 1;
constexpr vst3::int32 kPresetCount =
    static_cast<vst3::int32>(sizeof kFactoryPresets / sizeof kFactoryPresets[0]);

// The preset a normalised program-change value selects: value * (count - 1), rounded; a NaN
// selects the first.
inline const FactoryPreset& presetAt(vst3::ParamValue normalized) {
    const double at = normalized * (kPresetCount - 1) + 0.5;
    const int index = !(at >= 1.0)         ? 0
                      : at >= kPresetCount ? kPresetCount - 1
                                           : static_cast<int>(at);
    return kFactoryPresets[index];
}

// The preset's three values into values (in the table's order), as a program change sets them.
inline void storePreset(const FactoryPreset& preset, std::atomic<float>* values) {
    for (int k = 0; k < kParamCount; ++k) {
        values[k].store(preset.values[k], std::memory_order_relaxed);
    }
}

constexpr bool isKnownParam(vst3::ParamID id) {
    return id < static_cast<vst3::ParamID>(kVst3ParamCount);
}

// What the host may change: all but the meter.
constexpr bool isInputParam(vst3::ParamID id) {
    return id <= kBypassId || id == kProgramId;
}

// The meter's normalised value is the core's lowest gain factor of the call as it is (1: no
// reduction, 0: closed), so the audio thread reports it without a logarithm; its plain value is
// the LV2 meter port's reading of that factor in dB (gain_meter.h), -60 to 0.
inline double meterDb(double normalized) {
    return gainReductionDb(normalized);
}

// Every parameter's normalised range, the bypass and program included (only the range is read).
inline constexpr ParameterInfo kNormalizedRange{"", "", "", 0.0f, 0.0f, 1.0f};

// What the processor and the controller store for a normalised value the host sends: under the
// VST3 column of host_misuse_rules.h, as a float. Nothing for a NaN, which leaves the stored
// value as it was (a NaN in the core would silence it until reset).
inline std::optional<float> storedValue(vst3::ParamValue normalized) {
    if (isIgnoredValue(normalized)) {
        return std::nullopt;
    }
    return static_cast<float>(valueUnder(kVst3MisuseRules.setValue, kNormalizedRange, normalized));
}

bool fillParameterInfo(vst3::int32 index, vst3::ParameterInfo& info);

// The text the VST 2.4 plug-in shows for the value ("0.500000"); for the bypass "On" or "Off";
// for the meter its dB in the same form ("-12.3456"); for the program the preset's label.
void valueText(vst3::ParamID id, vst3::ParamValue normalized, vst3::String128 text);

// The value whose text is text: the float nearest the decimal number, nudged by one step when
// needed so that its own text is the one given (the display cuts digits, never rounds).
bool valueFromText(vst3::ParamID id, const vst3::TChar* text, vst3::ParamValue& normalized);

vst3::ParamValue toPlain(vst3::ParamID id, vst3::ParamValue normalized);
vst3::ParamValue toNormalized(vst3::ParamID id, vst3::ParamValue plain);

} // namespace tovrane::vst3fx
