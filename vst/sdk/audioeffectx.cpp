#include "audioeffectx.h"

namespace {

constexpr VstInt32 kVstVersion = 2400;
// What a host reads when asking which MIDI program is current: none.
constexpr VstInt32 kNoMidiProgram = -1;

} // namespace

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                   float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effCanBeAutomated:
        return 1; // every parameter
    case effGetPlugCategory:
        return getPlugCategory();
    case effGetEffectName:
        return text != nullptr && getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        return text != nullptr && getVendorString(text) ? 1 : 0;
    case effGetProductString:
        return text != nullptr && getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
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
        // Bypass and tail size are answered 0 (neither supported) with the rest in the base.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}
