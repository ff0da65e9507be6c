// The block forms the plug-ins call, next to the per-sample chains they must match, at the block
// sizes hosts use. Coefficients are computed once per block, as the bindings do.

#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_counters.h"
#include "bench_signal.h"
#include "blocks.h"
#include "blocks_by_width.h"
#include "blocks_coefficient_cache.h"

using namespace tovrane;

namespace {

// Length of the copy loop in BM_ChannelBlockStereo, which indexes both channels up to this count,
// so neither channel of the shared signal may be shorter.
constexpr std::size_t kSignalFrames = kBenchSignalFrames;
constexpr double kRate = 48000.0;

// One body serves both sample widths; the registrations at the end instantiate it for float and
// double and name the results BM_LinkedBlock32 and BM_LinkedBlock64.
template <typename Sample> void BM_LinkedBlock(benchmark::State& state) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::vector<Sample>& inL = benchSignal<Sample>(0);
    const std::vector<Sample>& inR = benchSignal<Sample>(1);
    // The outputs hold a single block and are overwritten by each call; only the input position
    // moves through the signal.
    std::vector<Sample> outL(block), outR(block);
    // Reset once, before the walk, so the state carries over from block to block as in a
    // continuous stream. Resetting it in the callback would measure the start of a stream again
    // and again.
    LinkedCoreState core;
    resetLinkedCore(core);
    walkBenchSignal(state, block, [&](std::size_t at) {
        // Inside the callback on purpose: the cost of the coefficients belongs to the block and is
        // spread over its frames, 16 at the smallest registered size and 4096 at the largest.
        const BlockCoefficients c = computeBlockCoefficients({}, kRate);
        // The test is made at compile time and the other branch is discarded. With Sample = double
        // the size is 8, so the call to processLinkedBlock32 is never instantiated with double
        // pointers, which a plain if would not allow.
        if constexpr (sizeof(Sample) == 4) {
            processLinkedBlock32(
                core, c, {inL.data() + at, inR.data() + at, outL.data(), outR.data(), block});
        } else {
            processLinkedBlock64(
                core, c, {inL.data() + at, inR.data() + at, outL.data(), outR.data(), block});
        }
        // Makes the output count as used, so the compiler cannot drop the block's writes as dead
        // stores.
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    });
}

// The Audio Unit layout: two channels interleaved, each processed with its own state and stride 2.
void BM_ChannelBlockStereo(benchmark::State& state) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::vector<float>& l = benchSignal<float>(0);
    const std::vector<float>& r = benchSignal<float>(1);
    // Interleaved once, before the walk, so the copying is not part of the per-block work. Frame i
    // lies at 2i (left) and 2i + 1 (right).
    std::vector<float> interleaved(kSignalFrames * 2);
    for (std::size_t i = 0; i < kSignalFrames; ++i) {
        interleaved[2 * i] = l[i];
        interleaved[2 * i + 1] = r[i];
    }
    std::vector<float> out(block * 2);
    ChannelCoreState cores[2];
    resetChannelCore(cores[0]);
    resetChannelCore(cores[1]);
    walkBenchSignal(state, block, [&](std::size_t at) {
        for (std::size_t ch = 0; ch < 2; ++ch) {
            // Computed in the channel loop, so twice per block: at 16 frames that is two
            // computations for 16 stereo frames, where BM_LinkedBlock makes one.
            const BlockCoefficients c = computeBlockCoefficients({}, kRate);
            // The frame position is doubled to get a sample index, then the channel is added. With
            // at = 32, ch = 1 and block = 32, input is read from 65, 67 and so on to 127, and
            // output is written to 1, 3 and so on to 63. The count passed is frames per channel,
            // not samples in the buffer.
            processChannelBlock(cores[ch], c,
                                {interleaved.data() + 2 * at + ch, out.data() + ch, block, 2});
        }
        benchmark::DoNotOptimize(out.data());
    });
}

// One channel with stride 1: the per-sample-per-channel figure.
void BM_ChannelBlock(benchmark::State& state) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::vector<float>& in = benchSignal<float>(0);
    std::vector<float> out(block);
    ChannelCoreState core;
    resetChannelCore(core);
    walkBenchSignal(state, block, [&](std::size_t at) {
        const BlockCoefficients c = computeBlockCoefficients({}, kRate);
        processChannelBlock(core, c, {in.data() + at, out.data(), block, 1});
        benchmark::DoNotOptimize(out.data());
    });
}

