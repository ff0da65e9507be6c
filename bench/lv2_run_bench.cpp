// The LV2 plug-ins reached as a host reaches them: the bundle read through lilv, an instance
// activated, its ports connected to the next block of the shared test signal before every run.
// Stereo: compare with BM_VstProcess32 (ns per stereo frame). Mono, one instance per channel of
// the stereo signal: compare with tovrane_au_bench's BM_AuKernelsDirect (ns per sample and
// channel).

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_signal.h"
#include "lv2_plugin.h"
#include "plugin_uris.h"

namespace {

using tovrane::hosting::Lv2Instance;
using tovrane::hosting::Lv2Plugin;

constexpr double kRate = 48000.0;

// An activated instance with every control at its default and the latency port connected.
struct RunningInstance {
    RunningInstance(const Lv2Plugin& plugin) : instance(plugin, kRate) {
        for (const auto& port : plugin.ports()) {
            if (port.control) {
                controls[port.index] = port.defaultValue;
                instance.connect(port.index, &controls[port.index]);
            }
        }
        instance.activate();
    }
    Lv2Instance instance;
    float controls[8] = {};
};

void BM_Lv2StereoRun(benchmark::State& state) {
    const Lv2Plugin plugin(TOVRANE_LV2_BUNDLE, tovrane::lv2::kStereoUri);
    RunningInstance running(plugin);
    const auto block = static_cast<std::uint32_t>(state.range(0));
    std::vector<float> outL(block), outR(block);
    const std::uint32_t inL = plugin.portIndex("in_l"), inR = plugin.portIndex("in_r");
    running.instance.connect(plugin.portIndex("out_l"), static_cast<void*>(outL.data()));
    running.instance.connect(plugin.portIndex("out_r"), static_cast<void*>(outR.data()));
    walkBenchSignal(state, block, [&](std::size_t at) {
        running.instance.connect(inL, benchSignal<float>(0).data() + at);
        running.instance.connect(inR, benchSignal<float>(1).data() + at);
        running.instance.run(block);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    });
}
BENCHMARK(BM_Lv2StereoRun)->Arg(512)->Arg(32);

void BM_Lv2MonoRuns(benchmark::State& state) {
    const Lv2Plugin plugin(TOVRANE_LV2_BUNDLE, tovrane::lv2::kMonoUri);
    std::unique_ptr<RunningInstance> channels[2] = {std::make_unique<RunningInstance>(plugin),
                                                    std::make_unique<RunningInstance>(plugin)};
    const auto block = static_cast<std::uint32_t>(state.range(0));
    std::vector<float> out[2] = {std::vector<float>(block), std::vector<float>(block)};
    const std::uint32_t in = plugin.portIndex("in");
    for (int c = 0; c < 2; ++c) {
        channels[c]->instance.connect(plugin.portIndex("out"), static_cast<void*>(out[c].data()));
    }
    walkBenchSignal(state, block, [&](std::size_t at) {
        for (int c = 0; c < 2; ++c) {
            channels[c]->instance.connect(in, benchSignal<float>(c).data() + at);
            channels[c]->instance.run(block);
        }
        benchmark::DoNotOptimize(out[0].data());
        benchmark::DoNotOptimize(out[1].data());
    });
    const double samples = double(block) * 2.0 * double(state.iterations());
    state.counters["ns_per_sample_channel"] = benchmark::Counter(
        samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Lv2MonoRuns)->Arg(512)->Arg(32);

} // namespace
