/*
 * Hosts one Audio Unit component straight from its shared library, making every call through the
 * entry function that a text registration next to the library names. The constructor reads that
 * registration, loads the module, opens the instance and installs the input callback. Property,
 * parameter and state calls are thin wrappers that hand the entry and the instance to the
 * component. For a render, the caller's channel pointers go into two buffer lists shaped ahead of
 * time for the current channel count, and the unit pulls its input back through the callback. Most
 * failures come back as an OSStatus; loading, opening and the Float64 getters throw HostError
 * instead.
 */
#include "au_plugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "host_error.h"

namespace tovrane::hosting {

namespace {

// The registration beside the module: TovraneMono.so reads TovraneMono.registration.
std::map<std::string, std::string> readRegistration(const std::string& modulePath) {
    const std::size_t dot = modulePath.rfind('.');
    const std::size_t slash = modulePath.rfind('/');
    // A dot counts as an extension only after the last slash: "/a.b/Mono" has its dot in a
    // directory name, so the whole path is kept and ".registration" is appended to it.
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string path =
        (hasExtension ? modulePath.substr(0, dot) : modulePath) + ".registration";
    std::ifstream file(path);
    if (!file) {
        throw HostError("cannot read the component registration " + path);
    }
    std::map<std::string, std::string> entries;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Only the first space splits key from value, so a value may hold spaces itself, as a
        // four-character code can. A line without a space is skipped, and a repeated key keeps its
        // last value.
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) {
            entries[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    for (const char* key : {"type", "subtype", "manufacturer", "entry"}) {
        // The count test comes first, so that entries[key] doesn't insert an empty value for a
        // missing key. The three codes must have exactly four characters because fourCharCode
        // indexes them unchecked; the entry is a symbol name of any length.
        if (entries.count(key) == 0 || (std::string(key) != "entry" && entries[key].size() != 4)) {
            throw HostError(path + ": missing or malformed \"" + key + "\"");
        }
    }
    return entries;
}

// Packs the first character into the highest byte: "abcd" becomes 0x61626364. The UInt8 cast keeps
// a character above 127 from sign-extending into the other bytes. The code must hold at least four
// characters.
OSType fourCharCode(const std::string& code) {
    return (OSType(UInt8(code[0])) << 24) | (OSType(UInt8(code[1])) << 16) |
           (OSType(UInt8(code[2])) << 8) | OSType(UInt8(code[3]));
}

std::string codeText(OSType code) {
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

// Builds a variable-length AudioBufferList inside a vector of AudioBuffer, which gives it the
// right alignment. The one extra element makes room for the count that precedes the buffers: two
// buffers take three elements. The list lives in the storage, so calling this again on the same
// vector can invalidate earlier pointers to it.
AudioBufferList* listIn(std::vector<AudioBuffer>& storage, std::uint32_t buffers) {
    storage.assign(buffers + 1, AudioBuffer{0, 0, nullptr});
    auto* list = reinterpret_cast<AudioBufferList*>(storage.data());
    list->mNumberBuffers = buffers;
    return list;
}

// Valid only after listIn has shaped the storage.
AudioBufferList& listOf(std::vector<AudioBuffer>& storage) {
    return *reinterpret_cast<AudioBufferList*>(storage.data());
}

} // namespace

AuPlugin::AuPlugin(const std::string& modulePath) {
    // Read before the module is loaded, so a bad registration throws with nothing to release.
    const auto registration = readRegistration(modulePath);
    module_ = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_ == nullptr) {
        throw HostError("cannot load " + modulePath + ": " + dlerror());
    }
    entry_ = reinterpret_cast<ComponentEntry>(dlsym(module_, registration.at("entry").c_str()));
    if (entry_ == nullptr) {
        // The destructor doesn't run when a constructor throws, so each failure from here on
        // unloads the module itself.
        dlclose(module_);
        throw HostError(modulePath + " has no entry " + registration.at("entry"));
    }
    instance_.description = {fourCharCode(registration.at("type")),
                             fourCharCode(registration.at("subtype")),
                             fourCharCode(registration.at("manufacturer")), 0, 0};
    // The component gets the address of instance_, and connectInput registers this, so the object
    // has to stay at one address while it is open.
    const OSStatus opened = openComponent(entry_, &instance_);
    if (opened != noErr || instance_.storage == nullptr) {
        dlclose(module_);
        throw HostError("opening " + modulePath + " failed with status " + std::to_string(opened));
    }
    shapeRenderLists();
    connectInput(true);
    timeStamp_.mFlags = 1; // sample time valid
}

AuPlugin::~AuPlugin() {
    // Closing runs code inside the module, so it must come before dlclose.
    closeComponent(entry_, &instance_);
    dlclose(module_);
}

// Disconnecting sets the same property with a null callback.
OSStatus AuPlugin::connectInput(bool connected) {
    AURenderCallbackStruct callback{connected ? &AuPlugin::inputCallback : nullptr, this};
    return setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                       sizeof callback);
}

OSStatus AuPlugin::setStreamFormat(double sampleRate, std::uint32_t channels) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = sampleRate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved;
    // Non-interleaved data puts each channel in its own buffer, so a frame is one float, 4 bytes,
    // whatever the channel count.
    f.mBytesPerPacket = f.mBytesPerFrame = sizeof(float);
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return setStreamFormat(f);
}

