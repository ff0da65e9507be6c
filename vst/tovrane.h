#pragma once

// The VST 2.4 effect: a stereo-linked compressor with three parameters and a 12-byte state chunk.
// The host reaches it through VstCalls<Tovrane> (vst_calls.h), which checks every parameter
// index before it gets here.

#include <atomic>
#include <cstdint>

#include "aeffect.h"
#include "blocks_coefficient_cache.h"
#include "chains.h"
#include "parameter_table.h"

class Tovrane {
  public:
    static constexpr VstInt32 kUniqueId = fourCharCode('t', 'v', 'r', 'q');
    static constexpr VstInt32 kNumParams = tovrane::kParamCount;
    static constexpr VstInt32 kNumInputs = 2;
    static constexpr VstInt32 kNumOutputs = 2;
    static constexpr VstInt32 kFlags =
        effFlagsCanReplacing | effFlagsCanDoubleReplacing | effFlagsProgramChunks;
    static constexpr const char* kEffectName = "Tovrane";
    static constexpr const char* kVendor = "veldhaven";
    static constexpr const char* kProduct = "veldhaven Tovrane";
    static constexpr VstInt32 kVendorVersion = 1000;
    static constexpr VstInt32 kCategory = kPlugCategEffect;
    static constexpr const char* kCapabilities[] = {"plugAsChannelInsert", "plugAsSend",
                                                    "x2in2out"};
    // One little-endian 32-bit float per parameter, in the table's order.
    static constexpr VstInt32 kChunkBytes = 4 * kNumParams;

    Tovrane();
    Tovrane(const Tovrane&) = delete;
    Tovrane& operator=(const Tovrane&) = delete;

    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);
    void setSampleRate(float rate);
    void setParameter(VstInt32 index, float value);
    float getParameter(VstInt32 index) const;
    void setProgramName(const char* name);
    void getProgramName(char* name) const;
    void getParameterLabel(VstInt32 index, char* label) const;
    void getParameterDisplay(VstInt32 index, char* text) const;
    void getParameterName(VstInt32 index, char* text) const;
    VstInt32 getChunk(void** data);
    VstInt32 setChunk(const void* data, VstInt32 byteSize);

  private:
    // The parameters and the rate, each read once, turned into this call's coefficients.
    const tovrane::BlockCoefficients& coefficientsForCall();

    char programName_[kVstMaxProgNameLen + 1];
    // In the table's order: written by any host thread, read once per process call.
    std::atomic<float> params_[kNumParams];
    // Written by the dispatcher, read once per process call; until a host sends one, 44100 Hz.
    std::atomic<float> sampleRate_{44100.0f};
    tovrane::LinkedCoreState core_;
    // Touched by the process callbacks only: recomputes when a parameter or the rate changed.
    tovrane::BlockCoefficientCache coefficients_;
    // The buffer handed out by the last save; it stays valid until the next one, and reusing it
    // keeps memory fixed however often a host saves.
    unsigned char chunk_[kChunkBytes];
};
