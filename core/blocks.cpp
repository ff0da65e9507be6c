#include "blocks.h"

#include "blocks_by_width.h"

#include <atomic>

namespace tovrane {

namespace blockwidths {

namespace {

// The per-sample chains frame by frame, for processors without SSE2; the meter's source from the
// envelope after each frame, which stands for the reduction value the frame's gain stage took.
template <typename Sample, StereoFrame<Sample> (*processFrame)(
                               LinkedCoreState&, const BlockCoefficients&, Sample, Sample)>
void linkedChain(LinkedCoreState& state, const BlockCoefficients& coefficients,
                 const StereoBlock<Sample>& block) {
    const BlockCoefficients c = coefficients; // read before any output is written
    const StereoBlock<Sample> b = block;
    state.lowestWetGain = 1.0;
    for (std::size_t i = 0; i < b.frames; ++i) {
        const StereoFrame<Sample> f = processFrame(state, c, b.inL[i], b.inR[i]);
        b.outL[i] = f.left;
        b.outR[i] = f.right;
        state.lowestWetGain =
            lowerGain(state.lowestWetGain, reductionGain(reductionNow(state.envelope, c)));
    }
}

void channelChain(ChannelCoreState& state, const BlockCoefficients& coefficients,
                  const ChannelBlock& block) {
    const BlockCoefficients c = coefficients; // read before any output is written
    const ChannelBlock b = block;
    state.lowestWetGain = 1.0;
    for (std::size_t i = 0; i < b.frames; ++i) {
        b.out[i * b.stride] = processChannelSample(state, c, b.in[i * b.stride]);
        state.lowestWetGain =
            lowerGain(state.lowestWetGain, reductionGain(reductionNow(state.envelope, c)));
    }
}

void channelPairChain(ChannelCoreState& first, ChannelCoreState& second, const BlockCoefficients& c,
                      const ChannelBlock& firstBlock, const ChannelBlock& secondBlock) {
    const BlockCoefficients copy = c;
    const ChannelBlock secondCopy = secondBlock;
    channelChain(first, copy, firstBlock);
    channelChain(second, copy, secondCopy);
}

void extendedDitherChain(const double* o, const std::uint32_t* wordsAfter, float* out,
                         std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<float>(ditherSumExtended(o[i], wordsAfter[i]));
    }
}

const BlockForms chainForms = {linkedChain<float, processLinkedFrame32>,
                               linkedChain<double, processLinkedFrame64>,
                               channelChain,
                               channelPairChain,
                               extendedDitherChain,
                               "chains"};

// The table of `isa` where the build has it and the processor runs it, else null.
const BlockForms* runnableForms(BlockIsa isa) {
    switch (isa) {
    case BlockIsa::chains:
        return &chainForms;
#if defined(TOVRANE_SSE2_BLOCKS)
    case BlockIsa::sse2:
        return &sse2blocks::forms;
#endif
#if defined(TOVRANE_AVX2_BLOCKS)
    case BlockIsa::avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? &avx2blocks::forms : nullptr;
#endif
#if defined(TOVRANE_AVX512_BLOCKS)
    case BlockIsa::avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                       __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
                   ? &avx512blocks::forms
                   : nullptr;
#endif
    default:
        return nullptr;
    }
}

// isa, or the widest narrower variant the build and the processor run.
BlockIsa runnableAtMost(BlockIsa isa) {
    while (runnableForms(isa) == nullptr) {
        isa = static_cast<BlockIsa>(static_cast<int>(isa) - 1);
    }
    return isa;
}

} // namespace

const BlockForms& blockForms(BlockIsa isa) {
    return *runnableForms(runnableAtMost(isa));
}

BlockIsa widestBlockIsa() {
    return runnableAtMost(BlockIsa::widest);
}

namespace {
// Chosen once, at the first call; read-only afterwards. The choice is out of line so that the
// entry points below stay a load and a jump.
std::atomic<const BlockForms*> inUse{nullptr};

// Threads that call first at once each find the same table and store the same pointer.
__attribute__((noinline, cold)) const BlockForms& chooseFormsInUse() {
    const BlockForms& forms = blockForms(widestBlockIsa());
    inUse.store(&forms, std::memory_order_release);
    return forms;
}

inline const BlockForms& formsInUse() {
    const BlockForms* forms = inUse.load(std::memory_order_acquire);
    return forms != nullptr ? *forms : chooseFormsInUse();
}
} // namespace

} // namespace blockwidths

void processLinkedBlock32(LinkedCoreState& state, const BlockCoefficients& c,
                          const StereoBlock<float>& block) {
    blockwidths::formsInUse().linked32(state, c, block);
}

void processLinkedBlock64(LinkedCoreState& state, const BlockCoefficients& c,
                          const StereoBlock<double>& block) {
    blockwidths::formsInUse().linked64(state, c, block);
}

void processChannelBlock(ChannelCoreState& state, const BlockCoefficients& c,
                         const ChannelBlock& block) {
    blockwidths::formsInUse().channel(state, c, block);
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
    // Within each other's reach: samples meet where their distance is a multiple of the step.
    // (Both addresses are float-aligned, so no sample overlaps another in part.)
    return (w > r ? w - r : r - w) % (stride * sizeof(float)) == 0;
}
} // namespace

void processChannelPairBlock(ChannelCoreState& first, ChannelCoreState& second,
                             const BlockCoefficients& c, const ChannelBlock& firstBlock,
                             const ChannelBlock& secondBlock) {
    // The first channel's outputs may be where c or the second block lies.
    const BlockCoefficients copy = c;
    const ChannelBlock secondCopy = secondBlock;
    const blockwidths::BlockForms& forms = blockwidths::formsInUse();
    if (writesMeetReads(firstBlock.out, secondCopy.in, firstBlock.frames, firstBlock.stride)) {
        forms.channel(first, copy, firstBlock);
        forms.channel(second, copy, secondCopy);
    } else {
        forms.channelPair(first, second, c, firstBlock, secondCopy);
    }
}

} // namespace tovrane
