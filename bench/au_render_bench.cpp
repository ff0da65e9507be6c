// The Audio Unit through its entry (stereo, 512 and 32 frames, the host's output buffers) against
// the same core work driven directly: the difference is what the render call itself costs.
// One-frame renders show the fixed cost of a call on either path. Like the VST benchmark, every
// call takes the next block of the shared test signal.

#include <atomic>
#include <cstdlib>
#include <vector>

#include "au_plugin.h"
#include "bench_signal.h"
#include "blocks.h"
#include "blocks_coefficient_cache.h"
#include "denormal_mode.h"

namespace {

constexpr std::uint32_t kChannels = 2;
constexpr double kRate = 48000.0;

// Beside walkBenchSignal's figures per frame: per sample of one channel, and per call.
void reportPerSample(benchmark::State& state, std::uint32_t frames) {
    const double samples = double(frames) * kChannels * double(state.iterations());
    state.counters["ns_per_sample_channel"] = benchmark::Counter(
        samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_call"] =
        benchmark::Counter(double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The three parameters as the unit keeps them, read whole once per render.
struct SharedParameters {
    std::atomic<float> values[tovrane::kParamCount];
    SharedParameters() {
        for (int k = 0; k < tovrane::kParamCount; ++k) {
            values[k].store(tovrane::kParameters[k].defaultValue);
        }
    }
    tovrane::CompressorParams read() const {
        return tovrane::paramsFrom(
            [this](int k) { return values[k].load(std::memory_order_relaxed); });
    }
};

// The unit's channel states, freshly reset.
struct FreshChannels {
    tovrane::ChannelCoreState states[kChannels];
    FreshChannels() {
        for (auto& s : states) {
            tovrane::resetChannelCore(s);
        }
    }
};

// The host's output buffers of one call, and where the call's input starts in the signal.
struct StereoBlock {
    std::uint32_t frames;
    std::vector<float> output[kChannels];
    float* outputs[kChannels];
    explicit StereoBlock(std::uint32_t n) : frames(n) {
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            output[c].resize(n);
            outputs[c] = output[c].data();
        }
    }
    static const float* input(std::uint32_t channel, std::size_t at) {
        return benchSignal<float>(static_cast<int>(channel)).data() + at;
    }
};

void BM_AuRenderCall(benchmark::State& state) {
    tovrane::hosting::AuPlugin au(TOVRANE_MONO_PATH);
    if (au.setStreamFormat(kRate, kChannels) != noErr || au.initialize() != noErr) {
        state.SkipWithError("cannot initialise the unit");
        return;
    }
    StereoBlock block(static_cast<std::uint32_t>(state.range(0)));
    walkBenchSignal(state, block.frames, [&](std::size_t at) {
        const float* inputs[kChannels] = {StereoBlock::input(0, at), StereoBlock::input(1, at)};
        au.render(inputs, block.outputs, block.frames);
        benchmark::DoNotOptimize(block.outputs[0]);
    });
    reportPerSample(state, block.frames);
}
BENCHMARK(BM_AuRenderCall)->Arg(512)->Arg(32)->Arg(31)->Arg(1);

// The unit's work in one render, each channel through the channel form on its own, under the
// render's denormal mode: the parameters read once, the coefficient cache asked once.
void BM_AuKernelsDirect(benchmark::State& state) {
    FreshChannels channels;
    tovrane::BlockCoefficientCache cache;
    SharedParameters parameters;
    StereoBlock block(static_cast<std::uint32_t>(state.range(0)));
    walkBenchSignal(state, block.frames, [&](std::size_t at) {
        const tovrane::ScopedDenormalMode flushing;
        const tovrane::BlockCoefficients& c = cache.get(parameters.read(), kRate);
        for (std::uint32_t k = 0; k < kChannels; ++k) {
            tovrane::processChannelBlock(
                channels.states[k], c,
                {StereoBlock::input(k, at), block.outputs[k], block.frames, 1});
        }
        benchmark::DoNotOptimize(block.outputs[0]);
    });
    reportPerSample(state, block.frames);
}
BENCHMARK(BM_AuKernelsDirect)->Arg(512)->Arg(32)->Arg(17)->Arg(1);

// The same two channels in one pass of the pair form, as the unit runs them.
void BM_AuKernelPairDirect(benchmark::State& state) {
    FreshChannels channels;
    tovrane::BlockCoefficientCache cache;
    SharedParameters parameters;
    StereoBlock block(static_cast<std::uint32_t>(state.range(0)));
    walkBenchSignal(state, block.frames, [&](std::size_t at) {
        const tovrane::ScopedDenormalMode flushing;
        tovrane::processChannelPairBlock(
            channels.states[0], channels.states[1], cache.get(parameters.read(), kRate),
            {StereoBlock::input(0, at), block.outputs[0], block.frames, 1},
            {StereoBlock::input(1, at), block.outputs[1], block.frames, 1});
        benchmark::DoNotOptimize(block.outputs[0]);
    });
    reportPerSample(state, block.frames);
}
BENCHMARK(BM_AuKernelPairDirect)->Arg(512)->Arg(32)->Arg(17)->Arg(1);

} // namespace
