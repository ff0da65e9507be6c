#include "tovrane.h"

#include <cmath>
#include <cstring>

#include "blocks.h"
#include "parameter_display.h"

namespace {

const char* const kCapabilities[] = {"plugAsChannelInsert", "plugAsSend", "x2in2out"};
const char* const kParameterNames[Tovrane::kNumParams] = {"Comp", "Speed", "Dry/Wet"};

} // namespace

Tovrane::Tovrane(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, 0, kNumParams),
      programName_{}, params_{{0.5f}, {0.5f}, {0.5f}}, chunk_{} {
    tovrane::resetLinkedCore(core_);
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(fourCharCode('t', 'v', 'r', 'q'));
    canProcessReplacing(true);
    canDoubleReplacing(true);
    programsAreChunks(true);
    copyVstText(programName_, "Default", kVstMaxProgNameLen);
}

namespace {

bool sameBits(float a, float b) {
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

} // namespace

// The cache compares the parameters as wider words than the floats they are stored as; read back
// right after the stores, they would wait for the stores to leave the store buffer, a stall as
// long as a small block's own work. So the values go to the member only when one has changed.
const tovrane::BlockCoefficients& Tovrane::coefficientsForCall() {
    const float comp = params_[0].load(std::memory_order_relaxed);
    const float speed = params_[1].load(std::memory_order_relaxed);
    const float dryWet = params_[2].load(std::memory_order_relaxed);
    if (!sameBits(comp, callParams_.comp) || !sameBits(speed, callParams_.speed) ||
        !sameBits(dryWet, callParams_.dryWet)) {
        callParams_ = {comp, speed, dryWet};
    }
    return coefficients_.get(callParams_, static_cast<double>(getSampleRate()));
}

void Tovrane::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (sampleFrames <= 0) {
        return;
    }
    tovrane::processLinkedBlock32(core_, coefficientsForCall(), inputs[0], inputs[1], outputs[0],
                                  outputs[1], static_cast<std::size_t>(sampleFrames));
}

void Tovrane::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
    if (sampleFrames <= 0) {
        return;
    }
    tovrane::processLinkedBlock64(core_, coefficientsForCall(), inputs[0], inputs[1], outputs[0],
                                  outputs[1], static_cast<std::size_t>(sampleFrames));
}

// Values are taken as given, out of range too, except a NaN: it would leave the envelope's phase
// NaN for good, so it is ignored and the previous value stays.
void Tovrane::setParameter(VstInt32 index, float value) {
    if (isParameterIndex(index) && !std::isnan(value)) {
        params_[index].store(value, std::memory_order_relaxed);
    }
}

float Tovrane::getParameter(VstInt32 index) {
    return isParameterIndex(index) ? params_[index].load(std::memory_order_relaxed) : 0.0f;
}

void Tovrane::setProgramName(char* name) {
    copyVstText(programName_, name, kVstMaxProgNameLen);
}

void Tovrane::getProgramName(char* name) {
    copyVstText(name, programName_, kVstMaxProgNameLen);
}

void Tovrane::getParameterLabel(VstInt32 index, char* label) {
    if (isParameterIndex(index)) {
        label[0] = 0;
    }
}

void Tovrane::getParameterDisplay(VstInt32 index, char* text) {
    if (isParameterIndex(index)) {
        tovrane::formatParameterDisplay(params_[index].load(std::memory_order_relaxed), text);
    }
}

void Tovrane::getParameterName(VstInt32 index, char* text) {
    if (isParameterIndex(index)) {
        copyVstText(text, kParameterNames[index], kVstMaxParamStrLen);
    }
}

// Three little-endian 32-bit floats in parameter order, bit for bit as stored.
VstInt32 Tovrane::getChunk(void** data, bool /*isPreset*/) {
    for (int k = 0; k < kNumParams; ++k) {
        const float value = params_[k].load(std::memory_order_relaxed);
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int b = 0; b < 4; ++b) {
            chunk_[4 * k + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
    }
    *data = chunk_;
    return kChunkBytes;
}

// Values are clamped to 0..1. A chunk too short to hold all three values changes nothing, and a
// NaN value leaves its parameter as it was.
VstInt32 Tovrane::setChunk(void* data, VstInt32 byteSize, bool /*isPreset*/) {
    if (data == nullptr || byteSize < kChunkBytes) {
        return 0;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (int k = 0; k < kNumParams; ++k) {
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b) {
            bits |= static_cast<std::uint32_t>(bytes[4 * k + b]) << (8 * b);
        }
        float value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isnan(value)) {
            continue;
        }
        if (value < 0.0f) {
            value = 0.0f;
        } else if (value > 1.0f) {
            value = 1.0f;
        }
        params_[k].store(value, std::memory_order_relaxed);
    }
    return 0;
}

bool Tovrane::getEffectName(char* name) {
    copyVstText(name, "Tovrane", kVstMaxEffectNameLen);
    return true;
}

bool Tovrane::getVendorString(char* text) {
    copyVstText(text, "veldhaven", kVstMaxVendorStrLen);
    return true;
}

bool Tovrane::getProductString(char* text) {
    copyVstText(text, "veldhaven Tovrane", kVstMaxProductStrLen);
    return true;
}

VstInt32 Tovrane::getVendorVersion() {
    return 1000;
}

VstInt32 Tovrane::canDo(char* text) {
    for (const char* capability : kCapabilities) {
        if (std::strcmp(text, capability) == 0) {
            return 1;
        }
    }
    return -1;
}

VstInt32 Tovrane::getPlugCategory() {
    return kPlugCategEffect;
}
