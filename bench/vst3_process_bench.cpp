// The VST3 processor's process call, reached as a host reaches it: the bundle's module loaded
// and the effect set up by hosting/vst3_plugin, stereo, 512- and 32-frame blocks, with an empty
// parameter-change list as hosts pass one, and (Meter) with an output list that takes the meter's
// point. Compare with BM_VstProcess32/64, the VST 2.4 entry at the same sizes.

#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_signal.h"
#include "vst3_bench_changes.h"
#include "vst3_plugin.h"

namespace {

using namespace vst3;
using tovrane::bench::NoChanges;
using tovrane::bench::OutputChanges;

// The module stays loaded for the program's life.
const std::shared_ptr<tovrane::hosting::Vst3Module>& module() {
    static const auto loaded = std::make_shared<tovrane::hosting::Vst3Module>(TOVRANE_VST3_PATH);
    return loaded;
}

// With meter: the host takes the meter's point through an output parameter-change list.
template <typename Sample, bool meter> void BM_Vst3Process(benchmark::State& state) {
    const int32 block = static_cast<int32>(state.range(0));
    std::vector<Sample> inL = benchSignal<Sample>(0), inR = benchSignal<Sample>(1);
    std::vector<Sample> outL(block), outR(block);
    const int32 size = tovrane::hosting::vst3SampleSize<Sample>();
    tovrane::hosting::Vst3Plugin plugin(module());
    plugin.setup(size, 48000.0, block);
    plugin.start();
    IAudioProcessor* processor = &plugin.processor();

    NoChanges changes;
    OutputChanges reported;
    AudioBusBuffers inBus{}, outBus{};
    Sample* inputs[2];
    Sample* outputs[2] = {outL.data(), outR.data()};
    ProcessData data{};
    tovrane::hosting::setStereoProcessData(data, inBus, outBus, inputs, outputs, block);
    data.inputParameterChanges = &changes;
    data.outputParameterChanges = meter ? &reported : nullptr;
    walkBenchSignal(state, block, [&](std::size_t at) {
        inputs[0] = inL.data() + at;
        inputs[1] = inR.data() + at;
        processor->process(data);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    });
}

BENCHMARK_TEMPLATE(BM_Vst3Process, float, false)
    ->Name("BM_Vst3Process32")
    ->Arg(512)
    ->Arg(32)
    ->Arg(31);
BENCHMARK_TEMPLATE(BM_Vst3Process, double, false)
    ->Name("BM_Vst3Process64")
    ->Arg(512)
    ->Arg(32)
    ->Arg(31);
BENCHMARK_TEMPLATE(BM_Vst3Process, float, true)->Name("BM_Vst3ProcessMeter32")->Arg(512)->Arg(32);
BENCHMARK_TEMPLATE(BM_Vst3Process, double, true)->Name("BM_Vst3ProcessMeter64")->Arg(512)->Arg(32);

} // namespace
