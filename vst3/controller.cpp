/*
 * Answers the host's questions about parameters, presets and units from one array of normalised
 * values indexed by parameter ID. Edits, restored states and presets all write into that array,
 * and the getters and the saved state read it back, so no second copy has to be kept in step. Its
 * entries are atomics accessed with relaxed order: each value is whole on its own, but nothing
 * orders one against another. The object counts its own references and deletes itself at zero, and
 * it holds one reference on the host's handler while it has one.
 */
#include "controller.h"

#include <optional>

#include "saved_state.h"
#include "text16.h"

namespace tovrane::vst3fx {

using namespace vst3;

Controller::Controller() {
    // The table position k doubles as the parameter ID here, since getParamNormalized and
    // setParamNormalized index the same array by ID.
    for (int k = 0; k < kParamCount; ++k) {
        values_[k].store(kParameters[k].defaultValue, std::memory_order_relaxed);
    }
    values_[kBypassId].store(0.0f, std::memory_order_relaxed);
    values_[kGainReductionId].store(1.0f, std::memory_order_relaxed);
    values_[kProgramId].store(0.0f, std::memory_order_relaxed);
}

Controller::~Controller() {
    // Gives back the reference setComponentHandler took; a host that never set a handler, or
    // cleared it with null, leaves nothing to release.
    if (handler_ != nullptr) {
        handler_->release();
    }
}

tresult PLUGIN_API Controller::queryInterface(const TUID iid, void** object) {
    if (object == nullptr) {
        return kInvalidArgument;
    }
    // FUnknown is answered through the IEditController base whichever interface the host asks
    // from, so comparing two FUnknown pointers tells whether they are the same object.
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginBase::iid) ||
        sameUid(iid, IEditController::iid)) {
        *object = static_cast<IEditController*>(this);
        // The caller receives its own reference and must release it.
        addRef();
        return kResultOk;
    }
    if (sameUid(iid, IUnitInfo::iid)) {
        *object = static_cast<IUnitInfo*>(this);
        addRef();
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API Controller::addRef() {
    return references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 PLUGIN_API Controller::release() {
    // fetch_sub returns the count before the subtraction, so a count of 1 gives left = 0 and
    // deletes. Acquire-release order makes the other threads' earlier work on the object visible
    // before the destructor runs. The result sits in a local because no member may be read after
    // the delete.
    const uint32 left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

tresult PLUGIN_API Controller::initialize(FUnknown* /*context*/) {
    // A second initialize without a terminate between them is refused with kResultFalse and
    // changes nothing.
    if (initialized_) {
        return kResultFalse;
    }
    initialized_ = true;
    return kResultOk;
}

tresult PLUGIN_API Controller::terminate() {
    initialized_ = false;
    return kResultOk;
}

// readState, as in the processor's setState, so both show the same values.
tresult PLUGIN_API Controller::setComponentState(IBStream* state) {
    bool bypassed = false;
    const tresult r = readState(state, values_, bypassed);
    if (bypassed) {
        values_[kBypassId].store(1.0f, std::memory_order_relaxed);
    }
    return r;
}

// The controller's own state is the values it shows, in the same 12 bytes. A host may save the
// processor's state before the processor has seen the host's latest edits (Ardour does, when
// values are set while nothing runs); it restores the controller after the processor and then
// sends the controller's values on to it, so the edits survive.
tresult PLUGIN_API Controller::setState(IBStream* state) {
    return setComponentState(state);
}

tresult PLUGIN_API Controller::getState(IBStream* state) {
    return writeState(state, values_);
}

int32 PLUGIN_API Controller::getParameterCount() {
    return kVst3ParamCount;
}

tresult PLUGIN_API Controller::getParameterInfo(int32 paramIndex, vst3::ParameterInfo& info) {
    return fillParameterInfo(paramIndex, info) ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Controller::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                     String128 string) {
    if (!isKnownParam(id) || string == nullptr) {
        return kInvalidArgument;
    }
    valueText(id, valueNormalized, string);
    return kResultOk;
}

tresult PLUGIN_API Controller::getParamValueByString(ParamID id, TChar* string,
                                                     ParamValue& valueNormalized) {
    return valueFromText(id, string, valueNormalized) ? kResultOk : kResultFalse;
}

// Plain values are the normalised ones, but for the meter's dB.
ParamValue PLUGIN_API Controller::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
    return toPlain(id, valueNormalized);
}

ParamValue PLUGIN_API Controller::plainParamToNormalized(ParamID id, ParamValue plainValue) {
    return toNormalized(id, plainValue);
}

ParamValue PLUGIN_API Controller::getParamNormalized(ParamID id) {
    // The ID is the array index, so the check must come before the load; an unknown ID reads as 0.
    return isKnownParam(id) ? values_[id].load(std::memory_order_relaxed) : 0.0;
}

tresult PLUGIN_API Controller::setParamNormalized(ParamID id, ParamValue value) {
    // An unknown ID and a value storedValue does not take both end as an empty optional, so either
    // is refused before anything changes. What is kept is a float: a double such as 0.1 does not
    // read back exactly.
    const std::optional<float> stored = isKnownParam(id) ? storedValue(value) : std::nullopt;
    if (!stored) {
        return kInvalidArgument;
    }
    values_[id].store(*stored, std::memory_order_relaxed);
    if (id == kProgramId) {
        // A preset sets the three values, as the processor does when the change reaches it.
        storePreset(presetAt(*stored), values_);
        // The three values changed without the host setting them, so it is told to read them
        // again. This comes after storePreset, or the host could fetch the old ones. Without a
        // handler the preset still applies, only unannounced.
        if (handler_ != nullptr) {
            handler_->restartComponent(kParamValuesChanged);
        }
    }
    return kResultOk;
}

tresult PLUGIN_API Controller::setComponentHandler(IComponentHandler* handler) {
    // The new handler is retained before the old one is released: if the host passes the same
    // handler again, releasing first could drop its last reference and leave a dead pointer.
    if (handler != nullptr) {
        handler->addRef();
    }
    if (handler_ != nullptr) {
        handler_->release();
    }
    handler_ = handler;
    return kResultOk;
}

IPlugView* PLUGIN_API Controller::createView(FIDString /*name*/) {
    return nullptr;
}

int32 PLUGIN_API Controller::getUnitCount() {
    return 1;
}

tresult PLUGIN_API Controller::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    if (unitIndex != 0) {
        return kInvalidArgument;
    }
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    toText16("Root", info.name);
    // Ties the root unit to the preset list: getProgramListInfo reports the same ID, and
    // getProgramName accepts no other.
    info.programListId = kPresetListId;
    return kResultOk;
}

int32 PLUGIN_API Controller::getProgramListCount() {
    return 1;
}

tresult PLUGIN_API Controller::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
    if (listIndex != 0) {
        return kInvalidArgument;
    }
    info.id = kPresetListId;
    toText16("Factory presets", info.name);
    info.programCount = kPresetCount;
    return kResultOk;
}

