#pragma once

// The LV2 calls both plug-ins share: instantiation with the rate check, port connection for the
// controls, the latency and meter outputs and the bypass switch, the run's control reading, and
// what happens before any audio port is connected. A Form adds its audio ports and core state:
//   kGainReductionPort, kEnabledPort  the indices of its meter output and bypass switch
//   void seed()                     fresh state, noise seeded from rand (at instantiate)
//   void activate()                 fresh envelope, output stage and bypass, the noise running on
//   void connectAudio(port, data)   an audio port; other indices are ignored
//   bool wired() const              every audio port connected
//   void silenceOutputs(frames)     zeros into the connected outputs
//   double process(cache, params, rate, frames, bypassed)
//                                   the run through the bypass; returns the lowest wet gain
//
// Hosts may read an output control port before the first run (some size their latency
// compensation then), so the latency and the meter are written as soon as their ports are
// connected, again at activation, and by every run.

#include <cstdint>
#include <new>

#include <lv2/core/lv2.h>

#include "blocks_coefficient_cache.h"
#include "control_values.h"
#include "gain_meter.h"
#include "host_misuse_rules.h"
#include "port_layout.h"

namespace tovrane::lv2 {

template <typename Form> struct PluginInstance {
    const float* controls[kParamCount] = {};
    float* latency = nullptr;
    float* gainReduction = nullptr;
    const float* enabled = nullptr;
    bool bypassed = false; // the switch of the last run, kept for NaN and an unconnected port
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
            writeLatency(s);
        } else if (port == Form::kGainReductionPort) {
            s.gainReduction = buffer;
            writeMeter(s, 1.0);
        } else if (port == Form::kEnabledPort) {
            s.enabled = buffer;
        } else {
            s.form.connectAudio(port, buffer);
        }
    }

    static void writeLatency(Instance& s) {
        if (s.latency != nullptr) {
            *s.latency = kLatencyFrames;
        }
    }

    static void writeMeter(Instance& s, double lowestGain) {
        if (s.gainReduction != nullptr) {
            *s.gainReduction = gainReductionDb(lowestGain);
        }
    }

    // Instantiation class: never at the same time as run or any other call on the instance.
    static void activate(LV2_Handle handle) {
        Instance& s = self(handle);
        s.form.activate();
        writeLatency(s);
        writeMeter(s, 1.0);
    }

    // The audio call (audio class): no other call on the instance runs at the same time; the
    // controls are read once, at its start.
    static void run(LV2_Handle handle, uint32_t frames) {
        Instance& s = self(handle);
        readControls(s.controls, s.params);
        s.bypassed = switchedOff(s.enabled, s.bypassed);
        writeLatency(s);
        if (!hasFrames(frames) || !s.form.wired()) {
            // Not wired up yet: silence where there is somewhere to write it, the state untouched.
            s.form.silenceOutputs(frames);
            writeMeter(s, 1.0);
            return;
        }
        writeMeter(s, s.form.process(s.coefficients, s.params, s.sampleRate, frames, s.bypassed));
    }

    // Instantiation class: the last call on the instance, with nothing else running on it.
    static void cleanup(LV2_Handle handle) { delete &self(handle); }

    // Discovery class: any thread, any time, even during run; it touches no instance.
    static const void* extensionData(const char*) { return nullptr; }
};

} // namespace tovrane::lv2