// The same with the coefficients taken from a cache, as a binding that keeps one would.
void BM_LinkedBlock32Cached(benchmark::State& state) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::vector<float>& inL = benchSignal<float>(0);
    const std::vector<float>& inR = benchSignal<float>(1);
    std::vector<float> outL(block), outR(block);
    LinkedCoreState core;
    resetLinkedCore(core);
    // Declared outside the walk so that it outlives the blocks. Each request has the same
    // parameters and rate, so changing parameters are not measured here.
    BlockCoefficientCache cache;
    walkBenchSignal(state, block, [&](std::size_t at) {
        const BlockCoefficients& c = cache.get({}, kRate);
        processLinkedBlock32(core, c,
                             {inL.data() + at, inR.data() + at, outL.data(), outR.data(), block});
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    });
}

// Digital silence on both channels: every sample takes the guard, so a block of one run must make
// its generator words before its envelope, the slowest case of the short blocks.
void BM_LinkedBlock32Silence(benchmark::State& state) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    // One block is enough, because the input never changes; the same buffer serves as left and
    // right.
    const std::vector<float> silence(block, 0.0f);
    std::vector<float> outL(block), outR(block);
    LinkedCoreState core;
    resetLinkedCore(core);
    BlockCoefficientCache cache;
    // There is no position to advance, so this loop runs on the benchmark state directly instead
    // of through walkBenchSignal, and has to report its own per-frame figure afterwards.
    for (auto _ : state) {
        processLinkedBlock32(core, cache.get({}, kRate),
                             {silence.data(), silence.data(), outL.data(), outR.data(), block});
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    }
    // Counts stereo frames, not samples: a block of 512 passes 512, although 1024 samples are
    // written.
    reportPerFrame(state, static_cast<double>(block));
}
BENCHMARK(BM_LinkedBlock32Silence)->Arg(32)->Arg(512);

// Each instruction-set variant on its own (the baseline one is what the 32-bit DLL runs).
void BM_LinkedBlock32Variant(benchmark::State& state, blockwidths::BlockForms forms) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::vector<float>& inL = benchSignal<float>(0);
    const std::vector<float>& inR = benchSignal<float>(1);
    std::vector<float> outL(block), outR(block);
    LinkedCoreState core;
    resetLinkedCore(core);
    // Computed once before the walk, unlike in BM_LinkedBlock, so the variants are compared on the
    // block form alone. At small blocks the two benchmarks' figures therefore differ by the
    // coefficient work too.
    const BlockCoefficients c = computeBlockCoefficients({}, kRate);
    // Shows the name carried by the forms that were passed in, beside the narrow, wide or widest
    // of the benchmark's own name.
    state.SetLabel(forms.name);
    walkBenchSignal(state, block, [&](std::size_t at) {
        forms.linked32(core, c,
                       {inL.data() + at, inR.data() + at, outL.data(), outR.data(), block});
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    });
}
// The second argument becomes part of the name, giving BM_LinkedBlock32Variant/narrow/32 and /512.
// The blockForms call is evaluated when the benchmark runs, not at registration.
BENCHMARK_CAPTURE(BM_LinkedBlock32Variant, narrow,
                  blockwidths::blockForms(blockwidths::BlockIsa::sse2))
    ->Arg(32)
    ->Arg(512);
BENCHMARK_CAPTURE(BM_LinkedBlock32Variant, wide,
                  blockwidths::blockForms(blockwidths::BlockIsa::avx2))
    ->Arg(32)
    ->Arg(512);
BENCHMARK_CAPTURE(BM_LinkedBlock32Variant, widest,
                  blockwidths::blockForms(blockwidths::BlockIsa::avx512))
    ->Arg(32)
    ->Arg(512);

void BM_LinkedBlock64Variant(benchmark::State& state, blockwidths::BlockForms forms) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::vector<double>& inL = benchSignal<double>(0);
    const std::vector<double>& inR = benchSignal<double>(1);
    std::vector<double> outL(block), outR(block);
    // The same state type as in the 32-bit benchmark; only the audio buffers change to double.
    LinkedCoreState core;
    resetLinkedCore(core);
    const BlockCoefficients c = computeBlockCoefficients({}, kRate);
    state.SetLabel(forms.name);
    walkBenchSignal(state, block, [&](std::size_t at) {
        forms.linked64(core, c,
                       {inL.data() + at, inR.data() + at, outL.data(), outR.data(), block});
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    });
}
BENCHMARK_CAPTURE(BM_LinkedBlock64Variant, narrow,
                  blockwidths::blockForms(blockwidths::BlockIsa::sse2))
    ->Arg(32)
    ->Arg(512);
