// A fixed-work driver for instruction counts under callgrind: runs one block form over the same
// signal a fixed number of times, so that counts repeat exactly from run to run.
//   valgrind --tool=callgrind --toggle-collect='*measured*'
//            tovrane_block_instructions linked32 512 200 [chains|narrow|wide|widest]
// Instructions per frame = the collected count / (blocks x frames); a frame of "pair" is one sample
// of each of its two channels. Without the last argument the
// block forms run the variant they choose themselves.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blocks.h"
#include "blocks_by_width.h"
#include "test_signals.h"

using namespace tovrane;

namespace {

// The table of block functions being measured. main fills it once, before the first measured call,
// and the four wrappers below reach the kernels only through it, so the same driving loops serve
// every variant.
blockwidths::BlockForms forms;

// Only these are counted (callgrind --toggle-collect='*measured*').
__attribute__((noinline)) void measuredLinked32(LinkedCoreState& s, const BlockCoefficients& c,
                                                const float* l, const float* r, float* ol,
                                                float* orr, std::size_t n) {
    // The noinline attribute keeps the wrapper a function with its own symbol, which the collect
    // pattern has to match. Collection stays on until the wrapper returns, so the block form
    // called through the pointer is counted with it. The wrapper's own few instructions are
    // counted once per block and so weigh more per frame at 32 frames than at 512.
    forms.linked32(s, c, {l, r, ol, orr, n});
}
__attribute__((noinline)) void measuredLinked64(LinkedCoreState& s, const BlockCoefficients& c,
                                                const double* l, const double* r, double* ol,
                                                double* orr, std::size_t n) {
    forms.linked64(s, c, {l, r, ol, orr, n});
}
__attribute__((noinline)) void measuredChannel(ChannelCoreState& s, const BlockCoefficients& c,
                                               const float* in, float* out, std::size_t n) {
    forms.channel(s, c, {in, out, n, 1});
}

__attribute__((noinline)) void measuredPair(ChannelCoreState& a, ChannelCoreState& b,
                                            const BlockCoefficients& c, const float* inA,
                                            float* outA, const float* inB, float* outB,
                                            std::size_t n) {
    // One call covers n frames of both channels. Each channel has its own state and buffers, and
    // the two share the coefficients.
    forms.channelPair(a, b, c, {inA, outA, n, 1}, {inB, outB, n, 1});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s linked32|linked64|channel|pair FRAMES BLOCKS [VARIANT]\n",
                     argv[0]);
        return 2;
    }
    const std::string variant = argc == 5 ? argv[4] : "";
    using blockwidths::BlockIsa;
    // A missing or unrecognised VARIANT reaches the last branch, which takes the public entry
    // points; the result line then shows the name "chosen".
    forms = variant == "chains"   ? blockwidths::blockForms(BlockIsa::chains)
            : variant == "narrow" ? blockwidths::blockForms(BlockIsa::sse2)
            : variant == "wide"   ? blockwidths::blockForms(BlockIsa::avx2)
            : variant == "widest" ? blockwidths::blockForms(BlockIsa::widest)
                                  : blockwidths::BlockForms{processLinkedBlock32,
                                                            processLinkedBlock64,
                                                            processChannelBlock,
                                                            processChannelPairBlock,
                                                            nullptr,
                                                            "chosen"};
    const std::string form = argv[1];
    const std::size_t frames = std::strtoul(argv[2], nullptr, 10);
    const std::size_t blocks = std::strtoul(argv[3], nullptr, 10);
    // The whole input is made up front, so each block reads fresh samples. With 512 frames and 200
    // blocks, total is 102400; the last block starts at 199 x 512 = 101888 and ends exactly at the
    // end of the signal.
    const std::size_t total = frames * blocks;
    const std::vector<float> l = signals::makeMixedSignal(total, 1);
    const std::vector<float> r = signals::makeMixedSignal(total, 2);
    // Default parameters at 48 kHz, computed once here, outside the measured wrappers, so this
    // work stays out of the counts.
    const BlockCoefficients c = computeBlockCoefficients({}, 48000.0);
    std::srand(1);
    // Summing a few output samples gives the run a printed result that depends on the rendered
    // audio. It samples each block only, so equal checksums do not prove equal outputs.
    double check = 0.0;
    if (form == "linked32") {
        std::vector<float> outL(frames), outR(frames);
        LinkedCoreState s;
        // Reset once, before the loop: the state carries over from block to block, so the blocks
        // form one continuous stream.
        resetLinkedCore(s);
        for (std::size_t b = 0; b < blocks; ++b) {
            measuredLinked32(s, c, &l[b * frames], &r[b * frames], outL.data(), outR.data(),
                             frames);
            check += static_cast<double>(outL[0]) + static_cast<double>(outR[frames - 1]);
        }
    } else if (form == "linked64") {
        // Widening float to double is exact, so this form sees the same sample values as linked32.
        // The copy is made outside the measured call.
        const std::vector<double> l64(l.begin(), l.end()), r64(r.begin(), r.end());
        std::vector<double> outL(frames), outR(frames);
        LinkedCoreState s;
        resetLinkedCore(s);
        for (std::size_t b = 0; b < blocks; ++b) {
            measuredLinked64(s, c, &l64[b * frames], &r64[b * frames], outL.data(), outR.data(),
                             frames);
            check += outL[0] + outR[frames - 1];
        }
    } else if (form == "channel") {
        std::vector<float> out(frames);
        ChannelCoreState s;
        resetChannelCore(s);
        for (std::size_t b = 0; b < blocks; ++b) {
            // The single-channel form reads only the left signal.
            measuredChannel(s, c, &l[b * frames], out.data(), frames);
            check += static_cast<double>(out[frames - 1]);
        }
    } else if (form == "pair") {
        std::vector<float> outA(frames), outB(frames);
        ChannelCoreState a, b;
        resetChannelCore(a);
        resetChannelCore(b);
        for (std::size_t blk = 0; blk < blocks; ++blk) {
            measuredPair(a, b, c, &l[blk * frames], outA.data(), &r[blk * frames], outB.data(),
                         frames);
            check += static_cast<double>(outA[frames - 1]) + static_cast<double>(outB[0]);
        }
    } else {
        std::fprintf(stderr, "unknown form %s\n", form.c_str());
        return 2;
    }
    // Seventeen significant digits identify a double exactly, so even a last-bit difference in the
    // sum between two variants shows.
    std::printf("%s (%s) %zu x %zu frames, checksum %.17g\n", form.c_str(), forms.name, blocks,
                frames, check);
    return 0;
}
