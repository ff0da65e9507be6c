#include "controller.h"

#include "saved_state.h"
#include "stream_io.h"

namespace tovrane::vst3fx {

using namespace vst3;

Controller::Controller() {
    for (int k = 0; k < kParamCount; ++k) {
        values_[k].store(kParameters[k].defaultValue, std::memory_order_relaxed);
    }
    values_[kBypassId].store(0.0f, std::memory_order_relaxed);
    values_[kGainReductionId].store(1.0f, std::memory_order_relaxed);
}

tresult PLUGIN_API Controller::queryInterface(const TUID iid, void** object) {
    if (object == nullptr) {
        return kInvalidArgument;
    }
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginBase::iid) ||
        sameUid(iid, IEditController::iid)) {
        *object = static_cast<IEditController*>(this);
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
    const uint32 left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

tresult PLUGIN_API Controller::initialize(FUnknown* /*context*/) {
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

// The same reading as the processor's setState, so both show the same values.
tresult PLUGIN_API Controller::setComponentState(IBStream* state) {
    if (state == nullptr) {
        return kInvalidArgument;
    }
    unsigned char bytes[kStateReadLimit];
    const std::size_t size = readStream(state, bytes, sizeof bytes);
    const ChunkInState chunk = findChunk(bytes, size);
    float values[kParamCount];
    for (int k = 0; k < kParamCount; ++k) {
        values[k] = values_[k].load(std::memory_order_relaxed);
    }
    if (!chunk.found || !applyChunk(chunk.bytes, chunk.size, values)) {
        return kResultFalse;
    }
    for (int k = 0; k < kParamCount; ++k) {
        values_[k].store(values[k], std::memory_order_relaxed);
    }
    if (chunk.bypass) {
        values_[kBypassId].store(1.0f, std::memory_order_relaxed);
    }
    return kResultOk;
}

tresult PLUGIN_API Controller::setState(IBStream* /*state*/) {
    return kResultOk;
}

tresult PLUGIN_API Controller::getState(IBStream* /*state*/) {
    return kResultOk;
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
    return isKnownParam(id) ? values_[id].load(std::memory_order_relaxed) : 0.0;
}

tresult PLUGIN_API Controller::setParamNormalized(ParamID id, ParamValue value) {
    float stored;
    if (!isKnownParam(id) || !storedValue(value, stored)) {
        return kInvalidArgument;
    }
    values_[id].store(stored, std::memory_order_relaxed);
    return kResultOk;
}

tresult PLUGIN_API Controller::setComponentHandler(IComponentHandler* /*handler*/) {
    return kResultOk;
}

IPlugView* PLUGIN_API Controller::createView(FIDString /*name*/) {
    return nullptr;
}

} // namespace tovrane::vst3fx
