#pragma once

// Loads a VST 2.4 plug-in binary as a host does (dlopen or LoadLibrary), calls its exported entry
// with our own host callback and talks to the instance only through the AEffect record.

#include <cstdint>
#include <string>
#include <vector>

#include "aeffect.h"

namespace tovrane::hosting {

class VstPlugin {
  public:
    // Loads the binary, finds VSTPluginMain (or main), calls it with our host callback, which
    // answers audioMasterVersion with versionAnswer, and checks the magic. Throws HostError.
    // entryName picks one export alone (no fall-back), e.g. "main".
    explicit VstPlugin(const std::string& path, std::intptr_t versionAnswer = 2400,
                       const std::string& entryName = "");
    ~VstPlugin(); // effClose unless closed already, then unload
    VstPlugin(const VstPlugin&) = delete;
    VstPlugin& operator=(const VstPlugin&) = delete;

    AEffect& effect() { return *effect_; }
    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f);
    // effClose; returns its answer. The instance is gone afterwards.
    std::intptr_t close();

    void open();
    void setSampleRate(float rate);
    void setBlockSize(std::int32_t frames);
    void resume();
    void suspend();

    void setParameter(std::int32_t index, float value);
    float getParameter(std::int32_t index);
    std::string parameterName(std::int32_t index);
    std::string parameterDisplay(std::int32_t index);
    std::string parameterLabel(std::int32_t index);

    std::string effectName();
    std::string vendorString();
    std::string productString();
    std::int32_t vendorVersion();
    std::intptr_t canDo(const std::string& capability);

    std::string programName();
    void setProgramName(const std::string& name);
    // effGetChunk: a copy of the bytes the plug-in handed out.
    std::vector<unsigned char> saveChunk(bool isPreset = false);
    // effSetChunk with the given bytes; returns the dispatcher's answer.
    std::intptr_t restoreChunk(const std::vector<unsigned char>& bytes, bool isPreset = false);

    void processReplacing(float* const* inputs, float* const* outputs, std::int32_t frames);
    void processDoubleReplacing(double* const* inputs, double* const* outputs, std::int32_t frames);

    // Opcodes the plug-in sent to our host callback, in order, including the entry's.
    const std::vector<std::int32_t>& hostCalls() const { return hostCalls_; }

    // Where our host callback comes in; public only so that the callback can reach it.
    std::intptr_t answerHost(std::int32_t opcode);

  private:
    std::string text(std::int32_t opcode, std::int32_t index, std::size_t bufferSize);

    std::string path_;
    void* library_ = nullptr;
    AEffect* effect_ = nullptr;
    std::intptr_t versionAnswer_;
    std::vector<std::int32_t> hostCalls_;
};

} // namespace tovrane::hosting
