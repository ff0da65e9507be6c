#pragma once

// The VST3 effect's edit controller: the parameters as the host lists, shows and automates them,
// no editor. It learns the processor's values through setComponentState; its own state is empty.

#include <atomic>

#include "edit_controller.h"
#include "parameters.h"

namespace tovrane::vst3fx {

class Controller final : public vst3::IEditController {
  public:
    Controller();

    // FUnknown. Any thread.
    vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** object) override;
    vst3::uint32 PLUGIN_API addRef() override;
    vst3::uint32 PLUGIN_API release() override;

    // IPluginBase, IEditController. Host's main thread; the values are atomics, so a host that
    // sets them from another thread is safe too.
    vst3::tresult PLUGIN_API initialize(vst3::FUnknown* context) override;
    vst3::tresult PLUGIN_API terminate() override;
    vst3::tresult PLUGIN_API setComponentState(vst3::IBStream* state) override;
    vst3::tresult PLUGIN_API setState(vst3::IBStream* state) override;
    vst3::tresult PLUGIN_API getState(vst3::IBStream* state) override;
    vst3::int32 PLUGIN_API getParameterCount() override;
    vst3::tresult PLUGIN_API getParameterInfo(vst3::int32 paramIndex,
                                              vst3::ParameterInfo& info) override;
    vst3::tresult PLUGIN_API getParamStringByValue(vst3::ParamID id,
                                                   vst3::ParamValue valueNormalized,
                                                   vst3::String128 string) override;
    vst3::tresult PLUGIN_API getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                                   vst3::ParamValue& valueNormalized) override;
    vst3::ParamValue PLUGIN_API normalizedParamToPlain(vst3::ParamID id,
                                                       vst3::ParamValue valueNormalized) override;
    vst3::ParamValue PLUGIN_API plainParamToNormalized(vst3::ParamID id,
                                                       vst3::ParamValue plainValue) override;
    vst3::ParamValue PLUGIN_API getParamNormalized(vst3::ParamID id) override;
    vst3::tresult PLUGIN_API setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult PLUGIN_API setComponentHandler(vst3::IComponentHandler* handler) override;
    vst3::IPlugView* PLUGIN_API createView(vst3::FIDString name) override;

  private:
    ~Controller() = default;

    std::atomic<vst3::uint32> references_{1};
    bool initialized_ = false;
    // Normalised values by parameter ID, as the processor stores them (floats).
    std::atomic<float> values_[kVst3ParamCount];
};

} // namespace tovrane::vst3fx
