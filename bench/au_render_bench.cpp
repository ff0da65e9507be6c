// The Audio Unit through its entry (stereo, 512 and 32 frames, in place) against the same kernels'
// work driven directly: the difference is what the render call itself costs. One-frame renders
// show the fixed cost of a call on either path.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DenormalFlushing.h"
#include "au_plugin.h"
#include "bench_counters.h"
#include "blocks.h"
#include "blocks_coefficient_cache.h"
#include "test_signals.h"

namespace {

constexpr std::uint32_t kChannels = 2;
constexpr double kRate = 48000.0;

void reportPerSample(benchmark::State& state, std::uint32_t frames) {
    reportPerFrame(state, frames);
    const double samples = double(frames) * kChannels * double(state.iterations());
    state.counters["ns_per_sample_channel"] = benchmark::Counter(
        samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_call"] =
        benchmark::Counter(double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct StereoBlock {
    std::uint32_t frames;
    std::vector<float> source[kChannels];
    std::vector<float> work[kChannels];
    float* pointers[kChannels];
    explicit StereoBlock(std::uint32_t n) : frames(n) {
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            source[c] = tovrane::signals::makeMixedSignal(frames, 7 + c);
            work[c] = source[c];
            pointers[c] = work[c].data();
        }
    }
    // Fresh input each call, so that every call processes the same kind of signal.
    void refill() {
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            std::memcpy(work[c].data(), source[c].data(), frames * sizeof(float));
        }
    }
};

void BM_AuRenderCall(benchmark::State& state) {
    tovrane::hosting::AuPlugin au(TOVRANE_MONO_PATH);
    if (au.setStreamFormat(kRate, kChannels) != noErr || au.initialize() != noErr) {
        state.SkipWithError("cannot initialise the unit");
        return;
    }
    StereoBlock block(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        block.refill();
        au.render(block.pointers, block.pointers, block.frames);
        benchmark::DoNotOptimize(block.work[0].data());
    }
    reportPerSample(state, block.frames);
}
BENCHMARK(BM_AuRenderCall)->Arg(512)->Arg(32)->Arg(31)->Arg(1);

// What the two kernels do in one render, under the render's denormal mode: each reads the three
// parameters, asks its coefficient cache, then runs the channel block.
void BM_AuKernelsDirect(benchmark::State& state) {
    tovrane::ChannelCoreState channels[kChannels];
    tovrane::BlockCoefficientCache caches[kChannels];
    for (auto& s : channels) {
        tovrane::resetChannelCore(s);
    }
    std::atomic<float> parameters[3] = {{0.5f}, {0.5f}, {0.5f}};
    StereoBlock block(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        block.refill();
        DenormalFlushing flushing;
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            tovrane::CompressorParams params;
            params.comp = parameters[0].load(std::memory_order_relaxed);
            params.speed = parameters[1].load(std::memory_order_relaxed);
            params.dryWet = parameters[2].load(std::memory_order_relaxed);
            tovrane::processChannelBlock(channels[c], caches[c].get(params, kRate),
                                         block.pointers[c], block.pointers[c], block.frames, 1);
        }
        benchmark::DoNotOptimize(block.work[0].data());
    }
    reportPerSample(state, block.frames);
}
BENCHMARK(BM_AuKernelsDirect)->Arg(512)->Arg(32)->Arg(17)->Arg(1);

// The same two channels in one pass of the pair form.
void BM_AuKernelPairDirect(benchmark::State& state) {
    tovrane::ChannelCoreState channels[kChannels];
    tovrane::BlockCoefficientCache cache;
    for (auto& s : channels) {
        tovrane::resetChannelCore(s);
    }
    std::atomic<float> parameters[3] = {{0.5f}, {0.5f}, {0.5f}};
    StereoBlock block(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        block.refill();
        DenormalFlushing flushing;
        tovrane::CompressorParams params;
        params.comp = parameters[0].load(std::memory_order_relaxed);
        params.speed = parameters[1].load(std::memory_order_relaxed);
        params.dryWet = parameters[2].load(std::memory_order_relaxed);
        tovrane::processChannelPairBlock(channels[0], channels[1], cache.get(params, kRate),
                                         block.pointers[0], block.pointers[0], block.pointers[1],
                                         block.pointers[1], block.frames, 1);
        benchmark::DoNotOptimize(block.work[0].data());
    }
    reportPerSample(state, block.frames);
}
BENCHMARK(BM_AuKernelPairDirect)->Arg(512)->Arg(32)->Arg(17)->Arg(1);

} // namespace
