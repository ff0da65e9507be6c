// The plug-in's process callbacks, reached as a host reaches them: the built Tovrane32 loaded
// through its entry, stereo, 512- and 32-frame blocks. Compare with BM_LinkedFrame32/64 at 512, the
// core's chains driven directly.

#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_counters.h"
#include "bench_signal.h"
#include "vst_entry_call.h"
#include "vst_plugin.h"

namespace {

template <typename Sample> void BM_VstProcess(benchmark::State& state) {
    const std::int32_t block = static_cast<std::int32_t>(state.range(0));
    // Copies: the process entries take non-const pointers.
    std::vector<Sample> inL = benchSignal<Sample>(0), inR = benchSignal<Sample>(1);
    std::vector<Sample> outL(block), outR(block);
    tovrane::hosting::VstPlugin plugin(TOVRANE32_PATH);
    plugin.setSampleRate(48000.0f);
    plugin.resume();
    AEffect* effect = &plugin.effect();
    walkBenchSignal(state, block, [&](std::size_t at) {
        Sample* inputs[2] = {inL.data() + at, inR.data() + at};
        Sample* outputs[2] = {outL.data(), outR.data()};
        processThroughEntry(effect, inputs, outputs, block);
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
    });
}

BENCHMARK_TEMPLATE(BM_VstProcess, float)->Name("BM_VstProcess32")->Arg(512)->Arg(32)->Arg(31);
BENCHMARK_TEMPLATE(BM_VstProcess, double)->Name("BM_VstProcess64")->Arg(512)->Arg(32)->Arg(31);

} // namespace
