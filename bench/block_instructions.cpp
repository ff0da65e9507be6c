// A fixed-work driver for instruction counts under callgrind: runs one block form over the same
// signal a fixed number of times, so that counts repeat exactly from run to run.
//   valgrind --tool=callgrind --toggle-collect='tovrane::processLinkedBlock32*'
//            tovrane_block_instructions linked32 512 200
// Instructions per frame = the collected count / (blocks x frames).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blocks.h"
#include "test_signals.h"

using namespace tovrane;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s linked32|linked64|channel FRAMES BLOCKS\n", argv[0]);
        return 2;
    }
    const std::string form = argv[1];
    const std::size_t frames = std::strtoul(argv[2], nullptr, 10);
    const std::size_t blocks = std::strtoul(argv[3], nullptr, 10);
    const std::size_t total = frames * blocks;
    const std::vector<float> l = signals::makeMixedSignal(total, 1);
    const std::vector<float> r = signals::makeMixedSignal(total, 2);
    const BlockCoefficients c = computeBlockCoefficients({}, 48000.0);
    std::srand(1);
    double check = 0.0;
    if (form == "linked32") {
        std::vector<float> outL(frames), outR(frames);
        LinkedCoreState s;
        resetLinkedCore(s);
        for (std::size_t b = 0; b < blocks; ++b) {
            processLinkedBlock32(s, c, &l[b * frames], &r[b * frames], outL.data(), outR.data(),
                                 frames);
            check += static_cast<double>(outL[0]) + static_cast<double>(outR[frames - 1]);
        }
    } else if (form == "linked64") {
        const std::vector<double> l64(l.begin(), l.end()), r64(r.begin(), r.end());
        std::vector<double> outL(frames), outR(frames);
        LinkedCoreState s;
        resetLinkedCore(s);
        for (std::size_t b = 0; b < blocks; ++b) {
            processLinkedBlock64(s, c, &l64[b * frames], &r64[b * frames], outL.data(), outR.data(),
                                 frames);
            check += outL[0] + outR[frames - 1];
        }
    } else if (form == "channel") {
        std::vector<float> out(frames);
        ChannelCoreState s;
        resetChannelCore(s);
        for (std::size_t b = 0; b < blocks; ++b) {
            processChannelBlock(s, c, &l[b * frames], out.data(), frames, 1);
            check += static_cast<double>(out[frames - 1]);
        }
    } else {
        std::fprintf(stderr, "unknown form %s\n", form.c_str());
        return 2;
    }
    std::printf("%s %zu x %zu frames, checksum %.17g\n", form.c_str(), blocks, frames, check);
    return 0;
}
