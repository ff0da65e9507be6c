#pragma once

// The instruction-set variants behind the block forms of blocks.h, one table of forms each: the
// block forms run the widest variant the processor supports, chosen once at the first call; tests
// and benchmarks reach each variant here to check and time them one by one. Every variant gives
// the bits of the per-sample chains.

#include <cstddef>
#include <cstdint>

#include "blocks.h"
#include "chains.h"

namespace tovrane::blockwidths {

// Every entry reads the coefficients before it writes any output, so that an output may lie where
// they do.
struct BlockForms {
    void (*linked32)(LinkedCoreState&, const BlockCoefficients&, const StereoBlock<float>&);
    void (*linked64)(LinkedCoreState&, const BlockCoefficients&, const StereoBlock<double>&);
    void (*channel)(ChannelCoreState&, const BlockCoefficients&, const ChannelBlock&);
    // Two channels of the per-channel form; the caller sees to it that the first one's outputs
    // are none of the second one's inputs.
    void (*channelPair)(ChannelCoreState&, ChannelCoreState&, const BlockCoefficients&,
                        const ChannelBlock&, const ChannelBlock&);
    // The channel form's last stage alone: out[i] is ditherToFloatExtended of o[i] for the
    // generator word wordsAfter[i] (the word after its advance), n at most 64 per call.
    void (*extendedDither)(const double* o, const std::uint32_t* wordsAfter, float* out,
                           std::size_t n);
    const char* name;
};

// The variants, narrowest first: the per-sample chains frame by frame, then one per instruction
// set, each from its own translation unit (blocks_sse2.cpp, blocks_avx2.cpp,
// blocks_avx512.cpp).
enum class BlockIsa { chains, sse2, avx2, avx512, widest = avx512 };

// The table of forms of `isa`, or of the widest narrower variant where the build or the processor
// lacks it.
const BlockForms& blockForms(BlockIsa isa);

// The widest variant this processor runs: the one the block forms of blocks.h use.
BlockIsa widestBlockIsa();

// Each instruction set's own table, defined where the build has it (a variant missing from the
// build is not declared, so cannot be named by mistake).
#if defined(TOVRANE_SSE2_BLOCKS)
namespace sse2blocks {
extern const BlockForms forms;
}
#endif
#if defined(TOVRANE_AVX2_BLOCKS)
namespace avx2blocks {
extern const BlockForms forms; // only for processors with AVX2
}
#endif
#if defined(TOVRANE_AVX512_BLOCKS)
namespace avx512blocks {
extern const BlockForms forms; // only for processors with AVX-512F, DQ, BW and VL
}
#endif

} // namespace tovrane::blockwidths
