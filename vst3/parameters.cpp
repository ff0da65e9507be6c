/*
 * Describes the parameters to the host and converts their values between normalised, plain and
 * text form. Program, bypass and the gain-reduction meter have branches of their own; the table
 * parameters take the general path, where plain and normalised values are the same. Reading text
 * undoes writing it by formatting candidate floats with the same display function and comparing
 * the results.
 */
#include "parameters.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "parameter_display.h"
#include "text16.h"

namespace tovrane::vst3fx {

namespace {

// An ASCII copy of text; false if it holds anything else or does not fit.
bool toText8(const vst3::TChar* text, char* to, int capacity) {
    for (int k = 0; k < capacity; ++k) {
        if (text[k] > 0x7F) {
            return false;
        }
        to[k] = static_cast<char>(text[k]);
        // Tested after the copy, so a true result always leaves to terminated; a capacity of 64
        // takes at most 63 characters.
        if (text[k] == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

bool fillParameterInfo(vst3::int32 index, vst3::ParameterInfo& info) {
    if (index < 0 || index >= kVst3ParamCount) {
        return false;
    }
    std::memset(&info, 0, sizeof info);
    info.id = static_cast<vst3::ParamID>(index);
    info.unitId = vst3::kRootUnitId;
    if (index == static_cast<vst3::int32>(kProgramId)) {
        toText16("Program", info.title, 128);
        toText16("Program", info.shortTitle, 128);
        // One step fewer than presets, the same scale presetAt multiplies by.
        info.stepCount = kPresetCount - 1;
        info.defaultNormalizedValue = 0.0;
        info.flags = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsProgramChange |
                     vst3::ParameterInfo::kIsList;
        return true;
    }
    if (index == static_cast<vst3::int32>(kGainReductionId)) {
        toText16("Gain reduction", info.title, 128);
        toText16("Gain red", info.shortTitle, 128);
        toText16("dB", info.units, 128);
        info.stepCount = 0;
        info.defaultNormalizedValue = 1.0;
        info.flags = vst3::ParameterInfo::kIsReadOnly;
        return true;
    }
    if (index == static_cast<vst3::int32>(kBypassId)) {
        toText16("Bypass", info.title, 128);
        toText16("Bypass", info.shortTitle, 128);
        info.stepCount = 1;
        info.defaultNormalizedValue = 0.0;
        info.flags = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsBypass;
        return true;
    }
    // Only table parameters get here: the three special IDs follow the table and have returned
    // above, so index stays within kParameters.
    toText16(kParameters[index].name, info.title, 128);
    toText16(kParameters[index].name, info.shortTitle, 128);
    info.stepCount = 0;
    info.defaultNormalizedValue = kParameters[index].defaultValue;
    info.flags = vst3::ParameterInfo::kCanAutomate;
    return true;
}

void valueText(vst3::ParamID id, vst3::ParamValue normalized, vst3::String128 text) {
    if (id == kProgramId) {
        toText16(presetAt(normalized).label, text, 128);
        return;
    }
    if (id == kBypassId) {
        toText16(normalized >= 0.5 ? "On" : "Off", text, 128);
        return;
    }
    char display[kDisplayBudget + 1];
    formatParameterDisplay(static_cast<float>(toPlain(id, normalized)), display);
    toText16(display, text, 128);
}

vst3::ParamValue toPlain(vst3::ParamID id, vst3::ParamValue normalized) {
    return id == kGainReductionId ? meterDb(normalized) : normalized;
}

vst3::ParamValue toNormalized(vst3::ParamID id, vst3::ParamValue plain) {
    if (id != kGainReductionId) {
        return plain;
    }
    // Decibels back to a gain factor: -20 gives 0.1, -60 gives 0.001, and anything above 0 dB is
    // held at 1.
    const double factor = std::pow(10.0, plain / 20.0);
    return factor < 0.0 ? 0.0 : factor > 1.0 ? 1.0 : factor;
}

bool valueFromText(vst3::ParamID id, const vst3::TChar* text, vst3::ParamValue& normalized) {
    char ascii[64];
    if (!isKnownParam(id) || text == nullptr || !toText8(text, ascii, sizeof ascii)) {
        return false;
    }
    if (id == kProgramId) {
        for (vst3::int32 k = 0; k < kPresetCount; ++k) {
            if (std::strcmp(ascii, kFactoryPresets[k].label) == 0) {
                // presetAt maps this back to k: with five presets, k = 2 gives 0.5, and 0.5 * 4 +
                // 0.5 = 2.5 is cut to 2.
                normalized = static_cast<double>(k) / (kPresetCount - 1);
                return true;
            }
        }
        return false;
    }
    if (id == kBypassId) {
        if (std::strcmp(ascii, "On") == 0 || std::strcmp(ascii, "Off") == 0) {
            normalized = ascii[1] == 'n' ? 1.0 : 0.0;
            return true;
        }
        return false;
    }
    char* end = nullptr;
    const double parsed = std::strtod(ascii, &end);
    // Refuses text without a number, text with anything after it such as a unit, and the
    // infinities and NaN that strtod accepts.
    if (end == ascii || *end != 0 || !std::isfinite(parsed)) {
        return false;
    }
    const float nearest = static_cast<float>(parsed);
    // The nearest float can fall just short of the decimal: for 0.700000 it is about 0.69999999,
    // which is cut to 0.699999, while the next float up shows 0.700000. Negative dB values need
    // the step downwards instead.
    const float candidates[] = {nearest, std::nextafter(nearest, HUGE_VALF),
                                std::nextafter(nearest, -HUGE_VALF)};
    // Kept when no candidate shows exactly the given text.
    float chosen = nearest;
    for (float candidate : candidates) {
        char shown[kDisplayBudget + 1];
        formatParameterDisplay(candidate, shown);
        if (std::strcmp(shown, ascii) == 0) {
            chosen = candidate;
            break;
        }
    }
    // The search runs on plain values because the display shows those, so the meter's dB become a
    // factor only here; a typed 1.5 for a table parameter ends as 1.
    const double value = toNormalized(id, chosen);
    normalized = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    return true;
}

} // namespace tovrane::vst3fx
