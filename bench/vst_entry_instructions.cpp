// A fixed-work driver for instruction counts of the VST entry under callgrind: the built
// Tovrane32 (or the binary named) loaded as a host loads it, the same blocks of the test signal
// through its process entry, so that counts repeat exactly from run to run.
//   valgrind --tool=callgrind --toggle-collect='*measured*'
//            tovrane_vst_entry_instructions 32|64 FRAMES BLOCKS [PLUGIN]
// Instructions per call = the collected count / BLOCKS; bench/callgrind_vst_entry.sh divides.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_signals.h"
#include "vst_entry_call.h"
#include "vst_plugin.h"

namespace {

// Only these are counted (callgrind --toggle-collect='*measured*').
template <typename Sample>
__attribute__((noinline)) void measuredEntry(AEffect* effect, Sample** inputs, Sample** outputs,
                                             VstInt32 frames) {
    processThroughEntry(effect, inputs, outputs, frames);
}

template <typename Sample>
double run(const std::string& path, std::size_t frames, std::size_t blocks) {
    const std::vector<float> l = tovrane::signals::makeMixedSignal(frames * blocks, 1);
    const std::vector<float> r = tovrane::signals::makeMixedSignal(frames * blocks, 2);
    std::vector<Sample> inL(l.begin(), l.end()), inR(r.begin(), r.end());
    std::vector<Sample> outL(frames), outR(frames);
    std::srand(1);
    tovrane::hosting::VstPlugin plugin(path);
    plugin.setSampleRate(48000.0f);
    plugin.resume();
    double check = 0.0;
    for (std::size_t b = 0; b < blocks; ++b) {
        Sample* inputs[2] = {&inL[b * frames], &inR[b * frames]};
        Sample* outputs[2] = {outL.data(), outR.data()};
        measuredEntry(&plugin.effect(), inputs, outputs, static_cast<VstInt32>(frames));
        check += static_cast<double>(outL[0]) + static_cast<double>(outR[frames - 1]);
    }
    return check;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s 32|64 FRAMES BLOCKS [PLUGIN]\n", argv[0]);
        return 2;
    }
    const std::string bits = argv[1];
    const std::size_t frames = std::strtoul(argv[2], nullptr, 10);
    const std::size_t blocks = std::strtoul(argv[3], nullptr, 10);
    const std::string path = argc == 5 ? argv[4] : TOVRANE32_PATH;
    if ((bits != "32" && bits != "64") || frames == 0 || blocks == 0) {
        std::fprintf(stderr, "usage: %s 32|64 FRAMES BLOCKS [PLUGIN]\n", argv[0]);
        return 2;
    }
    const double check =
        bits == "32" ? run<float>(path, frames, blocks) : run<double>(path, frames, blocks);
    std::printf("%s-bit %zu x %zu frames, checksum %.17g\n", bits.c_str(), blocks, frames, check);
    return 0;
}