tresult PLUGIN_API Controller::getProgramName(ProgramListID listId, int32 programIndex,
                                              String128 name) {
    // Valid indexes run from 0 to kPresetCount - 1; the check guards the table read below.
    if (listId != kPresetListId || programIndex < 0 || programIndex >= kPresetCount ||
        name == nullptr) {
        return kInvalidArgument;
    }
    toText16(kFactoryPresets[programIndex].label, name);
    return kResultOk;
}

tresult PLUGIN_API Controller::getProgramInfo(ProgramListID, int32, CString, String128) {
    return kResultFalse;
}

tresult PLUGIN_API Controller::hasProgramPitchNames(ProgramListID, int32) {
    return kResultFalse;
}

tresult PLUGIN_API Controller::getProgramPitchName(ProgramListID, int32, int16, String128) {
    return kResultFalse;
}

UnitID PLUGIN_API Controller::getSelectedUnit() {
    return kRootUnitId;
}

tresult PLUGIN_API Controller::selectUnit(UnitID unitId) {
    return unitId == kRootUnitId ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API Controller::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) {
    // With a single unit, every bus belongs to the root, so the arguments are not looked at.
    unitId = kRootUnitId;
    return kResultOk;
}

tresult PLUGIN_API Controller::setUnitProgramData(int32, int32, IBStream*) {
    return kNotImplemented;
}

} // namespace tovrane::vst3fx
