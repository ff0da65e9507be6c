#pragma once

// The fixed render by which the plug-in binaries' 64-bit paths are compared byte for byte: fixed
// inputs through several settings in 512-frame blocks, the raw output doubles written to a file,
// left then right for each setting. The inputs are lifted above the near-silence guard, whose
// noise depends on the C library's generator; the 64-bit path adds no dither, so nothing else
// depends on it.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>

#include "vst_test_plugin.h"

namespace tovrane::vsttest {

constexpr std::size_t kFixedBlock = 512;

struct FixedSetting {
    CompressorParams params;
    float rate;
};

// Renders frames [at, at + n) of in into out; false when the plug-in refused the block.
using FixedBlock =
    std::function<bool(Stereo<double>& in, Stereo<double>& out, std::size_t at, std::size_t n)>;

// The program's main: usage OUTPUT.raw. open sets up a fresh instance for a setting (it may throw)
// and hands back how to render a block through it.
inline int fixedRenderMain(int argc, char** argv,
                           const std::function<FixedBlock(const FixedSetting&)>& open) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.raw\n", argv[0]);
        return 2;
    }
    const FixedSetting settings[] = {
        {{0.5f, 0.5f, 0.5f}, 44100.0f},    {{0.8f, 0.55f, 0.7f}, 48000.0f},
        {{1.0f, 0.13f, 1.0f}, 96000.0f},   {{0.3f, 0.77f, 0.9f}, 44100.0f},
        {{0.95f, 0.333f, 0.6f}, 88200.0f}, {{0.6f, 0.9f, 1.0f}, 192000.0f},
    };
    const auto liftAboveGuard = [](std::vector<double>& s) {
        for (double& x : s) {
            if (std::fabs(x) < 1e-20) {
                x = std::signbit(x) ? -1e-20 : 1e-20;
            }
        }
    };
    try {
        std::FILE* file = std::fopen(argv[1], "wb");
        if (file == nullptr) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
        for (const FixedSetting& s : settings) {
            Stereo<double> in = mixedStereo<double>(48000, 9);
            liftAboveGuard(in.left);
            liftAboveGuard(in.right);
            const FixedBlock block = open(s);
            Stereo<double> out(in.frames());
            for (std::size_t at = 0; at < in.frames(); at += kFixedBlock) {
                if (!block(in, out, at, std::min(kFixedBlock, in.frames() - at))) {
                    std::fprintf(stderr, "process refused a block\n");
                    return 1;
                }
            }
            std::fwrite(out.left.data(), sizeof(double), out.frames(), file);
            std::fwrite(out.right.data(), sizeof(double), out.frames(), file);
        }
        return std::fclose(file) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

} // namespace tovrane::vsttest
