// The block forms over AVX2 registers. This file alone is compiled for AVX2 (see CMakeLists.txt)
// and defines nothing for the linker outside its own namespace (tests/core/check_isa_units.sh), so
// that no AVX2 code can stand in for a function another file calls; blocks.cpp picks its table only
// where the processor has AVX2.

#include "blocks/forms.h"
#include "blocks/pack_avx2.h"
#include "blocks_by_width.h"

namespace tovrane::blockwidths::avx2blocks {

using Pack = blocks::Avx2Pack;

extern const BlockForms forms = {blocks::linked32<Pack>,       blocks::linked64<Pack>,
                                 blocks::channel<Pack>,        blocks::channelPair<Pack>,
                                 blocks::extendedDither<Pack>, "avx2"};

} // namespace tovrane::blockwidths::avx2blocks
