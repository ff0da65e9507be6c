// Drives one TovraneMono instance through TovraneMonoEntry with a sequence of component calls.
//
// Input: a sequence of operations, each one selector byte followed by its fields:
//   0 initialize   1 uninitialize   2 reset (scope, element bytes)
//   3 property info: id, scope, element; each out pointer present or null
//   4 get property: id, scope, element, buffer size byte (0 to 127; 255 asks for the size)
//   5 set property: id, scope, element, then a value built for that property (random bytes;
//     for properties that carry pointers, a callback, a string or another object a host owns)
//   6 set parameter: id, scope, element bytes, value u32, frame offset u16
//   7 get parameter: id, scope, element bytes
//   8 schedule parameters: count byte (0 to 4), each event as random fields
//   9 render: action flags, bus, frames u16, buffer count, channels per buffer, own or the
//     unit's buffers, and the input callback's samples, which are read from the stream as well
//   10 restore a saved state: a dictionary of up to 8 random keys and values
//   11 version, can-do or an unhandled selector
// Property and parameter ids are small numbers mostly, any 32-bit value sometimes; channel counts
// stay below 16 and slices below 16384 frames, sizes a host can allocate.
// Checked besides memory safety: nothing is written outside the caller's buffers, sizes answered
// never exceed the buffer given, a save after any sequence succeeds, and after all of it a
// freshly initialised stereo unit renders finite output within the clip level.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "au_plugin.h"
#include "byte_stream.h"
#include "component_call.h"
#include "fuzz_check.h"
#include "guarded_buffer.h"
#include "resident_module.h"
#include "unusual_samples.h"

using namespace tovrane::hosting;
using tovrane::fuzz::ByteStream;
using tovrane::fuzz::decodeSample;
using tovrane::fuzz::GuardedBuffer;

namespace {

ByteStream* callbackSamples = nullptr;

// The host's input callback: fills whatever buffers the unit offers with samples from the input.
OSStatus fuzzInput(void*, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                   AudioBufferList* io) {
    ByteStream& in = *callbackSamples;
    const std::uint8_t mode = in.u8();
    if (mode == 0xFF) {
        return -50; // the upstream source failed
    }
    if (mode & 1) {
        *flags |= kAudioUnitRenderAction_OutputIsSilence;
    }
    for (UInt32 b = 0; b < io->mNumberBuffers; ++b) {
        auto* samples = static_cast<float*>(io->mBuffers[b].mData);
        const UInt32 count = io->mBuffers[b].mDataByteSize / sizeof(float);
        for (UInt32 i = 0; samples != nullptr && i < count; ++i) {
            samples[i] = decodeSample<float>(in);
        }
    }
    return noErr;
}

AudioUnitPropertyID propertyId(ByteStream& in) {
    const std::uint8_t b = in.u8();
    return b < 40 ? b : in.u32();
}
AudioUnitScope scopeOf(ByteStream& in) {
    return in.u8() % 6;
}
AudioUnitElement elementOf(ByteStream& in) {
    const std::uint8_t b = in.u8();
    return b < 250 ? b % 3 : in.u32();
}

CFStringRef randomString(ByteStream& in) {
    char text[24] = {};
    in.bytes(text, in.below(sizeof text - 1));
    return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8);
}

// A CF object a host could hand over; the caller releases it.
CFTypeRef randomObject(ByteStream& in, const ComponentDescription& unit, int depth);

CFTypeRef randomNumber(ByteStream& in, const ComponentDescription& unit) {
    const std::uint8_t kind = in.u8() % 6;
    if (kind < 3) {
        // The unit's own codes and version, so that a restore gets past its checks.
        const SInt32 value = kind == 0   ? SInt32(0)
                             : kind == 1 ? static_cast<SInt32>(unit.componentSubType)
                                         : static_cast<SInt32>(unit.componentManufacturer);
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
    }
    if (kind == 3) {
        const double value = in.f64();
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &value);
    }
    const std::int64_t value = static_cast<std::int64_t>(in.u64());
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &value);
}

