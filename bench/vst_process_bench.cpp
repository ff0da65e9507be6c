// The plug-in's process callbacks, reached as a host reaches them: the built Tovrane32 loaded
// through its entry, stereo, 512-frame blocks. Compare with BM_LinkedFrame32/64 at 512, the
// core's chains driven directly.

#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_counters.h"
#include "test_signals.h"
#include "vst_plugin.h"

namespace {

constexpr std::size_t kSignalFrames = 1 << 18;
constexpr std::int32_t kBlock = 512;

template <typename Sample> void BM_VstProcess(benchmark::State& state) {
    const std::vector<float> l = tovrane::signals::makeMixedSignal(kSignalFrames, 1);
    const std::vector<float> r = tovrane::signals::makeMixedSignal(kSignalFrames, 2);
    std::vector<Sample> inL(l.begin(), l.end()), inR(r.begin(), r.end());
    std::vector<Sample> outL(kBlock), outR(kBlock);
    tovrane::hosting::VstPlugin plugin(TOVRANE32_PATH);
    plugin.setSampleRate(48000.0f);
    plugin.resume();
    AEffect* effect = &plugin.effect();
    std::size_t at = 0;
    for (auto _ : state) {
        Sample* inputs[2] = {inL.data() + at, inR.data() + at};
        Sample* outputs[2] = {outL.data(), outR.data()};
        if constexpr (sizeof(Sample) == 4) {
            effect->processReplacing(effect, inputs, outputs, kBlock);
        } else {
            effect->processDoubleReplacing(effect, inputs, outputs, kBlock);
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        at = (at + kBlock) % (kSignalFrames - kBlock);
    }
    reportPerFrame(state, static_cast<double>(kBlock));
}

BENCHMARK_TEMPLATE(BM_VstProcess, float)->Name("BM_VstProcess32/512");
BENCHMARK_TEMPLATE(BM_VstProcess, double)->Name("BM_VstProcess64/512");

} // namespace
