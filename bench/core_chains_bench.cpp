// The three per-sample chains driven over blocks, as a plug-in drives them: coefficients once per
// block, then every frame of the block through the chain.

#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_counters.h"
#include "bench_signal.h"
#include "chains.h"

using namespace tovrane;

namespace {

// Times the chains one call per frame, as the reference for the block forms. Each body computes
// coefficients, loops over the block from the given offset and writes to a one-block output, while
// the core state carries on across blocks.
constexpr double kRate = 48000.0;

void BM_ChannelSample(benchmark::State& state) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::vector<float>& in = benchSignal<float>(0);
    std::vector<float> out(block);
    ChannelCoreState core;
    resetChannelCore(core);
    walkBenchSignal(state, block, [&](std::size_t at) {
        const BlockCoefficients c = computeBlockCoefficients({}, kRate);
        const float* src = in.data() + at;
        for (std::size_t i = 0; i < block; ++i) {
            // Each call advances core, so the frames must be processed in order.
            out[i] = processChannelSample(core, c, src[i]);
        }
        benchmark::DoNotOptimize(out.data());
    });
}

template <typename Sample> void BM_LinkedFrame(benchmark::State& state) {
    const std::size_t block = static_cast<std::size_t>(state.range(0));
    const std::vector<Sample>& inL = benchSignal<Sample>(0);
    const std::vector<Sample>& inR = benchSignal<Sample>(1);
    std::vector<Sample> outL(block), outR(block);
    LinkedCoreState core;
    resetLinkedCore(core);
    walkBenchSignal(state, block, [&](std::size_t at) {
        const BlockCoefficients c = computeBlockCoefficients({}, kRate);
        for (std::size_t i = 0; i < block; ++i) {
            // Declared ahead of the branches because both assign it; only the branch matching the
            // sample size is compiled.
            StereoFrame<Sample> f;
            if constexpr (sizeof(Sample) == 4) {
                // Input is indexed from the walk's offset, output from zero: with at = 512 and i =
                // 3, frame 515 is written to slot 3.
                f = processLinkedFrame32(core, c, inL[at + i], inR[at + i]);
            } else {
                f = processLinkedFrame64(core, c, inL[at + i], inR[at + i]);
            }
            outL[i] = f.left;
            outR[i] = f.right;
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    });
}

// Keep these sizes equal to TOVRANE_BLOCK_SIZES in the block benchmarks, or results lose their
// counterpart there.
BENCHMARK(BM_ChannelSample)->Arg(16)->Arg(32)->Arg(512)->Arg(4096);
BENCHMARK_TEMPLATE(BM_LinkedFrame, float)
    ->Name("BM_LinkedFrame32")
    ->Arg(16)
    ->Arg(32)
    ->Arg(512)
    ->Arg(4096);
BENCHMARK_TEMPLATE(BM_LinkedFrame, double)
    ->Name("BM_LinkedFrame64")
    ->Arg(16)
    ->Arg(32)
    ->Arg(512)
    ->Arg(4096);

} // namespace
