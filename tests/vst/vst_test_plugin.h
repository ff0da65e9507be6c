#pragma once

// What the binary-interface tests share: the plug-in binary, seeded loading, stereo signals and
// the core's own per-sample chain as the reference for every processed sample.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chains.h"
#include "test_signals.h"
#include "vst_plugin.h"

namespace tovrane::vsttest {

// The built plug-in binary: the .so, or the .dll beside the test program (Tovrane32.dll or
// Tovrane64.dll), named by the build.
inline std::string pluginPath() {
    return TOVRANE32_PATH;
}

// Seeds the C library generator first, so that the instance's noise seeds are known.
inline std::unique_ptr<hosting::VstPlugin> loadSeeded(unsigned seed) {
    std::srand(seed);
    return std::make_unique<hosting::VstPlugin>(pluginPath());
}

template <typename Sample> struct Stereo {
    std::vector<Sample> left, right;
    explicit Stereo(std::size_t frames = 0) : left(frames), right(frames) {}
    std::size_t frames() const { return left.size(); }
};

template <typename Sample> Stereo<Sample> mixedStereo(std::size_t frames, std::uint64_t seed) {
    const std::vector<float> l = signals::makeMixedSignal(frames, seed);
    const std::vector<float> r = signals::makeMixedSignal(frames, seed + 1);
    Stereo<Sample> s;
    s.left.assign(l.begin(), l.end());
    s.right.assign(r.begin(), r.end());
    return s;
}

// The per-sample chain the plug-in must match, with its noise seeded as a new instance's.
class ReferenceChain {
  public:
    explicit ReferenceChain(unsigned seed) {
        std::srand(seed);
        resetLinkedCore(state_);
    }
    template <typename Sample>
    void process(const CompressorParams& params, double rate, const Sample* inL, const Sample* inR,
                 Sample* outL, Sample* outR, std::size_t frames) {
        const BlockCoefficients c = computeBlockCoefficients(params, rate);
        for (std::size_t i = 0; i < frames; ++i) {
            StereoFrame<Sample> f;
            if constexpr (sizeof(Sample) == 4) {
                f = processLinkedFrame32(state_, c, inL[i], inR[i]);
            } else {
                f = processLinkedFrame64(state_, c, inL[i], inR[i]);
            }
            outL[i] = f.left;
            outR[i] = f.right;
        }
    }
    template <typename Sample>
    Stereo<Sample> render(const CompressorParams& params, double rate, const Stereo<Sample>& in) {
        Stereo<Sample> out(in.frames());
        process(params, rate, in.left.data(), in.right.data(), out.left.data(), out.right.data(),
                in.frames());
        return out;
    }

  private:
    LinkedCoreState state_;
};

// One process call of the plug-in over frames [at, at + frames) of separate buffers.
template <typename Sample>
void processThrough(hosting::VstPlugin& plugin, const Stereo<Sample>& in, Stereo<Sample>& out,
                    std::size_t at, std::size_t frames) {
    Sample* inputs[2] = {const_cast<Sample*>(in.left.data()) + at,
                         const_cast<Sample*>(in.right.data()) + at};
    Sample* outputs[2] = {out.left.data() + at, out.right.data() + at};
    if constexpr (sizeof(Sample) == 4) {
        plugin.processReplacing(inputs, outputs, static_cast<std::int32_t>(frames));
    } else {
        plugin.processDoubleReplacing(inputs, outputs, static_cast<std::int32_t>(frames));
    }
}

template <typename Sample>
Stereo<Sample> renderThrough(hosting::VstPlugin& plugin, const Stereo<Sample>& in) {
    Stereo<Sample> out(in.frames());
    processThrough(plugin, in, out, 0, in.frames());
    return out;
}

// Same bits in every sample of both channels; on failure names the first differing frame.
template <typename Sample>
::testing::AssertionResult sameBits(const Stereo<Sample>& expected, const Stereo<Sample>& actual) {
    if (expected.frames() != actual.frames()) {
        return ::testing::AssertionFailure() << "frame counts differ";
    }
    const std::vector<Sample>* channels[2][2] = {{&expected.left, &actual.left},
                                                 {&expected.right, &actual.right}};
    for (int ch = 0; ch < 2; ++ch) {
        const std::vector<Sample>& e = *channels[ch][0];
        const std::vector<Sample>& a = *channels[ch][1];
        for (std::size_t i = 0; i < e.size(); ++i) {
            if (std::memcmp(&e[i], &a[i], sizeof(Sample)) != 0) {
                return ::testing::AssertionFailure()
                       << (ch == 0 ? "left" : "right") << " frame " << i << ": expected " << e[i]
                       << ", got " << a[i];
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace tovrane::vsttest
