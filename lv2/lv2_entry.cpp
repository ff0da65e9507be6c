// The bundle's one exported symbol: the host asks for descriptors by index until it gets null.
// Discovery class: any thread, any time, even while instances run; it returns constant data.

#include <lv2/core/lv2.h>

#include "mono_plugin.h"
#include "stereo_plugin.h"

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    switch (index) {
    case 0:
        return &tovrane::lv2::kStereoDescriptor;
    case 1:
        return &tovrane::lv2::kMonoDescriptor;
    default:
        return nullptr;
    }
}