CFTypeRef randomData(ByteStream& in) {
    std::vector<UInt8> bytes;
    if (in.u8() & 1) {
        // A parameter record: scope, element, count, then (id, value bits) pairs.
        const UInt32 count = in.u8() % 5;
        for (UInt32 word : {UInt32(in.u8() % 3), UInt32(in.u8() % 2), count}) {
            for (int s = 24; s >= 0; s -= 8) {
                bytes.push_back(static_cast<UInt8>(word >> s));
            }
        }
        for (UInt32 i = 0; i < 2 * count; ++i) {
            const UInt32 word = (i % 2 == 0) ? in.u8() % 4 : in.u32();
            for (int s = 24; s >= 0; s -= 8) {
                bytes.push_back(static_cast<UInt8>(word >> s));
            }
        }
    } else {
        bytes.resize(in.below(48));
        in.bytes(bytes.data(), bytes.size());
    }
    return CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()));
}

CFMutableDictionaryRef randomDictionary(ByteStream& in, const ComponentDescription& unit,
                                        int depth) {
    static const char* const kKeys[] = {"version", "type", "subtype",      "manufacturer",
                                        "data",    "name", "element-name", "part"};
    CFMutableDictionaryRef dict = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    const int entries = in.u8() % 9;
    for (int i = 0; i < entries; ++i) {
        // Mostly the keys a saved state has, now and then any text.
        const bool ownKey = in.u8() >= 224;
        CFStringRef key =
            ownKey ? randomString(in) : __CFStringMakeConstantString(kKeys[in.u8() % 8]);
        CFTypeRef value = depth < 2 ? randomObject(in, unit, depth) : randomNumber(in, unit);
        CFDictionarySetValue(dict, key, value);
        CFRelease(value);
        if (ownKey) {
            CFRelease(key);
        }
    }
    return dict;
}

CFTypeRef randomObject(ByteStream& in, const ComponentDescription& unit, int depth) {
    switch (in.u8() % 4) {
    case 0:
        return randomNumber(in, unit);
    case 1:
        return randomData(in);
    case 2:
        return randomString(in);
    default:
        return randomDictionary(in, unit, depth + 1);
    }
}

void getProperty(AuPlugin& au, ByteStream& in) {
    const AudioUnitPropertyID id = propertyId(in);
    const AudioUnitScope scope = scopeOf(in);
    const AudioUnitElement element = elementOf(in);
    const std::uint8_t request = in.u8();
    if (request == 0xFF) {
        UInt32 size = 0;
        au.getProperty(id, scope, element, nullptr, &size);
        return;
    }
    GuardedBuffer buffer(request % 128);
    std::memset(buffer.data(), 0, buffer.size());
    UInt32 size = static_cast<UInt32>(buffer.size());
    const OSStatus result = au.getProperty(id, scope, element, buffer.data(), &size);
    FUZZ_CHECK(buffer.guardsIntact());
    if (result == noErr) {
        FUZZ_CHECK(size <= buffer.size());
        // Objects handed out with a reference the caller owns.
        if (id == kAudioUnitProperty_ClassInfo || id == kAudioUnitProperty_ElementName) {
            CFTypeRef object;
            std::memcpy(&object, buffer.data(), sizeof object);
            FUZZ_CHECK(object != nullptr);
            CFRelease(object);
        }
    }
}

