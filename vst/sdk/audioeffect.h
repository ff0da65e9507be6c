#pragma once

// Base class of a VST 2.4 effect: owns the AEffect record the host sees, routes the host's calls
// to virtual operations, keeps the sample rate, and answers the basic opcodes of an effect
// without an editor or programs.

#include <atomic>
#include <cstddef>

#include "aeffect.h"

// Copies at most maxChars characters of text and a NUL into dest (maxChars + 1 bytes at most).
void copyVstText(char* dest, const char* text, std::size_t maxChars);

class AudioEffect {
  public:
    AudioEffect(VstInt32 uniqueID, VstInt32 numParams, VstInt32 numInputs, VstInt32 numOutputs);
    virtual ~AudioEffect() = default;
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &cEffect; }

    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt);

    void setSampleRate(float rate);
    float getSampleRate() const { return sampleRate.load(std::memory_order_relaxed); }

    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/,
                                        VstInt32 /*sampleFrames*/) {}

    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    virtual float getParameter(VstInt32 /*index*/) { return 0.0f; }

    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { *name = 0; }
    virtual void getParameterLabel(VstInt32 /*index*/, char* /*label*/) {}
    virtual void getParameterDisplay(VstInt32 /*index*/, char* /*text*/) {}
    virtual void getParameterName(VstInt32 /*index*/, char* /*text*/) {}

    virtual VstInt32 getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
    virtual VstInt32 setChunk(void* /*data*/, VstInt32 /*byteSize*/, bool /*isPreset*/) {
        return 0;
    }

  protected:
    void canProcessReplacing(bool state) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state) { setFlag(effFlagsCanDoubleReplacing, state); }
    void programsAreChunks(bool state) { setFlag(effFlagsProgramChunks, state); }

    std::atomic<float> sampleRate{44100.0f};
    AEffect cEffect;

  private:
    void setFlag(VstInt32 flag, bool state);
};
