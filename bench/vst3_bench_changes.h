#pragma once

// The parameter-change lists the VST3 benchmarks hand the process call: the least a host can
// pass, so that what is measured is the plug-in's work. Hosting's lists keep and sort points, which
// the measured call would count too.

#include "vst3_host_objects.h"
#include "vst3_interfaces.h"

namespace tovrane::bench {

// An input list without changes, as hosts pass one for a block without automation.
class NoChanges final : public hosting::Vst3HostObject<vst3::IParameterChanges> {
  public:
    vst3::int32 PLUGIN_API getParameterCount() override { return 0; }
    vst3::IParamValueQueue* PLUGIN_API getParameterData(vst3::int32) override { return nullptr; }
    vst3::IParamValueQueue* PLUGIN_API addParameterData(const vst3::ParamID&,
                                                        vst3::int32&) override {
        return nullptr;
    }
};

// One queue that keeps the last point: the least a host can do with the meter's report.
class OneQueue final : public hosting::Vst3HostObject<vst3::IParamValueQueue> {
  public:
    vst3::ParamID PLUGIN_API getParameterId() override { return id; }
    vst3::int32 PLUGIN_API getPointCount() override { return 1; }
    vst3::tresult PLUGIN_API getPoint(vst3::int32, vst3::int32& offset,
                                      vst3::ParamValue& v) override {
        offset = 0;
        v = value;
        return vst3::kResultOk;
    }
    vst3::tresult PLUGIN_API addPoint(vst3::int32, vst3::ParamValue v,
                                      vst3::int32& index) override {
        value = v;
        index = 0;
        return vst3::kResultOk;
    }
    vst3::ParamID id = 0;
    vst3::ParamValue value = 0.0;
};

// The output list for the meter's point: one queue, whatever the ID.
class OutputChanges final : public hosting::Vst3HostObject<vst3::IParameterChanges> {
  public:
    vst3::int32 PLUGIN_API getParameterCount() override { return 1; }
    vst3::IParamValueQueue* PLUGIN_API getParameterData(vst3::int32) override { return &queue; }
    vst3::IParamValueQueue* PLUGIN_API addParameterData(const vst3::ParamID& id,
                                                        vst3::int32& index) override {
        queue.id = id;
        index = 0;
        return &queue;
    }
    OneQueue queue;
};

} // namespace tovrane::bench
