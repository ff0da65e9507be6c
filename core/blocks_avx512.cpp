// The block forms over AVX-512 registers. This file alone is compiled for AVX-512 (F, DQ, BW and
// VL; see CMakeLists.txt) and defines nothing for the linker outside its own namespace
// (tests/core/check_isa_units.sh), so that no AVX-512 code can stand in for a function another file
// calls; blocks.cpp picks its table only where the processor has all four.

#include "blocks/forms.h"
#include "blocks/pack_avx512.h"
#include "blocks_by_width.h"

namespace tovrane::blockwidths::avx512blocks {

using Pack = blocks::Avx512Pack;

extern const BlockForms forms = {blocks::linked32<Pack>,       blocks::linked64<Pack>,
                                 blocks::channel<Pack>,        blocks::channelPair<Pack>,
                                 blocks::extendedDither<Pack>, "avx512"};

} // namespace tovrane::blockwidths::avx512blocks
