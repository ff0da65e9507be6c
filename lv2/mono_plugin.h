#pragma once

// "Tovrane Mono": one independent compressor, mono in and out, the per-channel form with the
// extended-precision dither, under flush-to-zero as the Audio Unit renders it. Hosts run one
// instance per channel.

#include <lv2/core/lv2.h>

namespace tovrane::lv2 {

extern const LV2_Descriptor kMonoDescriptor;

} // namespace tovrane::lv2
