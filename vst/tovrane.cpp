#include "tovrane.h"

#include <cmath>
#include <cstring>

#include "blocks.h"
#include "parameter_display.h"

namespace {

using tovrane::isParameterIndex;
using tovrane::kParameters;

const char* const kCapabilities[] = {"plugAsChannelInsert", "plugAsSend", "x2in2out"};

} // namespace

Tovrane::Tovrane()
    : AudioEffectX(fourCharCode('t', 'v', 'r', 'q'), kNumParams, 2, 2), programName_{}, chunk_{} {
    for (int k = 0; k < kNumParams; ++k) {
        params_[k].store(kParameters[k].defaultValue, std::memory_order_relaxed);
    }
    tovrane::resetLinkedCore(core_);
    canProcessReplacing(true);
    canDoubleReplacing(true);
    programsAreChunks(true);
    copyVstText(programName_, "Default", kVstMaxProgNameLen);
}

inline const tovrane::BlockCoefficients& Tovrane::coefficientsForCall() {
    const tovrane::CompressorParams params =
        tovrane::paramsFrom([this](int k) { return params_[k].load(std::memory_order_relaxed); });
    return coefficients_.get(params, static_cast<double>(getSampleRate()));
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
// NaN for good, so it is ignored and the previous value stays, whether set or loaded from a chunk.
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
        copyVstText(text, kParameters[index].name, kVstMaxParamStrLen);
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

// Values are clamped to their ranges. A chunk too short to hold all three values changes nothing,
// and a NaN value leaves its parameter as it was.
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
        // A NaN fails both comparisons and reaches setParameter, which ignores it.
        if (value < kParameters[k].minimum) {
            value = kParameters[k].minimum;
        } else if (value > kParameters[k].maximum) {
            value = kParameters[k].maximum;
        }
        setParameter(k, value);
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