void setProperty(AuPlugin& au, ByteStream& in) {
    const AudioUnitPropertyID id = propertyId(in);
    const AudioUnitScope scope = scopeOf(in);
    const AudioUnitElement element = elementOf(in);
    const std::uint8_t shortBy = in.u8() % 16 == 0 ? 1 : 0; // now and then one byte too few
    switch (id) {
    case kAudioUnitProperty_ClassInfo:
    case kAudioUnitProperty_ElementName: {
        CFTypeRef object = nullptr;
        const std::uint8_t kind = in.u8() % 3;
        if (kind == 0) {
            object = randomString(in);
        } else if (kind == 1) {
            object = randomObject(in, au.description(), 0);
        }
        au.setProperty(id, scope, element, &object, sizeof object - shortBy);
        if (object != nullptr) {
            CFRelease(object);
        }
        return;
    }
    case kAudioUnitProperty_SetRenderCallback: {
        AURenderCallbackStruct callback{(in.u8() & 1) ? &fuzzInput : nullptr, nullptr};
        au.setProperty(id, scope, element, &callback, sizeof callback - shortBy);
        return;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        const UInt32 frames = in.below(16384);
        au.setProperty(id, scope, element, &frames, sizeof frames - shortBy);
        return;
    }
    case kAudioUnitProperty_StreamFormat: {
        AudioStreamBasicDescription f{};
        in.bytes(&f, sizeof f);
        if (in.u8() & 1) {
            // Close to what the unit takes: a canonical float format with random rate and width.
            const bool interleaved = in.u8() & 1;
            f.mFormatID = kAudioFormatLinearPCM;
            f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked |
                             (interleaved ? 0 : kAudioFormatFlagIsNonInterleaved);
            f.mChannelsPerFrame %= 16;
            f.mBytesPerFrame = f.mBytesPerPacket = 4 * (interleaved ? f.mChannelsPerFrame : 1);
            f.mFramesPerPacket = 1;
            f.mBitsPerChannel = 32;
        } else {
            f.mChannelsPerFrame %= 16;
        }
        au.setProperty(id, scope, element, &f, sizeof f - shortBy);
        return;
    }
    default: {
        GuardedBuffer value(in.below(64));
        in.bytes(value.data(), value.size());
        au.setProperty(id, scope, element, value.size() > 0 ? value.data() : nullptr,
                       static_cast<UInt32>(value.size()));
        return;
    }
    }
}

void render(AuPlugin& au, ByteStream& in) {
    AudioUnitRenderActionFlags flags = in.u8() & 1 ? kAudioUnitRenderAction_OutputIsSilence : 0;
    const UInt32 bus = in.u8() < 250 ? 0 : in.u32();
    const UInt32 frames = in.below(1300);
    const UInt32 buffers = in.u8() % 4;
    const UInt32 perBuffer = 1 + in.u8() % 2;
    const bool unitBuffers = in.u8() % 4 == 0;
    const UInt32 shortBy = in.u8() % 8 == 0 ? 4 : 0;
    std::vector<std::unique_ptr<GuardedBuffer>> storage;
    std::vector<AudioBuffer> list(buffers + 1);
    auto* io = reinterpret_cast<AudioBufferList*>(list.data());
    io->mNumberBuffers = buffers;
    for (UInt32 b = 0; b < buffers; ++b) {
        UInt32 bytes = frames * perBuffer * sizeof(float);
        bytes = bytes >= shortBy ? bytes - shortBy : 0;
        storage.push_back(std::make_unique<GuardedBuffer>(bytes));
        io->mBuffers[b] = {perBuffer, bytes, unitBuffers ? nullptr : storage.back()->data()};
    }
    AudioTimeStamp stamp{};
    stamp.mFlags = 1;
    callbackSamples = &in;
    audioUnitRender(au.entry(), au.instance(), &flags, &stamp, bus, frames, io);
    callbackSamples = nullptr;
    for (const auto& buffer : storage) {
        FUZZ_CHECK(buffer->guardsIntact());
    }
}

void scheduleParameters(AuPlugin& au, ByteStream& in) {
    const UInt32 count = in.u8() % 5;
    std::vector<AudioUnitParameterEvent> events(count > 0 ? count : 1);
    for (UInt32 i = 0; i < count; ++i) {
        in.bytes(&events[i], sizeof events[i]);
        events[i].scope %= 6;
        events[i].element %= 3;
    }
    au.scheduleParameters(count > 0 ? events.data() : nullptr, count);
}

void otherSelector(AuPlugin& au, ByteStream& in) {
    // Selectors the unit does not handle still get valid argument slots.
    static const SInt16 kUnhandled[] = {8, 10, 12, 13, 15, 16, 18, 100, -5, -6, -7, 0x7FFF};
    std::uint64_t scratch[8] = {};
    const std::uint8_t kind = in.u8();
    switch (kind % 3) {
    case 0:
        FUZZ_CHECK(au.version() == 0x00010000u);
        return;
    case 1:
        componentCanDo(au.entry(), au.instance(), static_cast<SInt16>(in.u16()));
        return;
    default:
        callComponent(au.entry(), au.instance(), kUnhandled[kind % 12], &scratch[0], &scratch[2],
                      &scratch[4], &scratch[6]);
        return;
    }
}

