#pragma once

// What a run takes from the host's control ports, by the LV2 column of host_misuse_rules.h: a
// value outside the declared range is clamped into it, and a NaN, or a port not connected, keeps
// the value of the previous run.

#include "compressor_params.h"
#include "host_misuse_rules.h"
#include "parameter_table.h"

namespace tovrane::lv2 {

inline float controlValue(const float* port, float previous, const ParameterInfo& info) {
    if (port == nullptr) {
        return previous;
    }
    return takenValue(kLv2MisuseRules.setValue, info, *port).value_or(previous);
}

// Reads each connected control port once, in parameter order, into params.
inline void readControls(const float* const (&ports)[kParamCount], CompressorParams& params) {
    params.comp = controlValue(ports[kParamComp], params.comp, kParameters[kParamComp]);
    params.speed = controlValue(ports[kParamSpeed], params.speed, kParameters[kParamSpeed]);
    params.dryWet = controlValue(ports[kParamDryWet], params.dryWet, kParameters[kParamDryWet]);
}

// Whether the bypass switch (lv2:enabled, toggled) is off: below one half, as toggled ports read;
// an ignored value (NaN), or a port not connected, keeps the previous run's switch.
inline bool switchedOff(const float* enabled, bool previous) {
    if (enabled == nullptr || isIgnoredValue(*enabled)) {
        return previous;
    }
    return *enabled < 0.5f;
}

} // namespace tovrane::lv2
