// Differential fuzz target: the block forms against the per-sample chains on arbitrary samples,
// parameters, sample rates and block splits. Any differing bit aborts.
//
// Input layout: 3 floats of parameters, 1 byte choosing the rate, 1 byte of flags (bit 0: run the
// channel forms under flush-to-zero), then repeated [1 byte block length][that many frames of
// left, right float samples], truncated wherever the input ends.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "blocks.h"
#include "denormal_mode.h"
#include "float_bits.h"

using namespace tovrane;

namespace {

void require(bool ok) {
    if (!ok) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 14) {
        return 0;
    }
    CompressorParams params;
    std::memcpy(&params.comp, data, 4);
    std::memcpy(&params.speed, data + 4, 4);
    std::memcpy(&params.dryWet, data + 8, 4);
    static const double rates[] = {44100.0,  48000.0, 88200.0, 96000.0,
                                   192000.0, 22050.0, 0.0,     8000.0};
    const BlockCoefficients c = computeBlockCoefficients(params, rates[data[12] % 8]);
    const bool flushToZero = (data[13] & 1) != 0;
    data += 14;
    size -= 14;

    LinkedCoreState ref32{}, blk32{}, ref64{}, blk64{};
    ChannelCoreState refCh{}, blkCh{}, refB{}, pairA{}, pairB{};
    ref32.noiseLeft.value = blk32.noiseLeft.value = ref64.noiseLeft.value = 0x9E3779B9u;
    ref32.noiseRight.value = blk32.noiseRight.value = ref64.noiseRight.value = 0x7F4A7C15u;
    blk64 = ref64;
    refCh.noise.value = blkCh.noise.value = 0x2545F491u;
    // The pair form takes left and right as two channels; its first one is the channel form's.
    pairA = refCh;
    refB.noise.value = 0x6C8E9CF5u;
    pairB = refB;

    std::vector<float> l, r, out32L, out32R, outCh, outA, outB;
    std::vector<double> l64, r64, out64L, out64R;
    while (size > 0) {
        const std::size_t want = data[0];
        ++data;
        --size;
        const std::size_t n = std::min(want, size / 8);
        l.assign(n, 0.0f);
        r.assign(n, 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            std::memcpy(&l[i], data + 8 * i, 4);
            std::memcpy(&r[i], data + 8 * i + 4, 4);
        }
        data += 8 * n;
        size -= 8 * n;
        l64.assign(l.begin(), l.end());
        r64.assign(r.begin(), r.end());
        out32L.resize(n);
        out32R.resize(n);
        outCh.resize(n);
        outA.resize(n);
        outB.resize(n);
        out64L.resize(n);
        out64R.resize(n);
        processLinkedBlock32(blk32, c, {l.data(), r.data(), out32L.data(), out32R.data(), n});
        processLinkedBlock64(blk64, c, {l64.data(), r64.data(), out64L.data(), out64R.data(), n});
        std::vector<float> expectCh(n), expectB(n);
        {
            const ScopedDenormalMode denormals(flushToZero ? kFlushDenormalsBits : 0u);
            processChannelBlock(blkCh, c, {l.data(), outCh.data(), n, 1});
            processChannelPairBlock(pairA, pairB, c, {l.data(), outA.data(), n, 1},
                                    {r.data(), outB.data(), n, 1});
            for (std::size_t i = 0; i < n; ++i) {
                expectCh[i] = processChannelSample(refCh, c, l[i]);
                expectB[i] = processChannelSample(refB, c, r[i]);
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            const StereoFrame<float> f = processLinkedFrame32(ref32, c, l[i], r[i]);
            const StereoFrame<double> g = processLinkedFrame64(ref64, c, l64[i], r64[i]);
            require(sameBits(out32L[i], f.left) && sameBits(out32R[i], f.right));
            require(sameBits(out64L[i], g.left) && sameBits(out64R[i], g.right));
            require(sameBits(outCh[i], expectCh[i]));
            require(sameBits(outA[i], expectCh[i]) && sameBits(outB[i], expectB[i]));
        }
        if (n == 0 && want != 0) {
            break;
        }
    }
    return 0;
}
