#include "TovraneMono.h"

#include <cmath>

namespace {

constexpr UInt32 kNumberOfParameters = 3;
constexpr AudioUnitParameterValue kDefaultValue = 0.5f;

const CFStringRef kParameterAName = CFSTR("Comp");
const CFStringRef kParameterBName = CFSTR("Speed");
const CFStringRef kParameterCName = CFSTR("Dry/Wet");

} // namespace

TovraneMono::TovraneMono(ComponentInstance component) : AUEffectBase(component, true) {
    CreateElements();
    Globals()->UseIndexedParameters(kNumberOfParameters);
    for (AudioUnitParameterID id = 0; id < kNumberOfParameters; ++id) {
        SetParameter(id, kDefaultValue);
    }
}

TovraneMono::~TovraneMono() = default;

OSStatus TovraneMono::Version() {
    return 0x00010000;
}

OSStatus TovraneMono::Initialize() {
    const OSStatus result = AUEffectBase::Initialize();
    if (result == noErr) {
        Reset(kAudioUnitScope_Global, 0);
    }
    return result;
}

OSStatus TovraneMono::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                      AudioUnitElement inElement, UInt32& outDataSize,
                                      Boolean& outWritable) {
    return AUEffectBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus TovraneMono::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, void* outData) {
    return AUEffectBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus TovraneMono::GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                       AudioUnitParameterInfo& outParameterInfo) {
    outParameterInfo.flags =
        kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    if (inScope != kAudioUnitScope_Global) {
        return kAudioUnitErr_InvalidParameter;
    }
    CFStringRef name;
    switch (inParameterID) {
    case 0:
        name = kParameterAName;
        break;
    case 1:
        name = kParameterBName;
        break;
    case 2:
        name = kParameterCName;
        break;
    default:
        return kAudioUnitErr_InvalidParameter;
    }
    // The names are constants: no CFNameRelease, the host must not release them.
    outParameterInfo.cfNameString = name;
    outParameterInfo.flags |= kAudioUnitParameterFlag_HasCFNameString;
    CFStringGetCString(name, outParameterInfo.name, sizeof outParameterInfo.name,
                       kCFStringEncodingUTF8);
    outParameterInfo.unit = kAudioUnitParameterUnit_Generic;
    outParameterInfo.minValue = 0.0f;
    outParameterInfo.maxValue = 1.0f;
    outParameterInfo.defaultValue = kDefaultValue;
    return noErr;
}

OSStatus TovraneMono::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    return kAudioUnitErr_InvalidProperty;
}

Float64 TovraneMono::GetLatency() {
    return 0.0;
}

Float64 TovraneMono::GetTailTime() {
    return 0.0;
}

bool TovraneMono::SupportsTail() {
    return true;
}

AUKernelBase* TovraneMono::NewKernel() {
    return new TovraneMonoKernel(this);
}

OSStatus TovraneMono::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                   UInt32 inBufferOffsetInFrames) {
    if (std::isnan(inValue)) {
        AudioUnitParameterValue current;
        return AUEffectBase::GetParameter(inID, inScope, inElement, current);
    }
    return AUEffectBase::SetParameter(inID, inScope, inElement, inValue, inBufferOffsetInFrames);
}

OSStatus TovraneMono::RestoreState(CFPropertyListRef inData) {
    AudioUnitParameterValue before[kNumberOfParameters];
    for (AudioUnitParameterID id = 0; id < kNumberOfParameters; ++id) {
        before[id] = GetParameter(id);
    }
    const OSStatus result = AUEffectBase::RestoreState(inData);
    for (AudioUnitParameterID id = 0; id < kNumberOfParameters; ++id) {
        if (std::isnan(GetParameter(id))) {
            SetParameter(id, before[id]);
        }
    }
    return result;
}

void TovraneMono::ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                     const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                     UInt32 start, UInt32 frames) {
    const UInt32 kernels = NumberOfKernels();
    const bool silentInput = IsInputSilent(ioActionFlags, frames);
    // The kernels leave the silence flag as they get it.
    ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
    if (!silentInput && kernels > 0) {
        ioActionFlags &= ~kAudioUnitRenderAction_OutputIsSilence;
    }
    UInt32 channel = 0;
    for (; channel + 1 < kernels; channel += 2) {
        const KernelBuffers a = KernelBuffersOf(inBuffer, outBuffer, channel, start);
        const KernelBuffers b = KernelBuffersOf(inBuffer, outBuffer, channel + 1, start);
        TovraneMonoKernel::ProcessPair(static_cast<TovraneMonoKernel&>(KernelAt(channel)),
                                       static_cast<TovraneMonoKernel&>(KernelAt(channel + 1)),
                                       a.source, a.destination, b.source, b.destination, frames,
                                       a.stride);
    }
    if (channel < kernels) {
        const KernelBuffers last = KernelBuffersOf(inBuffer, outBuffer, channel, start);
        bool silence = silentInput;
        static_cast<TovraneMonoKernel&>(KernelAt(channel))
            .Process(last.source, last.destination, frames, last.stride, silence);
    }
}
