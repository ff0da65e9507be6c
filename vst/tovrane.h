#pragma once

// The VST 2.4 effect: a stereo-linked compressor with three parameters and a 12-byte state chunk.

#include <atomic>
#include <cstdint>

#include "audioeffectx.h"
#include "blocks_coefficient_cache.h"
#include "chains.h"
#include "parameter_table.h"

class Tovrane : public AudioEffectX {
  public:
    static constexpr VstInt32 kNumParams = tovrane::kParamCount;
    // One little-endian 32-bit float per parameter, in the table's order.
    static constexpr VstInt32 kChunkBytes = 4 * kNumParams;

    Tovrane();
    ~Tovrane() override = default;

    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    VstInt32 getPlugCategory() override;

  private:
    // The parameters and the rate, each read once, turned into this call's coefficients.
    const tovrane::BlockCoefficients& coefficientsForCall();

    char programName_[kVstMaxProgNameLen + 1];
    // In the table's order: written by any host thread, read once per process call.
    std::atomic<float> params_[kNumParams];
    tovrane::LinkedCoreState core_;
    // Touched by the process callbacks only: recomputes when a parameter or the rate changed.
    tovrane::BlockCoefficientCache coefficients_;
    // The buffer handed out by the last save; it stays valid until the next one, and reusing it
    // keeps memory fixed however often a host saves.
    unsigned char chunk_[kChunkBytes];
};
