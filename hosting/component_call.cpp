/*
 * Turns each typed host call into one callComponent with the matching selector, so callers don't
 * build a parameter record themselves. The wrappers hold no state: apart from openComponent, they
 * read instance->storage at the moment of the call, and they hand back the entry's status
 * unchanged. openComponent has to run first, because the storage the others pass is what the
 * component set while opening. closeComponent ends that life, and a closed instance must not be
 * called again. Entry and instance are used unchecked, so both must be valid.
 */
#include "component_call.h"

namespace tovrane::hosting {

// The open call passes the new instance itself; every other call passes the storage it set.
OSStatus openComponent(ComponentEntry entry, ComponentInstance instance) {
    // Storage is null because the component has none yet; it gets the instance as its single
    // argument so that it can record its storage there for the later calls.
    return callComponent(entry, nullptr, kComponentOpenSelect, instance);
}

OSStatus closeComponent(ComponentEntry entry, ComponentInstance instance) {
    // Close hands over both the storage, as the entry's second argument, and the instance itself,
    // in params[0].
    return callComponent(entry, instance->storage, kComponentCloseSelect, instance);
}

OSStatus componentVersion(ComponentEntry entry, ComponentInstance instance) {
    return callComponent(entry, instance->storage, kComponentVersionSelect);
}

OSStatus componentCanDo(ComponentEntry entry, ComponentInstance instance, SInt16 selector) {
    return callComponent(entry, instance->storage, kComponentCanDoSelect, selector);
}

OSStatus audioUnitInitialize(ComponentEntry entry, ComponentInstance instance) {
    return callComponent(entry, instance->storage, kAudioUnitInitializeSelect);
}

OSStatus audioUnitUninitialize(ComponentEntry entry, ComponentInstance instance) {
    return callComponent(entry, instance->storage, kAudioUnitUninitializeSelect);
}

OSStatus audioUnitGetPropertyInfo(ComponentEntry entry, ComponentInstance instance,
                                  AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* outDataSize,
                                  Boolean* outWritable) {
    return callComponent(entry, instance->storage, kAudioUnitGetPropertyInfoSelect, id, scope,
                         element, outDataSize, outWritable);
}

OSStatus audioUnitGetProperty(ComponentEntry entry, ComponentInstance instance,
                              AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, UInt32* ioDataSize) {
    return callComponent(entry, instance->storage, kAudioUnitGetPropertySelect, id, scope, element,
                         outData, ioDataSize);
}

OSStatus audioUnitSetProperty(ComponentEntry entry, ComponentInstance instance,
                              AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* inData, UInt32 inDataSize) {
    return callComponent(entry, instance->storage, kAudioUnitSetPropertySelect, id, scope, element,
                         inData, inDataSize);
}

OSStatus audioUnitGetParameter(ComponentEntry entry, ComponentInstance instance,
                               AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue) {
    return callComponent(entry, instance->storage, kAudioUnitGetParameterSelect, id, scope, element,
                         outValue);
}

OSStatus audioUnitSetParameter(ComponentEntry entry, ComponentInstance instance,
                               AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               UInt32 bufferOffsetInFrames) {
    // Five arguments fill 40 bytes: id lands in params[4], and bufferOffsetInFrames, the last, in
    // params[0]. The value goes over as its raw bits, not converted to an integer.
    return callComponent(entry, instance->storage, kAudioUnitSetParameterSelect, id, scope, element,
                         value, bufferOffsetInFrames);
}

OSStatus audioUnitScheduleParameters(ComponentEntry entry, ComponentInstance instance,
                                     const AudioUnitParameterEvent* events, UInt32 count) {
    // The record holds the events pointer, not the events, so the array must stay alive for the
    // call.
    return callComponent(entry, instance->storage, kAudioUnitScheduleParametersSelect, events,
                         count);
}

OSStatus audioUnitReset(ComponentEntry entry, ComponentInstance instance, AudioUnitScope scope,
                        AudioUnitElement element) {
    return callComponent(entry, instance->storage, kAudioUnitResetSelect, scope, element);
}

} // namespace tovrane::hosting
