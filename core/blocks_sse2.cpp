// The block forms over SSE2 registers: the baseline of x86-64 and the 32-bit build.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

#include "blocks_by_width.h"
#include "chains.h"
#include "float_bits.h"

namespace tovrane::blockwidths::sse2blocks {

namespace {
// In this order: the stages, the pack, the kernels over both.
#include "block_stages.h"

#include "block_pack_sse2.h"

#include "block_kernels.inc"
} // namespace

extern const BlockForms forms = {linked32, linked64, channel, channelPair, extendedDither, "sse2"};

} // namespace tovrane::blockwidths::sse2blocks