BENCHMARK_CAPTURE(BM_LinkedBlock64Variant, wide,
                  blockwidths::blockForms(blockwidths::BlockIsa::avx2))
    ->Arg(32)
    ->Arg(512);
BENCHMARK_CAPTURE(BM_LinkedBlock64Variant, widest,
                  blockwidths::blockForms(blockwidths::BlockIsa::avx512))
    ->Arg(32)
    ->Arg(512);

void BM_ChannelBlockVariant(benchmark::State& state, blockwidths::BlockForms forms) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::vector<float>& in = benchSignal<float>(0);
    std::vector<float> out(block);
    ChannelCoreState core;
    resetChannelCore(core);
    const BlockCoefficients c = computeBlockCoefficients({}, kRate);
    state.SetLabel(forms.name);
    walkBenchSignal(state, block, [&](std::size_t at) {
        // Stride 1, one channel: a frame here is one sample, so double this time before setting it
        // against BM_ChannelPairBlockVariant.
        forms.channel(core, c, {in.data() + at, out.data(), block, 1});
        benchmark::DoNotOptimize(out.data());
    });
}
BENCHMARK_CAPTURE(BM_ChannelBlockVariant, narrow,
                  blockwidths::blockForms(blockwidths::BlockIsa::sse2))
    ->Arg(32)
    ->Arg(512);
BENCHMARK_CAPTURE(BM_ChannelBlockVariant, wide,
                  blockwidths::blockForms(blockwidths::BlockIsa::avx2))
    ->Arg(32)
    ->Arg(512);
BENCHMARK_CAPTURE(BM_ChannelBlockVariant, widest,
                  blockwidths::blockForms(blockwidths::BlockIsa::avx512))
    ->Arg(32)
    ->Arg(512);

// Two channels through the pair form, as the Audio Unit runs them; per frame of both channels.
void BM_ChannelPairBlockVariant(benchmark::State& state, blockwidths::BlockForms forms) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::vector<float>& l = benchSignal<float>(0);
    const std::vector<float>& r = benchSignal<float>(1);
    std::vector<float> outL(block), outR(block);
    ChannelCoreState cores[2];
    resetChannelCore(cores[0]);
    resetChannelCore(cores[1]);
    const BlockCoefficients c = computeBlockCoefficients({}, kRate);
    state.SetLabel(forms.name);
    walkBenchSignal(state, block, [&](std::size_t at) {
        // One call advances both states with shared coefficients. Each channel has its own
        // contiguous buffers at stride 1, unlike the interleaved stride 2 of
        // BM_ChannelBlockStereo.
        forms.channelPair(cores[0], cores[1], c, {l.data() + at, outL.data(), block, 1},
                          {r.data() + at, outR.data(), block, 1});
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    });
}
BENCHMARK_CAPTURE(BM_ChannelPairBlockVariant, narrow,
                  blockwidths::blockForms(blockwidths::BlockIsa::sse2))
    ->Arg(32)
    ->Arg(512);
BENCHMARK_CAPTURE(BM_ChannelPairBlockVariant, wide,
                  blockwidths::blockForms(blockwidths::BlockIsa::avx2))
    ->Arg(32)
    ->Arg(512);
BENCHMARK_CAPTURE(BM_ChannelPairBlockVariant, widest,
                  blockwidths::blockForms(blockwidths::BlockIsa::avx512))
    ->Arg(32)
    ->Arg(512);

// Begins with an arrow because it continues a registration expression: it must follow
// BENCHMARK(...) or Name(...) directly, with the semicolon after it. Each use registers four runs.
#define TOVRANE_BLOCK_SIZES ->Arg(16)->Arg(32)->Arg(512)->Arg(4096)
BENCHMARK_TEMPLATE(BM_LinkedBlock, float)->Name("BM_LinkedBlock32") TOVRANE_BLOCK_SIZES;
BENCHMARK_TEMPLATE(BM_LinkedBlock, double)->Name("BM_LinkedBlock64") TOVRANE_BLOCK_SIZES;
BENCHMARK(BM_LinkedBlock32Cached) TOVRANE_BLOCK_SIZES;
BENCHMARK(BM_ChannelBlock) TOVRANE_BLOCK_SIZES;
BENCHMARK(BM_ChannelBlockStereo) TOVRANE_BLOCK_SIZES;

} // namespace
