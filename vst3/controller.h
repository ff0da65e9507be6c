#pragma once

// The VST3 effect's edit controller: the parameters as the host lists, shows and automates them,
// the factory presets as a program list, no editor. It learns the processor's values through
// setComponentState, and keeps the values it shows as its own state.
//
// Threads: the controller shares nothing with the processor, so each of its calls may run while
// the audio call runs; each call below says which others it may race with. The value calls (the
// three state calls, getParamNormalized, setParamNormalized) touch only atomic values.

#include <atomic>

#include "edit_controller.h"
#include "parameters.h"
#include "units.h"

namespace tovrane::vst3fx {

class Controller final : public vst3::IEditController, public vst3::IUnitInfo {
  public:
    Controller();

    // FUnknown.
    // Any thread, may race with the audio call: touches only the count.
    vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** object) override;
    // Any thread, may race with the audio call: the count is atomic.
    vst3::uint32 PLUGIN_API addRef() override;
    // Any thread, may race with the audio call: the last release deletes the controller alone.
    vst3::uint32 PLUGIN_API release() override;

    // IPluginBase, IEditController.
    // Main thread, may race with the audio call: a flag of the controller's own.
    vst3::tresult PLUGIN_API initialize(vst3::FUnknown* context) override;
    // Main thread, may race with the audio call: a flag of the controller's own.
    vst3::tresult PLUGIN_API terminate() override;
    // Main thread, may race with the audio call and with the value calls: atomics.
    vst3::tresult PLUGIN_API setComponentState(vst3::IBStream* state) override;
    // Main thread, may race with the audio call and with the value calls: atomics.
    vst3::tresult PLUGIN_API setState(vst3::IBStream* state) override;
    // Main thread, may race with the audio call and with the value calls: atomics.
    vst3::tresult PLUGIN_API getState(vst3::IBStream* state) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::int32 PLUGIN_API getParameterCount() override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API getParameterInfo(vst3::int32 paramIndex,
                                              vst3::ParameterInfo& info) override;
    // Any thread, may race with the audio call: reads only its arguments.
    vst3::tresult PLUGIN_API getParamStringByValue(vst3::ParamID id,
                                                   vst3::ParamValue valueNormalized,
                                                   vst3::String128 string) override;
    // Any thread, may race with the audio call: reads only its arguments.
    vst3::tresult PLUGIN_API getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                                   vst3::ParamValue& valueNormalized) override;
    // Any thread, may race with the audio call: reads only its arguments.
    vst3::ParamValue PLUGIN_API normalizedParamToPlain(vst3::ParamID id,
                                                       vst3::ParamValue valueNormalized) override;
    // Any thread, may race with the audio call: reads only its arguments.
    vst3::ParamValue PLUGIN_API plainParamToNormalized(vst3::ParamID id,
                                                       vst3::ParamValue plainValue) override;
    // Any thread, may race with the audio call and with the calls that set values: atomics.
    vst3::ParamValue PLUGIN_API getParamNormalized(vst3::ParamID id) override;
    // Main thread or any, may race with the audio call and the other value calls: atomics.
    vst3::tresult PLUGIN_API setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    // Main thread, at set-up: may race with the audio call, not with setParamNormalized.
    vst3::tresult PLUGIN_API setComponentHandler(vst3::IComponentHandler* handler) override;
    // Main thread, may race with the audio call: no editor, touches nothing.
    vst3::IPlugView* PLUGIN_API createView(vst3::FIDString name) override;

    // IUnitInfo: one unit, the root, with the program list of the factory presets.
    // Any thread, may race with the audio call: a constant answer.
    vst3::int32 PLUGIN_API getUnitCount() override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API getUnitInfo(vst3::int32 unitIndex, vst3::UnitInfo& info) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::int32 PLUGIN_API getProgramListCount() override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API getProgramListInfo(vst3::int32 listIndex,
                                                vst3::ProgramListInfo& info) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex,
                                            vst3::String128 name) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API getProgramInfo(vst3::ProgramListID listId, vst3::int32 programIndex,
                                            vst3::CString attributeId,
                                            vst3::String128 attributeValue) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API hasProgramPitchNames(vst3::ProgramListID listId,
                                                  vst3::int32 programIndex) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API getProgramPitchName(vst3::ProgramListID listId,
                                                 vst3::int32 programIndex, vst3::int16 midiPitch,
                                                 vst3::String128 name) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::UnitID PLUGIN_API getSelectedUnit() override;
    // Any thread, may race with the audio call: the root stays selected, touches nothing.
    vst3::tresult PLUGIN_API selectUnit(vst3::UnitID unitId) override;
    // Any thread, may race with the audio call: a constant answer.
    vst3::tresult PLUGIN_API getUnitByBus(vst3::MediaType type, vst3::BusDirection dir,
                                          vst3::int32 busIndex, vst3::int32 channel,
                                          vst3::UnitID& unitId) override;
    // Any thread, may race with the audio call: refused, touches nothing.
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
