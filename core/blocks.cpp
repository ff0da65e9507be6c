#include "blocks.h"

#include <algorithm>
#include <type_traits>

#include "block_stages.h"
#include "blocks_by_width.h"
#include "float_bits.h" // sameBits, for the kernels

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace tovrane {

using namespace blockstages;

namespace {

// Stage buffers of a stereo run. words[2i] and words[2i + 1] are the left and right generator
// words before sample i (words[2n], words[2n + 1] after the last). yLeft/yRight hold the held
// sample and the gain outputs, then the clip outputs (see clipRunShifted).
struct LinkedRun {
    std::uint32_t words[2 * (kRun + 1) + 8]; // room for a full-width load at the last group
    double xLeft[kRun], xRight[kRun];
    double yLeft[kRun + 1], yRight[kRun + 1];
};

// Clip stage over a run whose gain outputs stand in y[1..n] behind the held sample in y[0];
// leaves the outputs in y[0..n-1]. Bit i of `beyond` tells whether y[1 + i] lies beyond the clip
// level. A sample within the level with both flags clear is a plain one-sample delay, already in
// place; only the samples beyond the level, and those after them while a flag stays set, take
// clipStep.
// Always inlined: called out of line from the AVX2 kernels, this baseline-compiled function would
// run with the upper register halves dirty (no vzeroupper before the call), which costs about a
// hundred nanoseconds per call on some processors.
__attribute__((always_inline)) inline void clipRunShifted(ClipState& s, double* y, std::size_t n,
                                                          std::uint64_t beyond) {
    ClipState step = s;
    std::size_t i = 0;
    while (i < n) {
        if (!step.wasPositiveClip && !step.wasNegativeClip) {
            if (beyond == 0) {
                break;
            }
            i = static_cast<std::size_t>(__builtin_ctzll(beyond));
        }
        step.held = y[i];
        y[i] = clipStep(step, y[i + 1]);
        y[i + 1] = step.held;
        beyond &= i + 1 < 64 ? ~((std::uint64_t{2} << i) - 1) : 0;
        ++i;
    }
    s.wasPositiveClip = step.wasPositiveClip;
    s.wasNegativeClip = step.wasNegativeClip;
    s.held = y[n];
}

} // namespace

#if defined(__SSE2__)

namespace {

// e + 62 + 1023 for the floats of `bits` in the lanes `lanes` picks (a byte mask as
// _mm_movemask_epi8 gives it: 0xFFFF for all four, 0xFF for the low two), f = m * 2^e: the biased
// exponent plus 959, and 1085 (e = 0) for zero, infinity and NaN. False when any is subnormal.
// With TellOrdinary, `ordinary` tells whether every float is finite and at least 2^-125 in
// magnitude (a biased exponent from 2 to 254); the common case then takes one comparison more.
// Shared by the packs of both instruction sets, so always inlined (see clipRunShifted).
template <bool TellOrdinary>
__attribute__((always_inline)) inline bool ditherExponents(__m128i bits, int lanes,
                                                           __m128i& exponent, bool& ordinary) {
    const __m128i biased = _mm_and_si128(_mm_srli_epi32(bits, 23), _mm_set1_epi32(0xFF));
    const __m128i zeroExponent = _mm_cmpeq_epi32(biased, _mm_setzero_si128());
    const __m128i special =
        _mm_or_si128(zeroExponent, _mm_cmpeq_epi32(biased, _mm_set1_epi32(0xFF)));
    exponent = _mm_add_epi32(biased, _mm_set1_epi32(959));
    bool usual = false;
    if constexpr (TellOrdinary) {
        const __m128i smallest = _mm_cmpeq_epi32(biased, _mm_set1_epi32(1));
        usual = ordinary = (_mm_movemask_epi8(_mm_or_si128(special, smallest)) & lanes) == 0;
    }
    if (!usual && (_mm_movemask_epi8(special) & lanes) != 0) {
        const __m128i zeroMagnitude = _mm_cmpeq_epi32(_mm_slli_epi32(bits, 1), _mm_setzero_si128());
        if ((_mm_movemask_epi8(_mm_andnot_si128(zeroMagnitude, zeroExponent)) & lanes) != 0) {
            return false; // a subnormal
        }
        exponent = _mm_or_si128(_mm_and_si128(special, _mm_set1_epi32(1085)),
                                _mm_andnot_si128(special, exponent));
    }
    return true;
}

} // namespace

namespace sse2blocks {
namespace {
#include "block_pack_sse2.h"
// The kernels, over the pack above.
#include "block_kernels.inc"
} // namespace
} // namespace sse2blocks

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TOVRANE_WIDE_BLOCKS 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2blocks {
namespace {
#include "block_pack_avx2.h"
// The kernels, over the pack above.
#include "block_kernels.inc"
} // namespace
} // namespace avx2blocks
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

#endif // __SSE2__

namespace blockwidths {

namespace {

// The per-sample chains frame by frame, for processors without SSE2.
void linked32Chain(LinkedCoreState& state, const BlockCoefficients& c, const float* inLeft,
                   const float* inRight, float* outLeft, float* outRight, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        const StereoFrame<float> f = processLinkedFrame32(state, c, inLeft[i], inRight[i]);
        outLeft[i] = f.left;
        outRight[i] = f.right;
    }
}

void linked64Chain(LinkedCoreState& state, const BlockCoefficients& c, const double* inLeft,
                   const double* inRight, double* outLeft, double* outRight, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        const StereoFrame<double> f = processLinkedFrame64(state, c, inLeft[i], inRight[i]);
        outLeft[i] = f.left;
        outRight[i] = f.right;
    }
}

void channelChain(ChannelCoreState& state, const BlockCoefficients& c, const float* in, float* out,
                  std::size_t frames, std::size_t stride) {
    for (std::size_t i = 0; i < frames; ++i) {
        out[i * stride] = processChannelSample(state, c, in[i * stride]);
    }
}

void channelPairChain(ChannelCoreState& a, ChannelCoreState& b, const BlockCoefficients& c,
                      const float* inA, float* outA, const float* inB, float* outB,
                      std::size_t frames, std::size_t stride) {
    channelChain(a, c, inA, outA, frames, stride);
    channelChain(b, c, inB, outB, frames, stride);
}

void extendedDitherChain(const double* o, const std::uint32_t* wordsAfter, float* out,
                         std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const double centred = exactDouble(wordsAfter[i]) - 2147483647.0;
        out[i] = static_cast<float>(ditherSumExtended(o[i], centred, ditherPowerOf(o[i])));
    }
}

