/*
 * Wraps a subclass's ProcessBufferLists in the bus, bypass and silence handling an effect needs.
 * CreateElements must run first, because Render works through the two bus pointers it caches, and
 * Initialize then checks the formats and works out the silence hold-off. Each Render pulls the
 * input, chooses the output memory, then either copies the input through or processes it in slices
 * cut at parameter events. The hold-off count is carried from render to render and cleared by
 * Initialize and Reset.
 */
#include "AUEffectBase.h"

#include <cstring>

AUEffectBase::AUEffectBase(ComponentInstance inInstance, bool inProcessesInPlace)
    : AUBase(inInstance, 1, 1), mProcessesInPlace(inProcessesInPlace) {}

void AUEffectBase::CreateElements() {
    AUBase::CreateElements();
    // The base call has to come first, since GetInput and GetOutput return null until the elements
    // exist.
    mInputBus = GetInput(0);
    mOutputBus = GetOutput(0);
}

OSStatus AUEffectBase::Initialize() {
    const AUIOElement* input = GetInput(0);
    const AUIOElement* output = GetOutput(0);
    // The effect sees one stride for source and destination, so both buses share one layout.
    if (input->NumberChannels() == 0 || input->NumberChannels() != output->NumberChannels() ||
        input->IsInterleaved() != output->IsInterleaved()) {
        // Stereo in and stereo out is still refused when just one of the two is interleaved.
        return kAudioUnitErr_FormatNotSupported;
    }
    // At 48000 Hz with 0.25 s latency and 0.5 s tail this gives 36000 frames; a fraction of a
    // frame is dropped.
    mSilentHoldOffFrames = static_cast<UInt32>(GetSampleRate() * (GetLatency() + GetTailTime()));
    mSilentFramesRemaining = 0;
    return noErr;
}

OSStatus AUEffectBase::Reset(AudioUnitScope inScope, AudioUnitElement inElement) {
    // With the count at zero, silent input straight after a reset is reported as silence at once,
    // with no tail to wait for.
    mSilentFramesRemaining = 0;
    return AUBase::Reset(inScope, inElement);
}

OSStatus AUEffectBase::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                       AudioUnitElement inElement, UInt32& outDataSize,
                                       Boolean& outWritable) {
    if (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing) {
        if (inScope != kAudioUnitScope_Global) {
            return kAudioUnitErr_InvalidScope;
        }
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    }
    return AUBase::GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
}

OSStatus AUEffectBase::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, void* outData) {
    if (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing) {
        // The bool widens to 0 or 1, and the byte copy puts no alignment demand on the caller's
        // four bytes.
        const UInt32 value =
            inID == kAudioUnitProperty_BypassEffect ? mBypassEffect : mProcessesInPlace;
        std::memcpy(outData, &value, sizeof value);
        return noErr;
    }
    return AUBase::GetProperty(inID, inScope, inElement, outData);
}

OSStatus AUEffectBase::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                   AudioUnitElement inElement, const void* inData,
                                   UInt32 inDataSize) {
    if (inID == kAudioUnitProperty_BypassEffect || inID == kAudioUnitProperty_InPlaceProcessing) {
        // A larger size is accepted, and just the first four bytes are read.
        if (inDataSize < sizeof(UInt32)) {
            return kAudioUnitErr_InvalidPropertyValue;
        }
        UInt32 value;
        std::memcpy(&value, inData, sizeof value);
        if (inID == kAudioUnitProperty_InPlaceProcessing) {
            mProcessesInPlace = value != 0;
            return noErr;
        }
        // The old value is kept so that only the change from on to off resets; writing 0 twice
        // does not reset again.
        const bool wasBypassed = mBypassEffect;
        mBypassEffect = value != 0;
        // Leaving bypass starts the effect afresh rather than from stale state.
        if (wasBypassed && !mBypassEffect && IsInitialized()) {
            // This is a virtual call, so a subclass's own Reset runs too.
            Reset(kAudioUnitScope_Global, 0);
        }
        return noErr;
    }
    return AUBase::SetProperty(inID, inScope, inElement, inData, inDataSize);
}

OSStatus AUEffectBase::Render(AudioUnitRenderActionFlags& ioActionFlags,
                              const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames) {
    AUInputElement* input = mInputBus;
    AUOutputElement* output = mOutputBus;
    // Without a connection this is kAudioUnitErr_NoConnection.
    const OSStatus result = input->PullInput(ioActionFlags, inTimeStamp, inNumberFrames);
    // A failed pull returns before this method applies events or moves the silence count.
    if (result != noErr) {
        return result;
    }
    const AudioBufferList& in = input->GetBufferList();
    // Sharing the input's memory is possible only when the host passed no buffers; otherwise the
    // output list must keep pointing at the host's.
    if (ProcessesInPlace() && OutputUsesOwnBuffer()) {
        output->SetBufferList(in);
    }
    AudioBufferList& out = output->GetBufferList();

    // For 512 frames the bypass passes 511 as the slice start, and it ignores the returned
    // boundary because nothing is sliced.
    if (ShouldBypassEffect()) {
        // Parameter changes scheduled for this render still take place.
        ApplyEventsFrom(inNumberFrames > 0 ? inNumberFrames - 1 : 0, inNumberFrames);
        for (UInt32 b = 0; b < in.mNumberBuffers; ++b) {
            // Equal pointers mean the output already is the input, and memmove allows for buffers
            // that partly overlap.
            if (out.mBuffers[b].mData != in.mBuffers[b].mData) {
                std::memmove(out.mBuffers[b].mData, in.mBuffers[b].mData,
                             inNumberFrames * in.mBuffers[b].mNumberChannels * sizeof(Float32));
            }
        }
    } else {
        if (!HasScheduledParameters()) {
            ProcessBufferLists(in, out, 0, inNumberFrames);
        } else {
            // One slice per run of frames between scheduled events.
            UInt32 start = 0;
            // Events at frames 100 and 300 of a 512-frame render give slices 0-100, 100-300 and
            // 300-512. The loop relies on each returned end lying beyond its start.
            while (start < inNumberFrames) {
                const UInt32 end = ApplyEventsFrom(start, inNumberFrames);
                ProcessBufferLists(in, out, start, end - start);
                start = end;
            }
        }
        // The output is silent exactly when the input counts as silent, for the whole render.
        if (IsInputSilent(ioActionFlags, inNumberFrames)) {
            // IsInputSilent counts down as it answers, so it must be called once per render, while
            // the flag still describes the input. A hold-off of 1000 with 512-frame blocks goes
            // 1000, 488, 0, and the third silent block is the first one flagged.
            ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
        } else {
            // During the hold-off the input's flag is still set, and leaving it would declare the
            // effect's tail silent.
            ioActionFlags &= ~kAudioUnitRenderAction_OutputIsSilence;
        }
    }

    // After a bypass the flag is whatever the pull left there. Separate output memory is zeroed so
    // that its samples agree with the flag.
    if ((ioActionFlags & kAudioUnitRenderAction_OutputIsSilence) != 0 && !ProcessesInPlace()) {
        for (UInt32 b = 0; b < out.mNumberBuffers; ++b) {
            std::memset(out.mBuffers[b].mData, 0,
                        inNumberFrames * out.mBuffers[b].mNumberChannels * sizeof(Float32));
        }
    }
    return noErr;
}
