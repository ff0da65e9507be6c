#pragma once

// One block through a VST effect's own process entry, the one for the sample type: the benchmarks
// call the entry pointers directly, so that no host-side wrapper adds to what they time.

#include "aeffect.h"

template <typename Sample>
inline void processThroughEntry(AEffect* effect, Sample** inputs, Sample** outputs,
                                VstInt32 frames) {
    if constexpr (sizeof(Sample) == sizeof(float)) {
        effect->processReplacing(effect, inputs, outputs, frames);
    } else {
        effect->processDoubleReplacing(effect, inputs, outputs, frames);
    }
}
