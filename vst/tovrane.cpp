#include "tovrane.h"

#include <cstring>

#include "blocks.h"
#include "host_misuse_rules.h"
#include "parameter_display.h"
#include "vst_calls.h"
#include "vst_text.h"

namespace {

using tovrane::kParameters;
using tovrane::kVstMisuseRules;

} // namespace

// Here, beside the members they call, so that each callback and its member compile as one.
template class VstCalls<Tovrane>;

Tovrane::Tovrane() : programName_{}, chunk_{} {
    for (int k = 0; k < kNumParams; ++k) {
        params_[k].store(kParameters[k].defaultValue, std::memory_order_relaxed);
    }
    tovrane::resetLinkedCore(core_);
    copyVstText(programName_, "Default", kVstMaxProgNameLen);
}

inline const tovrane::BlockCoefficients& Tovrane::coefficientsForCall() {
    const tovrane::CompressorParams params =
        tovrane::paramsFrom([this](int k) { return params_[k].load(std::memory_order_relaxed); });
    return coefficients_.get(params,
                             static_cast<double>(sampleRate_.load(std::memory_order_relaxed)));
}

void Tovrane::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (!tovrane::hasFrames(sampleFrames)) {
        return;
    }
    tovrane::processLinkedBlock32(
        core_, coefficientsForCall(),
        {inputs[0], inputs[1], outputs[0], outputs[1], static_cast<std::size_t>(sampleFrames)});
}

void Tovrane::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) {
    if (!tovrane::hasFrames(sampleFrames)) {
        return;
    }
    tovrane::processLinkedBlock64(
        core_, coefficientsForCall(),
        {inputs[0], inputs[1], outputs[0], outputs[1], static_cast<std::size_t>(sampleFrames)});
}

// A rate the VST column does not take (NaN, negative) is ignored and the last one stays.
void Tovrane::setSampleRate(float rate) {
    if (tovrane::isTakenRate(kVstMisuseRules.rates, rate)) {
        sampleRate_.store(rate, std::memory_order_relaxed);
    }
}

// Taken as given, out of range too (the VST column of host_misuse_rules.h); a NaN is ignored and
// the previous value stays.
void Tovrane::setParameter(VstInt32 index, float value) {
    if (const auto taken =
            tovrane::takenValue(kVstMisuseRules.setValue, kParameters[index], value)) {
        params_[index].store(*taken, std::memory_order_relaxed);
    }
}

float Tovrane::getParameter(VstInt32 index) const {
    return params_[index].load(std::memory_order_relaxed);
}

void Tovrane::setProgramName(const char* name) {
    copyVstText(programName_, name, kVstMaxProgNameLen);
}

void Tovrane::getProgramName(char* name) const {
    copyVstText(name, programName_, kVstMaxProgNameLen);
}

void Tovrane::getParameterLabel(VstInt32 /*index*/, char* label) const {
    label[0] = 0;
}

void Tovrane::getParameterDisplay(VstInt32 index, char* text) const {
    tovrane::formatParameterDisplay(params_[index].load(std::memory_order_relaxed), text);
}

void Tovrane::getParameterName(VstInt32 index, char* text) const {
    copyVstText(text, kParameters[index].name, kVstMaxParamStrLen);
}

// Three little-endian 32-bit floats in parameter order, bit for bit as stored.
VstInt32 Tovrane::getChunk(void** data) {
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

// Values are clamped to their ranges, as the VST column says for restored values. A chunk too
// short to hold all three values changes nothing, and a NaN value leaves its parameter as it was.
VstInt32 Tovrane::setChunk(const void* data, VstInt32 byteSize) {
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
        if (const auto taken =
                tovrane::takenValue(kVstMisuseRules.restoredValue, kParameters[k], value)) {
            params_[k].store(*taken, std::memory_order_relaxed);
        }
    }
    return 0;
}
