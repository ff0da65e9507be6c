/*
 * Runs the compressor core as an Audio Unit effect. Construction gives the parameters their table
 * defaults, Initialize makes one core state per output channel and resets it, and Cleanup drops
 * the states. For a slice, ProcessBufferLists reads the parameters and the sample rate, gets one
 * set of coefficients for them and runs the channels through it two at a time. Parameter values
 * and stream formats pass a misuse rule here before the base class stores them.
 */
#include "TovraneMono.h"

#include "blocks.h"
#include "host_misuse_rules.h"
#include "parameter_table.h"

namespace {

using tovrane::kAuMisuseRules;
using tovrane::kParameters;

constexpr UInt32 kNumberOfParameters = tovrane::kParamCount;

} // namespace

TovraneMono::TovraneMono(ComponentInstance component) : AUEffectBase(component, true) {
    // The global element must exist before the lines below use it. AUBase::PostConstructor calls
    // this again later, and the guard in AUBase::CreateElements makes that second call do nothing.
    CreateElements();
    Globals()->UseIndexedParameters(kNumberOfParameters);
    for (AudioUnitParameterID id = 0; id < kNumberOfParameters; ++id) {
        Globals()->SetParameter(id, kParameters[id].defaultValue);
    }
}

OSStatus TovraneMono::Version() {
    return 0x00010000;
}

OSStatus TovraneMono::Initialize() {
    const OSStatus result = AUEffectBase::Initialize();
    if (result == noErr) {
        // The states must be in place before Reset, which walks mChannels to prepare each one.
        // Assigning replaces the whole vector, so initializing again after a format change picks
        // up the new channel count.
        mChannels.assign(GetOutput(0)->NumberChannels(), tovrane::ChannelCoreState{});
        Reset(kAudioUnitScope_Global, 0);
    }
    return result;
}

void TovraneMono::Cleanup() {
    mChannels.clear();
}

// Channel by channel in order: each draws its noise seed from the C library generator.
OSStatus TovraneMono::Reset(AudioUnitScope inScope, AudioUnitElement inElement) {
    for (tovrane::ChannelCoreState& channel : mChannels) {
        tovrane::resetChannelCore(channel);
    }
    return AUEffectBase::Reset(inScope, inElement);
}

OSStatus TovraneMono::GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                       AudioUnitParameterInfo& outParameterInfo) {
    outParameterInfo.flags =
        kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable;
    // The identifier indexes kParameters below, so the bound has to be checked first. The two
    // access flags are already written when this refuses.
    if (inScope != kAudioUnitScope_Global || inParameterID >= kNumberOfParameters) {
        return kAudioUnitErr_InvalidParameter;
    }
    const tovrane::ParameterInfo& parameter = kParameters[inParameterID];
    // A constant string: no CFNameRelease, the host must not release it.
    const CFStringRef name = __CFStringMakeConstantString(parameter.name);
    outParameterInfo.cfNameString = name;
    outParameterInfo.flags |= kAudioUnitParameterFlag_HasCFNameString;
    CFStringGetCString(name, outParameterInfo.name, sizeof outParameterInfo.name,
                       kCFStringEncodingUTF8);
    outParameterInfo.unit = kAudioUnitParameterUnit_Generic;
    outParameterInfo.minValue = parameter.minimum;
    outParameterInfo.maxValue = parameter.maximum;
    outParameterInfo.defaultValue = parameter.defaultValue;
    return noErr;
}

bool TovraneMono::SupportsTail() {
    return true;
}

OSStatus TovraneMono::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                   UInt32 inBufferOffsetInFrames) {
    if (tovrane::isIgnoredValue(inValue)) {
        // Still answers as a set would: an unknown scope, element or parameter is refused.
        AudioUnitParameterValue current;
        // The value read here is discarded; only the status, or what the lookup throws, reaches
        // the caller, and the stored value stays as it was.
        return AUEffectBase::GetParameter(inID, inScope, inElement, current);
    }
    const AudioUnitParameterValue value =
        inID < kNumberOfParameters
            ? tovrane::valueUnder(kAuMisuseRules.setValue, kParameters[inID], inValue)
            : inValue; // refused by the base
    return AUEffectBase::SetParameter(inID, inScope, inElement, value, inBufferOffsetInFrames);
}

OSStatus TovraneMono::ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                         const AudioStreamBasicDescription& inNewFormat) {
    // A missing element is the base's to report first.
    if (!tovrane::isTakenRate(kAuMisuseRules.rates, inNewFormat.mSampleRate) &&
        GetScope(inScope).GetIOElement(inElement) != nullptr) {
        // Reached only for an existing bus with a refused rate: GetScope throws for an unknown
        // scope, and a missing element falls through to the base.
        return kAudioUnitErr_FormatNotSupported;
    }
    return AUEffectBase::ChangeStreamFormat(inScope, inElement, inNewFormat);
}

void TovraneMono::ProcessBufferLists(const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                     UInt32 start, UInt32 frames) {
    if (!tovrane::hasFrames(frames)) {
        return;
    }
    // Read once for every channel of the slice.
    const tovrane::BlockCoefficients& coefficients = mCoefficients.get(
        tovrane::paramsFrom([this](int k) { return GetParameter(AudioUnitParameterID(k)); }),
        GetSampleRate());
    const UInt32 channels = static_cast<UInt32>(mChannels.size());
    UInt32 channel = 0;
    // With 5 channels the pairs start at 0 and 2; channel is then 4, 4 + 1 < 5 fails, and channel
    // 4 is left for the single form. Comparing channel + 1 also holds for zero channels, where
    // channels - 1 would wrap around.
    for (; channel + 1 < channels; channel += 2) {
        const ChannelBuffers a = ChannelBuffersOf(inBuffer, outBuffer, channel, start);
        const ChannelBuffers b = ChannelBuffersOf(inBuffer, outBuffer, channel + 1, start);
        tovrane::processChannelPairBlock(mChannels[channel], mChannels[channel + 1], coefficients,
                                         {a.source, a.destination, frames, a.stride},
                                         {b.source, b.destination, frames, b.stride});
    }
    // True only for an odd count; after an even one channel equals channels.
    if (channel < channels) {
        const ChannelBuffers last = ChannelBuffersOf(inBuffer, outBuffer, channel, start);
        tovrane::processChannelBlock(mChannels[channel], coefficients,
                                     {last.source, last.destination, frames, last.stride});
    }
}
