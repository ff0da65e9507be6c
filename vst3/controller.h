#pragma once

// The VST3 effect's edit controller: the parameters as the host lists, shows and automates them,
// the factory presets as a program list, no editor. It learns the processor's values through
// setComponentState; its own state is empty.

#include <atomic>

#include "edit_controller.h"
#include "parameters.h"
#include "units.h"

namespace tovrane::vst3fx {

class Controller final : public vst3::IEditController, public vst3::IUnitInfo {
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

    // IUnitInfo: one unit, the root, with the program list of the factory presets. Main thread.
    vst3::int32 PLUGIN_API getUnitCount() override;
    vst3::tresult PLUGIN_API getUnitInfo(vst3::int32 unitIndex, vst3::UnitInfo& info) override;
    vst3::int32 PLUGIN_API getProgramListCount() override;
    vst3::tresult PLUGIN_API getProgramListInfo(vst3::int32 listIndex,
                                                vst3::ProgramListInfo& info) override;
    vst3::tresult PLUGIN_API getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                            vst3::String128 name) override;
    vst3::tresult PLUGIN_API getProgramInfo(vst3::ProgramListID listId, vst3::int32 programIndex,
                                            vst3::CString attributeId,
                                            vst3::String128 attributeValue) override;
    vst3::tresult PLUGIN_API hasProgramPitchNames(vst3::ProgramListID listId,
                                                  vst3::int32 programIndex) override;
    vst3::tresult PLUGIN_API getProgramPitchName(vst3::ProgramListID listId,
                                                 vst3::int32 programIndex, vst3::int16 midiPitch,
                                                 vst3::String128 name) override;
    vst3::UnitID PLUGIN_API getSelectedUnit() override;
    vst3::tresult PLUGIN_API selectUnit(vst3::UnitID unitId) override;
    vst3::tresult PLUGIN_API getUnitByBus(vst3::MediaType type, vst3::BusDirection dir,
                                          vst3::int32 busIndex, vst3::int32 channel,
                                          vst3::UnitID& unitId) override;
    vst3::tresult PLUGIN_API setUnitProgramData(vst3::int32 listOrUnitId, vst3::int32 programIndex,
                                                vst3::IBStream* data) override;

  private:
    ~Controller();

    std::atomic<vst3::uint32> references_{1};
    bool initialized_ = false;
    // Normalised values by parameter ID, as the processor stores them (floats).
    std::atomic<float> values_[kVst3ParamCount];
    // The host's handler, told when a preset changes the values; held with a reference.
    vst3::IComponentHandler* handler_ = nullptr;
};

} // namespace tovrane::vst3fx
