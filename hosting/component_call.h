/*
 * Packs typed arguments into a parameter record on the stack and calls a component's entry
 * function with it. slotOf widens each argument to one long, callComponent stores the slots in
 * reverse and sets the header fields, and the entry's status comes straight back. The named
 * wrappers fix the selector and the argument types, which matters because a slot's content depends
 * on the type the template is given. The record is gone once the call returns, so a component must
 * not keep a pointer to it.
 */
#pragma once

// Component calls as the Component Manager makes them: the arguments packed into a
// ComponentParameters record (layout in Components.h: one 8-byte slot per argument, last
// argument first) and handed to the component's entry with the instance storage.

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "AudioUnit.h"

namespace tovrane::hosting {

using ComponentEntry = OSStatus (*)(ComponentParameters* params, void* storage);

namespace detail {
// Same header as ComponentParameters but with room for N slots. N of 0 still gets one element,
// since standard C++ has no zero-length arrays; paramSize then says 0 bytes.
template <std::size_t N> struct ParameterRecord {
    UInt8 flags;
    UInt8 paramSize;
    SInt16 what;
    UInt32 padding;
    long params[N > 0 ? N : 1];
};

template <typename T> long slotOf(T value) {
    static_assert(sizeof(T) <= sizeof(long) && std::is_trivially_copyable<T>::value,
                  "an argument fits one slot");
    // Zeroed first so that the bytes a narrow argument doesn't cover are 0. On a little-endian
    // machine an SInt16 of -1 gives 0xFFFF, with no sign extension, and a float of 1.0 gives
    // 0x3F800000, its bit pattern.
    long slot = 0;
    std::memcpy(&slot, &value, sizeof value);
    return slot;
}
} // namespace detail

// Calls entry with selector and the given arguments (the first argument first).
template <typename... Args>
OSStatus callComponent(ComponentEntry entry, void* storage, SInt16 selector, Args... args) {
    constexpr std::size_t count = sizeof...(Args);
    detail::ParameterRecord<count> record{};
    // Counts bytes, not arguments: five arguments at 8 bytes each give 40. The field is one byte
    // wide, so 31 such slots are the limit.
    record.paramSize = static_cast<UInt8>(count * sizeof(long));
    record.what = selector;
    const long slots[count > 0 ? count : 1] = {detail::slotOf(args)...};
    for (std::size_t i = 0; i < count; ++i) {
        // With three arguments, slots[0] goes to params[2] and slots[2] to params[0].
        record.params[count - 1 - i] = slots[i];
    }
    // The cast below works only if params starts where the entry looks for it, so a shifted offset
    // in either struct stops the build.
    static_assert(offsetof(detail::ParameterRecord<count>, params) ==
                      offsetof(ComponentParameters, params),
                  "same layout as ComponentParameters");
    return entry(reinterpret_cast<ComponentParameters*>(&record), storage);
}

// The calls of each selector, with the Audio Unit interface's argument order.
OSStatus openComponent(ComponentEntry entry, ComponentInstance instance);
OSStatus closeComponent(ComponentEntry entry, ComponentInstance instance);
OSStatus componentVersion(ComponentEntry entry, ComponentInstance instance);
OSStatus componentCanDo(ComponentEntry entry, ComponentInstance instance, SInt16 selector);
OSStatus audioUnitInitialize(ComponentEntry entry, ComponentInstance instance);
OSStatus audioUnitUninitialize(ComponentEntry entry, ComponentInstance instance);
OSStatus audioUnitGetPropertyInfo(ComponentEntry entry, ComponentInstance instance,
                                  AudioUnitPropertyID id, AudioUnitScope scope,
                                  AudioUnitElement element, UInt32* outDataSize,
                                  Boolean* outWritable);
OSStatus audioUnitGetProperty(ComponentEntry entry, ComponentInstance instance,
                              AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, void* outData, UInt32* ioDataSize);
OSStatus audioUnitSetProperty(ComponentEntry entry, ComponentInstance instance,
                              AudioUnitPropertyID id, AudioUnitScope scope,
                              AudioUnitElement element, const void* inData, UInt32 inDataSize);
OSStatus audioUnitGetParameter(ComponentEntry entry, ComponentInstance instance,
                               AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue* outValue);
OSStatus audioUnitSetParameter(ComponentEntry entry, ComponentInstance instance,
                               AudioUnitParameterID id, AudioUnitScope scope,
                               AudioUnitElement element, AudioUnitParameterValue value,
                               UInt32 bufferOffsetInFrames);
OSStatus audioUnitScheduleParameters(ComponentEntry entry, ComponentInstance instance,
                                     const AudioUnitParameterEvent* events, UInt32 count);
OSStatus audioUnitReset(ComponentEntry entry, ComponentInstance instance, AudioUnitScope scope,
                        AudioUnitElement element);
// Inline, unlike the others: a host makes this call for every block.
inline OSStatus audioUnitRender(ComponentEntry entry, ComponentInstance instance,
                                AudioUnitRenderActionFlags* ioActionFlags,
                                const AudioTimeStamp* inTimeStamp, UInt32 outputBusNumber,
                                UInt32 numberFrames, AudioBufferList* ioData) {
    // The flags, time stamp and buffer list go over as pointers, so the component can change the
    // flags and the buffer list in place for the caller.
    return callComponent(entry, instance->storage, kAudioUnitRenderSelect, ioActionFlags,
                         inTimeStamp, outputBusNumber, numberFrames, ioData);
}

} // namespace tovrane::hosting
