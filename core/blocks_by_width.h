#pragma once

// The instruction-set variants behind the block forms of blocks.h. processLinkedBlock32/64 and
// processChannelBlock run the widest variant the processor supports, chosen once when the library
// loads; tests and benchmarks reach each variant here to check and time them one by one. Every
// variant gives the bits of the per-sample chains.

#include <cstddef>
#include <cstdint>

#include "chains.h"

namespace tovrane::blockwidths {

struct BlockForms {
    void (*linked32)(LinkedCoreState&, const BlockCoefficients&, const float*, const float*, float*,
                     float*, std::size_t);
    void (*linked64)(LinkedCoreState&, const BlockCoefficients&, const double*, const double*,
                     double*, double*, std::size_t);
    void (*channel)(ChannelCoreState&, const BlockCoefficients&, const float*, float*, std::size_t,
                    std::size_t);
    // Two channels of the per-channel form; the caller sees to it that the first one's outputs
    // are none of the second one's inputs.
    void (*channelPair)(ChannelCoreState&, ChannelCoreState&, const BlockCoefficients&,
                        const float*, float*, const float*, float*, std::size_t, std::size_t);
    // The channel form's last stage alone: out[i] is ditherToFloatExtended of o[i] for the
    // generator word wordsAfter[i] (the word after its advance), n at most kRun per call.
    void (*extendedDither)(const double* o, const std::uint32_t* wordsAfter, float* out,
                           std::size_t n);
    const char* name;
};

BlockForms chainForms();  // the per-sample chains, frame by frame
BlockForms narrowForms(); // the baseline vector variant (SSE2 on x86)
BlockForms wideForms();   // AVX2 where the processor has it, else the baseline
BlockForms widestForms(); // what the block forms run

} // namespace tovrane::blockwidths
