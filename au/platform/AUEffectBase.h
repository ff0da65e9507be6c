#pragma once

// An effect with one input and one output bus of the same channel layout, processed in place by
// default, with bypass. The base pulls the input, applies scheduled parameter events between
// slices and sets the silence flag; the effect processes the channels of each slice.

#include <cstddef>

#include "AUBase.h"

class AUEffectBase : public AUBase {
  public:
    explicit AUEffectBase(ComponentInstance inInstance, bool inProcessesInPlace = true);

    // Also keeps the two buses at hand for the render path.
    void CreateElements() override;
    OSStatus Initialize() override;
    OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement) override;

    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, UInt32& outDataSize,
                             Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, void* outData) override;
    OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, const void* inData,
                         UInt32 inDataSize) override;

    OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                    UInt32 inNumberFrames) override;

    // Global element 0, for the render path: the caller has checked the identifier.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID paramID) {
        return Globals()->GetParameterUnchecked(paramID);
    }
    using AUBase::GetParameter;

    Float64 GetSampleRate() { return mOutputBus->GetStreamFormat().mSampleRate; }
    bool ProcessesInPlace() const { return mProcessesInPlace; }
    bool ShouldBypassEffect() const { return mBypassEffect; }

  protected:
    // Processes frames [start, start + frames) of every channel of the lists (ChannelBuffersOf).
    virtual void ProcessBufferLists(const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                    UInt32 start, UInt32 frames) = 0;

    // Where channel `channel` reads and writes frames from `start` on, and its stride.
    struct ChannelBuffers {
        const Float32* source;
        Float32* destination;
        UInt32 stride;
    };
    static ChannelBuffers ChannelBuffersOf(const AudioBufferList& inBuffer,
                                           AudioBufferList& outBuffer, UInt32 channel,
                                           UInt32 start) {
        // A single buffer holds every channel interleaved (or just one); otherwise one per channel.
        const bool single = inBuffer.mNumberBuffers == 1;
        const UInt32 stride = single ? inBuffer.mBuffers[0].mNumberChannels : 1;
        const AudioBuffer& in = inBuffer.mBuffers[single ? 0 : channel];
        AudioBuffer& out = outBuffer.mBuffers[single ? 0 : channel];
        const std::size_t first = static_cast<std::size_t>(start) * stride + (single ? channel : 0);
        return {static_cast<const Float32*>(in.mData) + first,
                static_cast<Float32*>(out.mData) + first, stride};
    }

  private:
    // Whether the input of this render counts as silent; counts down the hold-off after silence.
    bool IsInputSilent(AudioUnitRenderActionFlags flags, UInt32 frames) {
        // The output stays live for latency plus tail after the input falls silent.
        if ((flags & kAudioUnitRenderAction_OutputIsSilence) == 0) {
            mSilentFramesRemaining = mSilentHoldOffFrames;
            return false;
        }
        if (mSilentFramesRemaining > 0) {
            mSilentFramesRemaining =
                frames >= mSilentFramesRemaining ? 0 : mSilentFramesRemaining - frames;
            return false;
        }
        return true;
    }

    AUInputElement* mInputBus = nullptr;
    AUOutputElement* mOutputBus = nullptr;
    bool mProcessesInPlace;
    bool mBypassEffect = false;
    // Frames the output stays live after the input falls silent: the rate times latency plus
    // tail, all three fixed while initialised, so worked out once by Initialize.
    UInt32 mSilentHoldOffFrames = 0;
    UInt32 mSilentFramesRemaining = 0;
};
