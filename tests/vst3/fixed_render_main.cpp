// Renders the fixed inputs and settings of tests/vst/fixed_render_main.cpp through the VST3
// bundle's 64-bit process call, loaded by hosting/vst3_plugin, and writes the raw output doubles
// to a file: the Linux and the Windows bundle, and the VST 2.4 plug-in's rendering, are compared
// byte for byte. The inputs are lifted above the near-silence guard, whose noise depends on the
// C library's generator; the 64-bit path adds no dither, so nothing else depends on it.

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

#include "vst3_plugin.h"
#include "vst_test_plugin.h"

using namespace tovrane;
using namespace tovrane::vsttest;

namespace {

void liftAboveGuard(std::vector<double>& s) {
    for (double& x : s) {
        if (std::fabs(x) < 1e-20) {
            x = std::signbit(x) ? -1e-20 : 1e-20;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.raw\n", argv[0]);
        return 2;
    }
    const struct {
        CompressorParams params;
        float rate;
    } settings[] = {
        {{0.5f, 0.5f, 0.5f}, 44100.0f},    {{0.8f, 0.55f, 0.7f}, 48000.0f},
        {{1.0f, 0.13f, 1.0f}, 96000.0f},   {{0.3f, 0.77f, 0.9f}, 44100.0f},
        {{0.95f, 0.333f, 0.6f}, 88200.0f}, {{0.6f, 0.9f, 1.0f}, 192000.0f},
    };
    constexpr int kBlock = 512;
    try {
        std::FILE* file = std::fopen(argv[1], "wb");
        if (file == nullptr) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
        const auto module = std::make_shared<hosting::Vst3Module>(TOVRANE_VST3_PATH);
        for (const auto& s : settings) {
            Stereo<double> in = mixedStereo<double>(48000, 9);
            liftAboveGuard(in.left);
            liftAboveGuard(in.right);
            hosting::Vst3Plugin plugin(module);
            plugin.setup(vst3::kSample64, s.rate, kBlock);
            plugin.setParameter(0, s.params.comp);
            plugin.setParameter(1, s.params.speed);
            plugin.setParameter(2, s.params.dryWet);
            plugin.start();
            Stereo<double> out(in.frames());
            for (std::size_t at = 0; at < in.frames(); at += kBlock) {
                double* inputs[2] = {in.left.data() + at, in.right.data() + at};
                double* outputs[2] = {out.left.data() + at, out.right.data() + at};
                const auto n =
                    static_cast<vst3::int32>(std::min<std::size_t>(kBlock, in.frames() - at));
                if (plugin.process(inputs, outputs, n) != vst3::kResultOk) {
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
