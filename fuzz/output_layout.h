#pragma once

// The output placements both stereo process fuzz targets choose from by one byte: 0 leaves the
// outputs on their own buffers, 1 writes in place over the inputs, 2 writes crossed (the left
// output over the right input and the other way round). Other values are the caller's own.

#include <cstdint>

namespace tovrane::fuzz {

template <typename Sample>
void placeOutputs(std::uint8_t layout, Sample* const inputs[2], Sample* outputs[2]) {
    if (layout == 1) {
        outputs[0] = inputs[0];
        outputs[1] = inputs[1];
    } else if (layout == 2) {
        outputs[0] = inputs[1];
        outputs[1] = inputs[0];
    }
}

} // namespace tovrane::fuzz