OSStatus AuPlugin::setStreamFormat(const AudioStreamBasicDescription& format) {
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        const OSStatus result =
            setProperty(kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
        if (result != noErr) {
            return result;
        }
    }
    // Reached only when both scopes took the format; until then channels_ and the render lists
    // keep their previous shape.
    channels_ = format.mChannelsPerFrame;
    shapeRenderLists();
    return noErr;
}

void AuPlugin::shapeRenderLists() {
    listIn(inputList_, channels_);
    listIn(outputList_, channels_);
}

OSStatus AuPlugin::initialize() {
    return audioUnitInitialize(entry_, &instance_);
}

OSStatus AuPlugin::uninitialize() {
    return audioUnitUninitialize(entry_, &instance_);
}

OSStatus AuPlugin::reset() {
    return audioUnitReset(entry_, &instance_, kAudioUnitScope_Global, 0);
}

OSStatus AuPlugin::setParameter(std::uint32_t id, float value) {
    return audioUnitSetParameter(entry_, &instance_, id, kAudioUnitScope_Global, 0, value, 0);
}

OSStatus AuPlugin::getParameter(std::uint32_t id, float& value) {
    return audioUnitGetParameter(entry_, &instance_, id, kAudioUnitScope_Global, 0, &value);
}

OSStatus AuPlugin::parameterInfo(std::uint32_t id, ParameterInfo& info) {
    AudioUnitParameterInfo record{};
    UInt32 size = sizeof record;
    // The parameter id travels as the element of the property. The caller's info is left alone on
    // failure.
    const OSStatus result =
        getProperty(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &record, &size);
    if (result == noErr) {
        info = {record.name,         record.minValue, record.maxValue,
                record.defaultValue, record.flags,    record.unit};
    }
    return result;
}

// Called by the unit during a render to fetch its input. With no source set it reports success and
// leaves ioData as it was.
OSStatus AuPlugin::inputCallback(void* refCon, AudioUnitRenderActionFlags* ioActionFlags,
                                 const AudioTimeStamp*, UInt32, UInt32 inNumberFrames,
                                 AudioBufferList* ioData) {
    auto* self = static_cast<AuPlugin*>(refCon);
    const AudioBufferList* source = self->inputSource_;
    if (source == nullptr) {
        return noErr;
    }
    *ioActionFlags |= self->inputFlags_;
    // Buffers beyond the shorter of the two lists are left alone.
    const UInt32 buffers = std::min(source->mNumberBuffers, ioData->mNumberBuffers);
    const UInt32 bytesPerChannel = inNumberFrames * UInt32(sizeof(float));
    // By reference, the unit's list is pointed at the source's memory and nothing is copied;
    // otherwise the samples go into the buffers the unit supplied. Sizes scale with the channels
    // in a buffer: 256 frames make 1024 bytes for one channel and 2048 for two interleaved.
    if (self->inputByReference_) {
        for (UInt32 b = 0; b < buffers; ++b) {
            ioData->mBuffers[b].mData = source->mBuffers[b].mData;
            ioData->mBuffers[b].mDataByteSize =
                bytesPerChannel * source->mBuffers[b].mNumberChannels;
        }
    } else {
        copyInput(*source, *ioData, buffers, bytesPerChannel);
    }
    // Records the pointer the first buffer ends up with, after any replacement above.
    self->lastInputData_ = ioData->mNumberBuffers > 0 ? ioData->mBuffers[0].mData : nullptr;
    return noErr;
}

