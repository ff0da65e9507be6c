// The block forms over SSE2 registers: the baseline of x86-64 and the 32-bit build.

#include "blocks/forms.h"
#include "blocks/pack_sse2.h"
#include "blocks_by_width.h"

namespace tovrane::blockwidths::sse2blocks {

using Pack = blocks::Sse2Pack;

extern const BlockForms forms = {blocks::linked32<Pack>,       blocks::linked64<Pack>,
                                 blocks::channel<Pack>,        blocks::channelPair<Pack>,
                                 blocks::extendedDither<Pack>, "sse2"};

} // namespace tovrane::blockwidths::sse2blocks
