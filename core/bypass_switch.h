#pragma once

// The plug-ins' bypass: while bypassed the output is the input delayed by the compressor's
// latency of one frame, so that the host's latency compensation and the timing stay as they are;
// the compressor keeps running on the input, so that switching back finds its envelope where the
// signal has taken it. A switch either way is a linear crossfade over kBypassFadeFrames frames
// between the compressor's output and the delayed input: each frame moves 1/kBypassFadeFrames of
// the way, so a step between two output samples during a fade is at most the larger step of the
// two signals plus 1/kBypassFadeFrames of their difference. Outside a fade the output is the
// compressor's, or the delayed input, bit for bit. The switch is read once per block.

#include <cstddef>
#include <cstdint>

namespace tovrane {

// 2.7 ms at 48 kHz: short enough to follow a bypass button at once, long enough not to click.
inline constexpr std::uint32_t kBypassFadeFrames = 128;

template <typename Sample, std::size_t Channels> struct BypassState {
    Sample held[Channels] = {}; // each channel's last input: the delayed path's next output
    std::uint32_t position = 0; // 0: the compressor's output, kBypassFadeFrames: delayed input
    bool started = false;       // the first block after a reset starts where its switch is
};

// As after activation: the delayed path starts from silence, as the compressor does.
template <typename Sample, std::size_t Channels>
void resetBypass(BypassState<Sample, Channels>& s) {
    s = BypassState<Sample, Channels>{};
}

namespace bypassdetail {
// Frames processed per pass while bypassed or fading: the compressor's output goes to a buffer of
// this length on the stack, beside the delayed inputs.
inline constexpr std::size_t kPass = 64;

// The position after frame i of a block that started at `from` and moves toward `bypassed`.
inline std::uint32_t positionAfter(std::uint32_t from, bool bypassed, std::size_t i) {
    const std::size_t moved = i + 1;
    if (bypassed) {
        return moved >= kBypassFadeFrames - from ? kBypassFadeFrames
                                                 : from + static_cast<std::uint32_t>(moved);
    }
    return moved >= from ? 0 : from - static_cast<std::uint32_t>(moved);
}

template <typename Sample> Sample faded(Sample wet, Sample dry, std::uint32_t position) {
    if (position == 0) {
        return wet;
    }
    if (position == kBypassFadeFrames) {
        return dry;
    }
    const double t = static_cast<double>(position) / kBypassFadeFrames;
    return static_cast<Sample>((static_cast<double>(wet) * (1.0 - t)) +
                               (static_cast<double>(dry) * t));
}
} // namespace bypassdetail

// One block through the compressor and the bypass. process(in, out, n) runs the compressor over
// n frames from the channels' inputs to their outputs (arrays of Channels pointers), as the
// binding calls it without a bypass; here it is called once for the block while the compressor's
// output is all there is, else once per pass of up to 64 frames into a buffer of its own (a
// binding that reads something back from the core's state after a call, such as the meter, reads
// it in `process`). Every input of a pass is read before any output of it is written, so outputs
// may alias inputs, also crossed between channels.
template <typename Sample, std::size_t Channels, typename Process>
void processWithBypass(BypassState<Sample, Channels>& s, bool bypassed,
                       const Sample* const (&in)[Channels], Sample* const (&out)[Channels],
                       std::size_t frames, Process&& process) {
    using namespace bypassdetail;
    if (!s.started) {
        s.position = bypassed ? kBypassFadeFrames : 0;
        s.started = true;
    }
    if (frames == 0) {
        return;
    }
    if (!bypassed && s.position == 0) {
        Sample last[Channels];
        for (std::size_t k = 0; k < Channels; ++k) {
            last[k] = in[k][frames - 1];
        }
        process(in, out, frames);
        for (std::size_t k = 0; k < Channels; ++k) {
            s.held[k] = last[k];
        }
        return;
    }
    for (std::size_t at = 0; at < frames; at += kPass) {
        const std::size_t n = frames - at < kPass ? frames - at : kPass;
        Sample wet[Channels][kPass], dry[Channels][kPass];
        const Sample* passIn[Channels];
        Sample* passWet[Channels];
        for (std::size_t k = 0; k < Channels; ++k) {
            passIn[k] = in[k] + at;
            passWet[k] = wet[k];
            dry[k][0] = s.held[k];
            for (std::size_t i = 1; i < n; ++i) {
                dry[k][i] = passIn[k][i - 1];
            }
            s.held[k] = passIn[k][n - 1];
        }
        process(passIn, passWet, n);
        for (std::size_t k = 0; k < Channels; ++k) {
            Sample* o = out[k] + at;
            for (std::size_t i = 0; i < n; ++i) {
                o[i] = faded(wet[k][i], dry[k][i], positionAfter(s.position, bypassed, i));
            }
        }
        s.position = positionAfter(s.position, bypassed, n - 1);
    }
}

} // namespace tovrane
