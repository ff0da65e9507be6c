#pragma once

// The bypass switch's crossfade. Switching mixes the compressed output with the input delayed by
// the latency over kBypassFadeFrames frames, the dry share rising (or falling) by one step per
// frame in a straight line, so neither direction jumps: no click. Outside a switch the share is
// exactly 0 or 1 and the output is the compressed signal or the delayed input, bit for bit.

namespace tovrane::vst3fx {

constexpr int kBypassFadeFrames = 128;

class BypassFade {
  public:
    void setBypassed(bool bypassed) { target_ = bypassed ? kBypassFadeFrames : 0; }
    bool bypassed() const { return target_ != 0; }
    bool steady() const { return position_ == target_; }
    // The switch without a fade, as after a reset.
    void settle() { position_ = target_; }
    // The dry share of the next frame: one step further toward the target.
    double nextDryShare() {
        position_ += position_ < target_ ? 1 : position_ > target_ ? -1 : 0;
        return static_cast<double>(position_) / kBypassFadeFrames;
    }
    int position() const { return position_; }

  private:
    int position_ = 0;
    int target_ = 0;
};

} // namespace tovrane::vst3fx