// A save works after anything, and a fresh stereo setup renders a quiet sine cleanly.
void checkStillRenders(AuPlugin& au) {
    CFPropertyListRef state = nullptr;
    FUZZ_CHECK(au.saveState(state) == noErr && state != nullptr);
    CFRelease(state);

    au.uninitialize();
    FUZZ_CHECK(au.setUInt32Property(kAudioUnitProperty_BypassEffect, 0) == noErr);
    FUZZ_CHECK(au.connectInput(true) == noErr);
    FUZZ_CHECK(au.setUInt32Property(kAudioUnitProperty_MaximumFramesPerSlice, 1156) == noErr);
    FUZZ_CHECK(au.setStreamFormat(44100.0, 2) == noErr);
    FUZZ_CHECK(au.initialize() == noErr);
    for (UInt32 k = 0; k < 3; ++k) {
        FUZZ_CHECK(au.setParameter(k, 0.5f) == noErr);
    }
    constexpr UInt32 kFrames = 512;
    std::vector<float> left(kFrames), right(kFrames), outL(kFrames), outR(kFrames);
    for (UInt32 i = 0; i < kFrames; ++i) {
        left[i] = static_cast<float>(0.25 * std::sin(0.05 * i));
        right[i] = -left[i];
    }
    const float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    FUZZ_CHECK(au.render(inputs, outputs, kFrames) == noErr);
    for (UInt32 i = 0; i < kFrames; ++i) {
        FUZZ_CHECK(std::isfinite(outL[i]) && std::fabs(outL[i]) <= 0.96f);
        FUZZ_CHECK(std::isfinite(outR[i]) && std::fabs(outR[i]) <= 0.96f);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovrane::fuzz::keepLoaded(TOVRANE_MONO_PATH);
    ByteStream in(data, size);
    AuPlugin au(TOVRANE_MONO_PATH);
    while (!in.done()) {
        switch (in.u8() % 12) {
        case 0:
            audioUnitInitialize(au.entry(), au.instance());
            break;
        case 1:
            audioUnitUninitialize(au.entry(), au.instance());
            break;
        case 2: {
            const AudioUnitScope scope = scopeOf(in);
            audioUnitReset(au.entry(), au.instance(), scope, elementOf(in));
            break;
        }
        case 3: {
            const AudioUnitPropertyID id = propertyId(in);
            const AudioUnitScope scope = scopeOf(in);
            const AudioUnitElement element = elementOf(in);
            const std::uint8_t outs = in.u8();
            UInt32 dataSize = 0;
            Boolean writable = 0;
            au.getPropertyInfo(id, scope, element, (outs & 1) ? &dataSize : nullptr,
                               (outs & 2) ? &writable : nullptr);
            break;
        }
        case 4:
            getProperty(au, in);
            break;
        case 5:
            setProperty(au, in);
            break;
        case 6: {
            const UInt32 id = in.u8() < 250 ? in.u8() % 4 : in.u32();
            const AudioUnitScope scope = scopeOf(in);
            const AudioUnitElement element = elementOf(in);
            const float value = in.f32();
            audioUnitSetParameter(au.entry(), au.instance(), id, scope, element, value, in.u16());
            break;
        }
        case 7: {
            const UInt32 id = in.u8() < 250 ? in.u8() % 4 : in.u32();
            const AudioUnitScope scope = scopeOf(in);
            const AudioUnitElement element = elementOf(in);
            AudioUnitParameterValue value = 0.0f;
            audioUnitGetParameter(au.entry(), au.instance(), id, scope, element,
                                  (in.u8() & 1) ? &value : nullptr);
            break;
        }
        case 8:
            scheduleParameters(au, in);
            break;
        case 9:
            render(au, in);
            break;
        case 10: {
            CFMutableDictionaryRef state = randomDictionary(in, au.description(), 0);
            const OSStatus result = au.restoreState(state);
            FUZZ_CHECK(result == noErr || result == kAudioUnitErr_InvalidPropertyValue);
            CFRelease(state);
            break;
        }
        default:
            otherSelector(au, in);
            break;
        }
    }
    checkStillRenders(au);
    return 0;
}
