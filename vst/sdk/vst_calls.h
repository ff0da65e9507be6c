#pragma once

// The VST 2.4 calls of an effect without an editor, programs, MIDI or speaker arrangements: the
// AEffect record, the one dispatcher and the static callbacks a host calls through the record.
// An Effect is a plain class with a default constructor and gives:
//   kUniqueId, kNumParams, kNumInputs, kNumOutputs, kFlags, kVendorVersion, kCategory (VstInt32)
//   kEffectName, kVendor, kProduct (texts), kCapabilities (the canDo texts answered 1)
//   void processReplacing(float**, float**, VstInt32)      the audio call, 32-bit
//   void processDoubleReplacing(double**, double**, VstInt32)   the audio call, 64-bit
//   void setSampleRate(float)
//   void setParameter(index, float), float getParameter(index)     index checked here
//   void setProgramName(const char*), void getProgramName(char*)
//   void getParameterLabel / getParameterDisplay / getParameterName(index, char*)   index checked
//   VstInt32 getChunk(void** data), VstInt32 setChunk(const void* data, VstInt32 byteSize)
//
// Threads: hosts call the two process callbacks from one audio thread and everything else from
// others, mostly while audio runs; each callback below says which calls may race with the audio
// call. No host calls effClose while any other call is running.

#include <cstring>
#include <new>

#include "aeffect.h"
#include "vst_text.h"

template <typename Effect> class VstCalls {
  public:
    // A new instance's record, or null when memory runs out; effClose deletes it.
    static AEffect* create() {
        Instance* instance = new (std::nothrow) Instance;
        return instance != nullptr ? &instance->record : nullptr;
    }

  private:
    struct Instance {
        Instance() {
            std::memset(&record, 0, sizeof record);
            record.magic = kEffectMagic;
            record.dispatcher = dispatcher;
            record.process = process;
            record.setParameter = setParameter;
            record.getParameter = getParameter;
            record.numParams = Effect::kNumParams;
            record.numInputs = Effect::kNumInputs;
            record.numOutputs = Effect::kNumOutputs;
            record.flags = Effect::kFlags;
            record.ioRatio = 1.0f;
            record.object = this;
            record.uniqueID = Effect::kUniqueId;
            record.version = 1;
            record.processReplacing = processReplacing;
            record.processDoubleReplacing = processDoubleReplacing;
        }
        AEffect record;
        Effect effect;
    };

    static constexpr VstInt32 kVstVersion = 2400;
    // What a host reads when asking which MIDI program is current: none.
    static constexpr VstInt32 kNoMidiProgram = -1;
    // What effIdentify answers, as every VST 2 effect does.
    static constexpr VstInt32 kIdentity = fourCharCode('N', 'v', 'E', 'f');

    static Effect& of(AEffect* record) { return static_cast<Instance*>(record->object)->effect; }
    static bool isParameter(VstInt32 index) { return index >= 0 && index < Effect::kNumParams; }

    // Any thread, while audio runs (opcode by opcode below).
    static VstIntPtr VSTCALLBACK dispatcher(AEffect* record, VstInt32 opcode, VstInt32 index,
                                            VstIntPtr value, void* ptr, float opt) {
        Effect& effect = of(record);
        char* text = static_cast<char*>(ptr);
        switch (opcode) {
        case effClose: // races with nothing: the host has stopped every other call
            delete static_cast<Instance*>(record->object);
            return 1;
        // The program name and the parameter texts: may race with the audio call, which reads
        // none of what they touch (the display reads a parameter's atomic value).
        case effSetProgramName:
            if (text != nullptr) {
                effect.setProgramName(text);
            }
            return 0;
        case effGetProgramName:
            if (text != nullptr) {
                effect.getProgramName(text);
            }
            return 0;
        case effGetParamLabel:
            if (text != nullptr && isParameter(index)) {
                effect.getParameterLabel(index, text);
            }
            return 0;
        case effGetParamDisplay:
            if (text != nullptr && isParameter(index)) {
                effect.getParameterDisplay(index, text);
            }
            return 0;
        case effGetParamName:
            if (text != nullptr && isParameter(index)) {
                effect.getParameterName(index, text);
            }
            return 0;
        case effSetSampleRate: // may race with the audio call: the rate is an atomic value
            effect.setSampleRate(opt);
            return 0;
        // Saving and loading a project while audio runs: may race with the audio call, which
        // sees each parameter before or after, never torn.
        case effGetChunk:
            return ptr != nullptr ? effect.getChunk(static_cast<void**>(ptr)) : 0;
        case effSetChunk:
            return effect.setChunk(ptr, static_cast<VstInt32>(value));
        // Constant answers from here on: any thread, any time.
        case effIdentify:
            return kIdentity;
        case effCanBeAutomated:
            return 1; // every parameter
        case effGetPlugCategory:
            return Effect::kCategory;
        case effGetEffectName:
            return copyText(text, Effect::kEffectName, kVstMaxEffectNameLen);
        case effGetVendorString:
            return copyText(text, Effect::kVendor, kVstMaxVendorStrLen);
        case effGetProductString:
            return copyText(text, Effect::kProduct, kVstMaxProductStrLen);
        case effGetVendorVersion:
            return Effect::kVendorVersion;
        case effCanDo:
            return text != nullptr ? canDo(text) : -1;
        case effGetVstVersion:
            return kVstVersion;
        case effGetCurrentMidiProgram:
            return kNoMidiProgram;
        case effGetSpeakerArrangement:
            // Both arguments point to where the host wants an arrangement pointer: no arrangement.
            if (value != 0) {
                *reinterpret_cast<void**>(value) = nullptr;
            }
            if (ptr != nullptr) {
                *static_cast<void**>(ptr) = nullptr;
            }
            return 0;
        case effSetTotalSampleToProcess:
            return value;
        default:
            // Open, programs, block size, suspend and resume, bypass and tail size (neither
            // supported), and what this effect does not know: nothing touched, any time.
            return 0;
        }
    }

    static VstIntPtr copyText(char* dest, const char* text, VstInt32 maxChars) {
        if (dest == nullptr) {
            return 0;
        }
        copyVstText(dest, text, static_cast<std::size_t>(maxChars));
        return 1;
    }

    static VstIntPtr canDo(const char* text) {
        for (const char* capability : Effect::kCapabilities) {
            if (std::strcmp(text, capability) == 0) {
                return 1;
            }
        }
        return -1;
    }

    // The old accumulating entry: present for hosts that insist on it, writes nothing.
    static void VSTCALLBACK process(AEffect*, float**, float**, VstInt32) {}

    // The audio call: races with setParameter, getParameter and the dispatcher's rate, chunk
    // and text opcodes, never with the other process callback.
    static void VSTCALLBACK processReplacing(AEffect* record, float** inputs, float** outputs,
                                             VstInt32 frames) {
        of(record).processReplacing(inputs, outputs, frames);
    }
    // The audio call, 64-bit: as processReplacing.
    static void VSTCALLBACK processDoubleReplacing(AEffect* record, double** inputs,
                                                   double** outputs, VstInt32 frames) {
        of(record).processDoubleReplacing(inputs, outputs, frames);
    }

    // Automation, from any thread: may race with the audio call and with each other.
    static void VSTCALLBACK setParameter(AEffect* record, VstInt32 index, float value) {
        if (isParameter(index)) {
            of(record).setParameter(index, value);
        }
    }
    // Any thread: may race with the audio call and with setParameter.
    static float VSTCALLBACK getParameter(AEffect* record, VstInt32 index) {
        return isParameter(index) ? of(record).getParameter(index) : 0.0f;
    }
};
