// A fixed-work driver for instruction counts under callgrind: the same signal through the VST 2.4
// plug-in's process entry or the VST3 module's process call, a fixed number of blocks, so that
// the two entries' counts compare exactly.
//   valgrind --tool=callgrind --toggle-collect='*measured*'
//            tovrane_entry_instructions vst2|vst3|vst3-meter 32|64 FRAMES BLOCKS
// vst3-meter passes an output parameter-change list, so the meter's point is reported, as to a
// host that takes it. bench/callgrind_entries.sh runs them and prints instructions per frame.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "test_signals.h"
#include "vst3_bench_changes.h"
#include "vst3_plugin.h"
#include "vst_entry_call.h"
#include "vst_plugin.h"

namespace {

using namespace vst3;
using tovrane::bench::NoChanges;
using tovrane::bench::OutputChanges;

// Only these are counted (callgrind --toggle-collect='*measured*').
template <typename Sample>
__attribute__((noinline)) void measuredVst2(AEffect* effect, Sample** in, Sample** out,
                                            VstInt32 frames) {
    processThroughEntry(effect, in, out, frames);
}
__attribute__((noinline)) void measuredVst3(IAudioProcessor* processor, ProcessData& data) {
    processor->process(data);
}

template <typename Sample>
double run(bool vst3, bool meter, std::size_t frames, std::size_t blocks) {
    const std::size_t total = frames * blocks;
    const std::vector<float> l32 = tovrane::signals::makeMixedSignal(total, 1);
    const std::vector<float> r32 = tovrane::signals::makeMixedSignal(total, 2);
    std::vector<Sample> l(l32.begin(), l32.end()), r(r32.begin(), r32.end());
    std::vector<Sample> outL(frames), outR(frames);
    Sample* outputs[2] = {outL.data(), outR.data()};
    double check = 0.0;
    std::srand(1);
    if (!vst3) {
        tovrane::hosting::VstPlugin plugin(TOVRANE32_PATH);
        plugin.setSampleRate(48000.0f);
        plugin.resume();
        for (std::size_t b = 0; b < blocks; ++b) {
            Sample* inputs[2] = {l.data() + b * frames, r.data() + b * frames};
            measuredVst2(&plugin.effect(), inputs, outputs, static_cast<VstInt32>(frames));
            check += outL[0];
        }
        return check;
    }
    const int32 size = tovrane::hosting::vst3SampleSize<Sample>();
    tovrane::hosting::Vst3Plugin plugin(TOVRANE_VST3_PATH);
    plugin.setup(size, 48000.0, static_cast<int32>(frames));
    plugin.start();
    IAudioProcessor* processor = &plugin.processor();
    NoChanges changes;
    OutputChanges reported;
    Sample* inputs[2];
    AudioBusBuffers inBus{}, outBus{};
    ProcessData data{};
    tovrane::hosting::setStereoProcessData(data, inBus, outBus, inputs, outputs,
                                           static_cast<int32>(frames));
    data.inputParameterChanges = &changes;
    data.outputParameterChanges = meter ? &reported : nullptr;
    for (std::size_t b = 0; b < blocks; ++b) {
        inputs[0] = l.data() + b * frames;
        inputs[1] = r.data() + b * frames;
        measuredVst3(processor, data);
        check += outL[0];
    }
    return check;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s vst2|vst3|vst3-meter 32|64 FRAMES BLOCKS\n", argv[0]);
        return 2;
    }
    const bool meter = std::strcmp(argv[1], "vst3-meter") == 0;
    const bool vst3 = meter || std::strcmp(argv[1], "vst3") == 0;
    const bool wide = std::strcmp(argv[2], "64") == 0;
    const std::size_t frames = std::strtoul(argv[3], nullptr, 10);
    const std::size_t blocks = std::strtoul(argv[4], nullptr, 10);
    const double check =
        wide ? run<double>(vst3, meter, frames, blocks) : run<float>(vst3, meter, frames, blocks);
    std::printf("%s %s-bit %zu x %zu frames (check %g)\n", argv[1], argv[2], blocks, frames, check);
    return 0;
}
