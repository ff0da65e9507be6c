#pragma once

// The LV2 calls both plug-ins share: instantiation with the rate check, port connection for the
// controls and the latency output, the run's control reading, and what happens before any audio
// port is connected. A Form adds its audio ports and core state:
//   void seed()                     fresh state, noise seeded from rand (at instantiate)
//   void activate()                 fresh envelope and output stage, the noise running on
//   void connectAudio(port, data)   an audio port; other indices are ignored
//   bool wired() const              every audio port connected
//   void silenceOutputs(frames)     zeros into the connected outputs
//   void process(cache, params, rate, frames)

#include <cstdint>
#include <new>

#include <lv2/core/lv2.h>

#include "blocks_coefficient_cache.h"
#include "control_values.h"
#include "host_misuse_rules.h"
#include "port_layout.h"

namespace tovrane::lv2 {

template <typename Form> struct PluginInstance {
    const float* controls[kParamCount] = {};
    float* latency = nullptr;
    double sampleRate = 0.0;
    CompressorParams params; // the values of the last run, kept for NaN and unconnected ports
    BlockCoefficientCache coefficients;
    Form form;
};

template <typename Form> class PluginCalls {
  public:
    static constexpr LV2_Descriptor descriptor(const char* uri) {
        return {uri, instantiate, connectPort, activate, run, nullptr, cleanup, extensionData};
    }

  private:
    using Instance = PluginInstance<Form>;
    static Instance& self(LV2_Handle handle) { return *static_cast<Instance*>(handle); }

    // Instantiation class: never at the same time as any other call on the instance.
    static LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*,
                                  const LV2_Feature* const*) {
        if (!isTakenRate(kLv2MisuseRules.rates, rate)) {
            return nullptr;
        }
        Instance* instance = new (std::nothrow) Instance;
        if (instance != nullptr) {
            instance->sampleRate = rate;
            instance->form.seed();
        }
        return instance;
    }

    // Audio class: never at the same time as run on the same instance.
    static void connectPort(LV2_Handle handle, uint32_t port, void* data) {
        Instance& s = self(handle);
        float* buffer = static_cast<float*>(data);
        if (port < kParamCount) {
            s.controls[port] = buffer;
        } else if (port == kLatencyPort) {
            s.latency = buffer;
        } else {
            s.form.connectAudio(port, buffer);
        }
    }

    // Instantiation class: never at the same time as run or any other call on the instance.
    static void activate(LV2_Handle handle) { self(handle).form.activate(); }

    // The audio call (audio class): no other call on the instance runs at the same time; the
    // controls are read once, at its start.
    static void run(LV2_Handle handle, uint32_t frames) {
        Instance& s = self(handle);
        readControls(s.controls, s.params);
        if (s.latency != nullptr) {
            *s.latency = kLatencyFrames;
        }
        if (!hasFrames(frames)) {
            return;
        }
        if (!s.form.wired()) {
            // Not wired up yet: silence where there is somewhere to write it, the state untouched.
            s.form.silenceOutputs(frames);
            return;
        }
        s.form.process(s.coefficients, s.params, s.sampleRate, frames);
    }

    // Instantiation class: the last call on the instance, with nothing else running on it.
    static void cleanup(LV2_Handle handle) { delete &self(handle); }

    // Discovery class: any thread, any time, even during run; it touches no instance.
    static const void* extensionData(const char*) { return nullptr; }
};

} // namespace tovrane::lv2
