/*
 * Bridges the C-style entries a host calls to the virtual methods of an AudioEffect object. The
 * constructor fills the record with the free functions below and stores this in object; apart from
 * the accumulating entry, they recover the instance from there and forward their arguments.
 * Opcodes arrive at the virtual dispatcher, so a derived class answers first and can pass the rest
 * down to this one. effClose ends the object's life, and the record, being a member, goes with it.
 */
#include "audioeffect.h"

#include <cmath>
#include <cstring>

namespace {

// The cast holds because the constructor stores an AudioEffect pointer; storing a derived pointer
// instead could yield a wrong address here.
AudioEffect* instanceOf(AEffect* effect) {
    return static_cast<AudioEffect*>(effect->object);
}

VstIntPtr VSTCALLBACK dispatchEffect(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                     VstIntPtr value, void* ptr, float opt) {
    return instanceOf(effect)->dispatcher(opcode, index, value, ptr, opt);
}

// The old accumulating entry: present for hosts that insist on it, writes nothing.
void VSTCALLBACK processEffect(AEffect*, float**, float**, VstInt32) {}

void VSTCALLBACK processReplacingEffect(AEffect* effect, float** inputs, float** outputs,
                                        VstInt32 sampleFrames) {
    instanceOf(effect)->processReplacing(inputs, outputs, sampleFrames);
}

void VSTCALLBACK processDoubleReplacingEffect(AEffect* effect, double** inputs, double** outputs,
                                              VstInt32 sampleFrames) {
    instanceOf(effect)->processDoubleReplacing(inputs, outputs, sampleFrames);
}

void VSTCALLBACK setParameterEffect(AEffect* effect, VstInt32 index, float value) {
    instanceOf(effect)->setParameter(index, value);
}

float VSTCALLBACK getParameterEffect(AEffect* effect, VstInt32 index) {
    return instanceOf(effect)->getParameter(index);
}

} // namespace

// With maxChars 8, a ten-character text is cut to eight and the NUL lands in dest[8].
void copyVstText(char* dest, const char* text, std::size_t maxChars) {
    std::size_t n = 0;
    while (n < maxChars && text[n] != 0) {
        dest[n] = text[n];
        ++n;
    }
    dest[n] = 0;
}

AudioEffect::AudioEffect(VstInt32 uniqueID, VstInt32 numParams, VstInt32 numInputs,
                         VstInt32 numOutputs) {
    // Fields not assigned below stay zero, among them flags, numPrograms and initialDelay; a
    // derived constructor then switches its flags on.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEffect;
    cEffect.process = processEffect;
    cEffect.setParameter = setParameterEffect;
    cEffect.getParameter = getParameterEffect;
    cEffect.numParams = numParams;
    cEffect.numInputs = numInputs;
    cEffect.numOutputs = numOutputs;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.uniqueID = uniqueID;
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEffect;
    cEffect.processDoubleReplacing = processDoubleReplacingEffect;
}

void AudioEffect::setFlag(VstInt32 flag, bool state) {
    if (state) {
        cEffect.flags |= flag;
    } else {
        cEffect.flags &= ~flag;
    }
}

// A NaN rate would make the envelope's phase NaN for good, and a negative one (-0.0 included)
// would make its phase step negative, so that the phase runs away and never completes a period
// again; such rates are ignored and the last rate stays.
void AudioEffect::setSampleRate(float rate) {
    if (!std::isnan(rate) && !std::signbit(rate)) {
        // Relaxed order is enough, since the rate is a lone value and no other data is published
        // through it.
        sampleRate.store(rate, std::memory_order_relaxed);
    }
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effClose:
        // Needs an instance created with new. The virtual destructor runs the derived one too, and
        // nothing may touch members or the record afterwards, so a plain constant is returned.
        delete this;
        return 1;
    case effSetProgramName:
        if (text != nullptr) {
            setProgramName(text);
        }
        return 0;
    case effGetProgramName:
        if (text != nullptr) {
            getProgramName(text);
        }
        return 0;
    case effGetParamLabel:
        if (text != nullptr) {
            getParameterLabel(index, text);
        }
        return 0;
    case effGetParamDisplay:
        if (text != nullptr) {
            getParameterDisplay(index, text);
        }
        return 0;
    case effGetParamName:
        if (text != nullptr) {
            getParameterName(index, text);
        }
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effIdentify:
        return fourCharCode('N', 'v', 'E', 'f');
    case effGetChunk:
        if (ptr == nullptr) {
            return 0;
        }
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // value carries the byte count. Unlike in effGetChunk, a null ptr is passed on, so an
        // override has to check for it, as Tovrane::setChunk does.
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default:
        // Open, programs, block size, suspend and resume, and what this effect does not know.
        return 0;
    }
}
