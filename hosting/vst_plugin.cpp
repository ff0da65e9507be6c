/*
 * Drives one VST 2.4 instance from the host's side. The constructor loads the library, calls the
 * exported entry and registers the returned record, so that the plain-function host callback can
 * find its object again. Calls to the plug-in then go through the record's dispatcher or its other
 * function pointers. close() ends the instance and unregisters the record, and the destructor
 * unloads the library after that. The registry is shared by all instances and is touched under its
 * mutex.
 */
#include "vst_plugin.h"

#include <map>
#include <mutex>

#include "host_error.h"
#include "shared_library.h"

namespace tovrane::hosting {

namespace {

typedef AEffect*(VSTCALLBACK* VstEntry)(audioMasterCallback);

// Instances by their record, so that the host callback finds its VstPlugin; during the entry
// call, before any record exists, the plug-in being loaded on this thread answers.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
// Filled as the constructor's last step and emptied by close(); hold registryMutex() for each
// access.
std::map<AEffect*, VstPlugin*>& registry() {
    static std::map<AEffect*, VstPlugin*> r;
    return r;
}
thread_local VstPlugin* loadingPlugin = nullptr;

// A record that is not registered yet, or a null one, falls back to loadingPlugin, which is null
// outside an entry call, so the answer is then 0. The lock ends before answerHost runs and covers
// the lookup alone.
VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr, void*,
                                   float) {
    VstPlugin* plugin = loadingPlugin;
    if (effect != nullptr) {
        std::lock_guard<std::mutex> lock(registryMutex());
        const auto found = registry().find(effect);
        if (found != registry().end()) {
            plugin = found->second;
        }
    }
    return plugin != nullptr ? plugin->answerHost(opcode) : 0;
}

} // namespace

VstPlugin::VstPlugin(const std::string& path, std::intptr_t versionAnswer,
                     const std::string& entryName)
    : path_(path), versionAnswer_(versionAnswer) {
    std::string error;
    library_ = openLibrary(path, error);
    if (library_ == nullptr) {
        throw HostError("cannot load VST plug-in " + path + ": " + error);
    }
    void* symbol = nullptr;
    // The fall-back to "main" applies when no name was asked for; a named export that is absent
    // fails at once.
    if (entryName.empty()) {
        symbol = findSymbol(library_, "VSTPluginMain");
        if (symbol == nullptr) {
            symbol = findSymbol(library_, "main");
        }
    } else {
        symbol = findSymbol(library_, entryName.c_str());
    }
    // A constructor that throws gets no destructor call, so each failure from here on closes the
    // library itself.
    if (symbol == nullptr) {
        closeLibrary(library_);
        throw HostError(path + " exports no VST entry" +
                        (entryName.empty() ? std::string() : " named " + entryName));
    }
    VstEntry entry = reinterpret_cast<VstEntry>(symbol);
    // Set just around the entry call, because plug-ins usually ask for audioMasterVersion before
    // they return a record. Being thread_local, it keeps loads on two threads apart.
    loadingPlugin = this;
    effect_ = entry(hostCallback);
    loadingPlugin = nullptr;
    if (effect_ == nullptr) {
        closeLibrary(library_);
        throw HostError("VSTPluginMain of " + path + " returned no effect");
    }
    if (effect_->magic != kEffectMagic) {
        closeLibrary(library_);
        throw HostError(path + ": the effect record has no VstP magic");
    }
    std::lock_guard<std::mutex> lock(registryMutex());
    registry()[effect_] = this;
}

VstPlugin::~VstPlugin() {
    close();
    closeLibrary(library_);
}

// The record stays registered during effClose, so callbacks made from there still reach this
// object. The mutex is taken after the dispatch, since hostCallback locks it too and it is not
// recursive. A second call finds effect_ null and returns 0, which lets the destructor call
// close() unconditionally.
std::intptr_t VstPlugin::close() {
    if (effect_ == nullptr) {
        return 0;
    }
    const std::intptr_t answer = dispatch(effClose);
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        registry().erase(effect_);
    }
    effect_ = nullptr;
    return answer;
}

// Logs the opcode before answering, so unanswered requests show up in hostCalls() too. With the
// default versionAnswer, audioMasterVersion gets 2400 and any other opcode gets 0.
std::intptr_t VstPlugin::answerHost(std::int32_t opcode) {
    hostCalls_.push_back(opcode);
    return opcode == audioMasterVersion ? versionAnswer_ : 0;
}

