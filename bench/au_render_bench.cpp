// The Audio Unit through its entry (stereo, 512 frames, in place) against the same kernels' work
// driven directly: the difference is what the render call itself costs.

#include <cstdlib>
#include <cstring>
#include <vector>

#include "DenormalFlushing.h"
#include "au_plugin.h"
#include "bench_counters.h"
#include "blocks.h"
#include "test_signals.h"

namespace {

constexpr std::uint32_t kFrames = 512;
constexpr std::uint32_t kChannels = 2;
constexpr double kRate = 48000.0;

void reportPerSample(benchmark::State& state) {
    reportPerFrame(state, kFrames);
    const double samples = double(kFrames) * kChannels * double(state.iterations());
    state.counters["ns_per_sample_channel"] = benchmark::Counter(
        samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_call"] =
        benchmark::Counter(double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct StereoBlock {
    std::vector<float> source[kChannels];
    std::vector<float> work[kChannels];
    float* pointers[kChannels];
    StereoBlock() {
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            source[c] = tovrane::signals::makeMixedSignal(kFrames, 7 + c);
            work[c] = source[c];
            pointers[c] = work[c].data();
        }
    }
    // Fresh input each call, so that every call processes the same kind of signal.
    void refill() {
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            std::memcpy(work[c].data(), source[c].data(), kFrames * sizeof(float));
        }
    }
};

void BM_AuRenderCall(benchmark::State& state) {
    tovrane::hosting::AuPlugin au(TOVRANE_MONO_PATH);
    if (au.setStreamFormat(kRate, kChannels) != noErr || au.initialize() != noErr) {
        state.SkipWithError("cannot initialise the unit");
        return;
    }
    StereoBlock block;
    for (auto _ : state) {
        block.refill();
        au.render(block.pointers, block.pointers, kFrames);
        benchmark::DoNotOptimize(block.work[0].data());
    }
    reportPerSample(state);
}
BENCHMARK(BM_AuRenderCall);

// What the two kernels do in one render: coefficients once each, then the channel block, under
// the render's denormal mode.
void BM_AuKernelsDirect(benchmark::State& state) {
    tovrane::ChannelCoreState channels[kChannels];
    for (auto& s : channels) {
        tovrane::resetChannelCore(s);
    }
    const tovrane::CompressorParams params;
    StereoBlock block;
    for (auto _ : state) {
        block.refill();
        DenormalFlushing flushing;
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            const auto coefficients = tovrane::computeBlockCoefficients(params, kRate);
            tovrane::processChannelBlock(channels[c], coefficients, block.pointers[c],
                                         block.pointers[c], kFrames, 1);
        }
        benchmark::DoNotOptimize(block.work[0].data());
    }
    reportPerSample(state);
}
BENCHMARK(BM_AuKernelsDirect);

} // namespace