#if defined(TOVRANE_WIDE_BLOCKS)
bool processorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
#endif

} // namespace

BlockForms narrowForms() {
#if defined(__SSE2__)
    return {sse2blocks::linked32,    sse2blocks::linked64,       sse2blocks::channel,
            sse2blocks::channelPair, sse2blocks::extendedDither, "sse2"};
#else
    return chainForms();
#endif
}

BlockForms wideForms() {
#if defined(TOVRANE_WIDE_BLOCKS)
    if (processorHasAvx2()) {
        return {avx2blocks::linked32,    avx2blocks::linked64,       avx2blocks::channel,
                avx2blocks::channelPair, avx2blocks::extendedDither, "avx2"};
    }
#endif
    return narrowForms();
}

BlockForms widestForms() {
    return wideForms();
}

namespace {
// Chosen once, at the first call; read-only afterwards.
const BlockForms& chosen() {
    static const BlockForms forms = widestForms();
    return forms;
}
} // namespace

BlockForms chainForms() {
    return {linked32Chain,    linked64Chain,       channelChain,
            channelPairChain, extendedDitherChain, "chains"};
}

} // namespace blockwidths

void processLinkedBlock32(LinkedCoreState& state, const BlockCoefficients& c, const float* inLeft,
                          const float* inRight, float* outLeft, float* outRight,
                          std::size_t frames) {
    const BlockCoefficients k = c; // read once, before any output is written
    blockwidths::chosen().linked32(state, k, inLeft, inRight, outLeft, outRight, frames);
}

void processLinkedBlock64(LinkedCoreState& state, const BlockCoefficients& c, const double* inLeft,
                          const double* inRight, double* outLeft, double* outRight,
                          std::size_t frames) {
    const BlockCoefficients k = c;
    blockwidths::chosen().linked64(state, k, inLeft, inRight, outLeft, outRight, frames);
}

void processChannelBlock(ChannelCoreState& state, const BlockCoefficients& c, const float* in,
                         float* out, std::size_t frames, std::size_t stride) {
    const BlockCoefficients k = c;
    blockwidths::chosen().channel(state, k, in, out, frames, stride);
}

namespace {
// Whether the channel form, run over `written` first, would change any sample it later reads at
// `read`: samples of both lie `stride` floats apart, n of each.
bool writesMeetReads(const float* written, const float* read, std::size_t n, std::size_t stride) {
    if (n == 0) {
        return false;
    }
    const std::uintptr_t w = reinterpret_cast<std::uintptr_t>(written);
    const std::uintptr_t r = reinterpret_cast<std::uintptr_t>(read);
    const std::uintptr_t span = ((n - 1) * stride + 1) * sizeof(float);
    if (w >= r + span || r >= w + span) {
        return false; // apart
    }
    // Within each other's reach: samples meet where their distance is a multiple of the step,
    // give or take less than a float (unaligned buffers).
    const std::uintptr_t step = stride * sizeof(float);
    const std::uintptr_t offset = (w > r ? w - r : r - w) % step;
    return offset < sizeof(float) || step - offset < sizeof(float);
}
} // namespace

void processChannelPairBlock(ChannelCoreState& first, ChannelCoreState& second,
                             const BlockCoefficients& c, const float* inFirst, float* outFirst,
                             const float* inSecond, float* outSecond, std::size_t frames,
                             std::size_t stride) {
    const BlockCoefficients k = c;
    const blockwidths::BlockForms& forms = blockwidths::chosen();
    if (writesMeetReads(outFirst, inSecond, frames, stride)) {
        forms.channel(first, k, inFirst, outFirst, frames, stride);
        forms.channel(second, k, inSecond, outSecond, frames, stride);
    } else {
        forms.channelPair(first, second, k, inFirst, outFirst, inSecond, outSecond, frames, stride);
    }
}

} // namespace tovrane
