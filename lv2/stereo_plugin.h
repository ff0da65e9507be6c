#pragma once

// "Tovrane": the stereo plug-in, one envelope for both channels, 32-bit output with the dither of
// the linked form (what the VST's processReplacing runs).

#include <lv2/core/lv2.h>

namespace tovrane::lv2 {

extern const LV2_Descriptor kStereoDescriptor;

} // namespace tovrane::lv2