void AuPlugin::copyInput(const AudioBufferList& source, AudioBufferList& ioData, UInt32 buffers,
                         UInt32 bytesPerChannel) {
    for (UInt32 b = 0; b < buffers; ++b) {
        const AudioBuffer& from = source.mBuffers[b];
        AudioBuffer& to = ioData.mBuffers[b];
        // Source and destination can be the same memory, which memcpy doesn't allow.
        if (to.mData != from.mData) {
            std::memcpy(to.mData, from.mData, bytesPerChannel * from.mNumberChannels);
        }
    }
}

// Both in and out must hold channels_ pointers, each to at least frames samples.
OSStatus AuPlugin::render(const float* const* in, float* const* out, std::uint32_t frames) {
    // The lists have their shape already (shapeRenderLists); a render only points them at this
    // call's buffers. The count is set again in case the unit changed it.
    AudioBufferList& input = listOf(inputList_);
    AudioBufferList& output = listOf(outputList_);
    input.mNumberBuffers = output.mNumberBuffers = channels_;
    const UInt32 bytes = frames * UInt32(sizeof(float));
    for (std::uint32_t c = 0; c < channels_; ++c) {
        input.mBuffers[c] = {1, bytes, const_cast<float*>(in[c])};
        output.mBuffers[c] = {1, bytes, out[c]};
    }
    // The unit writes only the output buffers it is given, so the input stays untouched.
    setInput(&input, 0, true);
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus result = renderList(flags, output, frames);
    // The input list points at the caller's buffers, so it is detached before returning, after a
    // failed render too.
    setInput(nullptr);
    return result;
}

OSStatus AuPlugin::getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope,
                                   AudioUnitElement element, UInt32* size, Boolean* writable) {
    return audioUnitGetPropertyInfo(entry_, &instance_, id, scope, element, size, writable);
}

OSStatus AuPlugin::getProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, void* data, UInt32* size) {
    return audioUnitGetProperty(entry_, &instance_, id, scope, element, data, size);
}

OSStatus AuPlugin::setProperty(AudioUnitPropertyID id, AudioUnitScope scope,
                               AudioUnitElement element, const void* data, UInt32 size) {
    return audioUnitSetProperty(entry_, &instance_, id, scope, element, data, size);
}

OSStatus AuPlugin::setUInt32Property(AudioUnitPropertyID id, UInt32 value) {
    return setProperty(id, kAudioUnitScope_Global, 0, &value, sizeof value);
}

OSStatus AuPlugin::scheduleParameters(const AudioUnitParameterEvent* events, UInt32 count) {
    return audioUnitScheduleParameters(entry_, &instance_, events, count);
}

// The property's value is the reference itself, so its address and pointer size are passed, here
// and in restoreState.
OSStatus AuPlugin::saveState(CFPropertyListRef& state) {
    UInt32 size = sizeof state;
    return getProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size);
}

OSStatus AuPlugin::restoreState(CFPropertyListRef state) {
    return setProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                       sizeof state);
}

std::uint32_t AuPlugin::version() {
    return static_cast<std::uint32_t>(componentVersion(entry_, &instance_));
}

// The return value has no room for a status, so a failure throws.
double AuPlugin::globalFloat64(AudioUnitPropertyID id) {
    Float64 value = 0.0;
    UInt32 size = sizeof value;
    const OSStatus result = getProperty(id, kAudioUnitScope_Global, 0, &value, &size);
    if (result != noErr) {
        throw HostError("property " + std::to_string(id) + " failed with status " +
                        std::to_string(result));
    }
    return value;
}

double AuPlugin::latencySeconds() {
    return globalFloat64(kAudioUnitProperty_Latency);
}

double AuPlugin::tailSeconds() {
    return globalFloat64(kAudioUnitProperty_TailTime);
}

std::string AuPlugin::componentCodes() {
    const ComponentDescription& d = instance_.description;
    return codeText(d.componentType) + "/" + codeText(d.componentSubType) + "/" +
           codeText(d.componentManufacturer);
}

// Describes buffers the caller owns, without copying them. Null data gives every buffer a null
// mData, which by Audio Unit convention asks the unit to supply its own memory; otherwise data
// must hold one pointer per buffer.
ChannelBufferList::ChannelBufferList(std::uint32_t buffers, std::uint32_t channelsPerBuffer,
                                     std::uint32_t frames, float* const* data) {
    AudioBufferList* list = listIn(storage_, buffers);
    for (std::uint32_t b = 0; b < buffers; ++b) {
        list->mBuffers[b] = {channelsPerBuffer, frames * channelsPerBuffer * UInt32(sizeof(float)),
                             data != nullptr ? data[b] : nullptr};
    }
}

} // namespace tovrane::hosting
