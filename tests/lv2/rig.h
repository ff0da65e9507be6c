/*
 * Holds one plug-in instance and a reference that carry state from call to call, so tests can
 * compare their outputs. Control values, latency and meter pass through floats in the rig that the
 * constructor connects to the ports. A test sets the controls, connects audio buffers, calls run,
 * then calls runReference over the same input and frame count. Skipping either side of that pair
 * puts the two out of step for later calls.
 */
#pragma once

// Either plug-in of the bundle beside its reference chain, driven the same way: the plug-in through
// lilv with the host's buffers, the reference frame by frame.

#include <cstdint>
#include <vector>

#include "lv2_test_support.h"

namespace lv2test {

// The plug-in's ports point at members of this object, so it must stay at one address once built.
class Rig {
  public:
    // The comma expression calls srand just before the instance is created, so anything the
    // plug-in draws from rand then follows from the seed the references get.
    Rig(bool stereo, double rate, unsigned seed)
        : stereo_(stereo), rate_(rate), plugin_(openPlugin(stereo ? kStereoUri : kMonoUri)),
          instance_(
              (std::srand(seed), std::make_unique<tovrane::hosting::Lv2Instance>(*plugin_, rate))),
          stereoRef_(seed), monoRef_(seed) {
        for (int k = 0; k < tovrane::kParamCount; ++k) {
            controls_[k] = tovrane::kParameters[k].defaultValue;
            instance_->connect(static_cast<std::uint32_t>(k), &controls_[k]);
        }
        instance_->connect(plugin_->portIndex("latency"), &latency_);
        instance_->connect(plugin_->portIndex("gain_reduction"), &meter_);
        instance_->connect(plugin_->portIndex("enabled"), &enabled_);
        instance_->activate();
    }

    int channels() const { return stereo_ ? 2 : 1; }
    tovrane::hosting::Lv2Instance& instance() { return *instance_; }
    const tovrane::hosting::Lv2Plugin& plugin() const { return *plugin_; }
    float latency() const { return latency_; }
    float meter() const { return meter_; }
    void setEnabled(bool on) { enabled_ = on ? 1.0f : 0.0f; }
    void setControls(float comp, float speed, float dryWet) {
        controls_[0] = comp;
        controls_[1] = speed;
        controls_[2] = dryWet;
    }

    // The audio ports in symbol order: inputs then outputs.
    void connectAudio(const float* const* in, float* const* out) {
        // In mono the loop stops after channel 0, so the second names and the second pointers are
        // never read.
        const char* const inputs[2] = {stereo_ ? "in_l" : "in", "in_r"};
        const char* const outputs[2] = {stereo_ ? "out_l" : "out", "out_r"};
        for (int c = 0; c < channels(); ++c) {
            instance_->connect(plugin_->portIndex(inputs[c]), in[c]);
            instance_->connect(plugin_->portIndex(outputs[c]), out[c]);
        }
    }
    void run(std::uint32_t frames) { instance_->run(frames); }
    // Takes its own parameters instead of reading controls_, so a test can send 1.5 and expect the
    // sound of 1.0.
    void runReference(const tovrane::CompressorParams& params, const float* const* in,
                      float* const* out, std::size_t frames) {
        if (stereo_) {
            stereoRef_.process(params, rate_, in[0], in[1], out[0], out[1], frames);
        } else {
            monoRef_.process(params, rate_, in[0], out[0], frames);
        }
    }
    // Deactivate and activate the plug-in, and do to the reference what activation does.
    void reactivate() {
        instance_->deactivate();
        instance_->activate();
        stereoRef_.activate();
        monoRef_.activate();
    }

  private:
    bool stereo_;
    double rate_;
    // Declared before instance_, which is created from it and, by reverse member order, destroyed
    // first.
    std::unique_ptr<tovrane::hosting::Lv2Plugin> plugin_;
    std::unique_ptr<tovrane::hosting::Lv2Instance> instance_;
    StereoReference stereoRef_;
    MonoReference monoRef_;
    float controls_[tovrane::kParamCount] = {};
    // Starts at a value other than the 1 frame the tests expect, so a match shows that the plug-in
    // wrote it.
    float latency_ = -1.0f;
    float meter_ = 1.0f;
    float enabled_ = 1.0f;
};

} // namespace lv2test
