// The block forms over AVX-512 registers. This file alone is compiled for AVX-512 (F, DQ, BW and
// VL; see CMakeLists.txt) and defines nothing outside its own namespace
// (tests/core/check_isa_units.sh), so that no AVX-512 code can stand in for a function another file
// calls; blocks.cpp picks its table only where the processor has all four.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

#include "blocks_by_width.h"
#include "chains.h"
#include "float_bits.h"

namespace tovrane::blockwidths::avx512blocks {

namespace {
// In this order: the stages, the pack, the kernels over both.
#include "block_stages.h"

#include "block_pack_avx512.h"

#include "block_kernels.inc"
} // namespace

extern const BlockForms forms = {linked32,    linked64,       channel,
                                 channelPair, extendedDither, "avx512"};

} // namespace tovrane::blockwidths::avx512blocks