// Needs an open instance: effect_ is null after close(), and it is dereferenced here without a
// check.
std::intptr_t VstPlugin::dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                  void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void VstPlugin::open() {
    dispatch(effOpen);
}
void VstPlugin::setSampleRate(float rate) {
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}
void VstPlugin::setBlockSize(std::int32_t frames) {
    dispatch(effSetBlockSize, 0, frames);
}
// The value argument carries the switch: 1 turns processing on, and 0 in suspend() turns it off.
void VstPlugin::resume() {
    dispatch(effMainsChanged, 0, 1);
}
void VstPlugin::suspend() {
    dispatch(effMainsChanged, 0, 0);
}

void VstPlugin::setParameter(std::int32_t index, float value) {
    effect_->setParameter(effect_, index, value);
}
float VstPlugin::getParameter(std::int32_t index) {
    return effect_->getParameter(effect_, index);
}

// Buffers are twice the interface's limit, so an overlong answer shows up instead of harming us.
std::string VstPlugin::text(std::int32_t opcode, std::int32_t index, std::size_t bufferSize) {
    // Zero-filled, so a plug-in that writes nothing yields an empty string. A bufferSize of 9
    // gives 18 bytes, and the last one is forced to zero below so that the conversion to a string
    // stops inside the buffer.
    std::vector<char> buffer(2 * bufferSize, 0);
    dispatch(opcode, index, 0, buffer.data());
    buffer.back() = 0;
    return buffer.data();
}

std::string VstPlugin::parameterName(std::int32_t index) {
    return text(effGetParamName, index, kVstMaxParamStrLen + 1);
}
std::string VstPlugin::parameterDisplay(std::int32_t index) {
    return text(effGetParamDisplay, index, kVstMaxParamStrLen + 1);
}
std::string VstPlugin::parameterLabel(std::int32_t index) {
    return text(effGetParamLabel, index, kVstMaxParamStrLen + 1);
}
std::string VstPlugin::effectName() {
    return text(effGetEffectName, 0, kVstMaxEffectNameLen + 1);
}
std::string VstPlugin::vendorString() {
    return text(effGetVendorString, 0, kVstMaxVendorStrLen + 1);
}
std::string VstPlugin::productString() {
    return text(effGetProductString, 0, kVstMaxProductStrLen + 1);
}
std::string VstPlugin::programName() {
    return text(effGetProgramName, 0, kVstMaxProgNameLen + 1);
}

std::int32_t VstPlugin::vendorVersion() {
    return static_cast<std::int32_t>(dispatch(effGetVendorVersion));
}

// The dispatcher takes a non-const pointer, so the plug-in gets a zero-terminated copy and cannot
// alter the caller's string.
std::intptr_t VstPlugin::canDo(const std::string& capability) {
    std::vector<char> buffer(capability.begin(), capability.end());
    buffer.push_back(0);
    return dispatch(effCanDo, 0, 0, buffer.data());
}

void VstPlugin::setProgramName(const std::string& name) {
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back(0);
    dispatch(effSetProgramName, 0, 0, buffer.data());
}

// The plug-in stores the address of its own memory in data and returns the byte count. The bytes
// are copied at once, so the result does not depend on how long the plug-in keeps that memory. The
// index is 1 for a single preset and 0 for the whole bank.
std::vector<unsigned char> VstPlugin::saveChunk(bool isPreset) {
    void* data = nullptr;
    const std::intptr_t size = dispatch(effGetChunk, isPreset ? 1 : 0, 0, &data);
    if (size <= 0 || data == nullptr) {
        throw HostError("effGetChunk of " + path_ + " gave no data");
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

// The size travels in the value argument and the bytes in ptr. The copy lives until the dispatcher
// returns, so the plug-in has to take what it needs during the call.
std::intptr_t VstPlugin::restoreChunk(const std::vector<unsigned char>& bytes, bool isPreset) {
    std::vector<unsigned char> copy(bytes);
    return dispatch(effSetChunk, isPreset ? 1 : 0, static_cast<std::intptr_t>(copy.size()),
                    copy.data());
}

// The record's signature lacks the const on the pointer arrays, hence the casts; the channel
// pointers themselves are not to be changed by the plug-in.
void VstPlugin::processReplacing(float* const* inputs, float* const* outputs, std::int32_t frames) {
    effect_->processReplacing(effect_, const_cast<float**>(inputs), const_cast<float**>(outputs),
                              frames);
}

void VstPlugin::processDoubleReplacing(double* const* inputs, double* const* outputs,
                                       std::int32_t frames) {
    effect_->processDoubleReplacing(effect_, const_cast<double**>(inputs),
                                    const_cast<double**>(outputs), frames);
}

} // namespace tovrane::hosting
