#pragma once

// An effect with one input and one output bus whose channels are processed independently, each
// by its own kernel, in place by default, with bypass.

#include <cstddef>
#include <memory>
#include <vector>

#include "AUBase.h"

class AUEffectBase;

// Processes one channel; created by the effect through NewKernel, one per channel.
class AUKernelBase {
  public:
    explicit AUKernelBase(AUEffectBase* inAudioUnit) : mAudioUnit(inAudioUnit) {}
    virtual ~AUKernelBase() = default;
    AUKernelBase(const AUKernelBase&) = delete;
    AUKernelBase& operator=(const AUKernelBase&) = delete;

    virtual void Reset() {}
    // inNumChannels is the stride between one frame's sample and the next, in values.
    virtual void Process(const Float32* inSourceP, Float32* inDestP, UInt32 inFramesToProcess,
                         UInt32 inNumChannels, bool& ioSilence) = 0;

    void SetChannelNum(UInt32 inChannel) { mChannelNum = inChannel; }
    UInt32 GetChannelNum() const { return mChannelNum; }

  protected:
    AUEffectBase* mAudioUnit;
    UInt32 mChannelNum = 0;
};

class AUEffectBase : public AUBase {
  public:
    explicit AUEffectBase(ComponentInstance inInstance, bool inProcessesInPlace = true);
    ~AUEffectBase() override;

    // Also keeps the two buses at hand for the render path.
    void CreateElements() override;
    OSStatus Initialize() override;
    void Cleanup() override;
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

    virtual AUKernelBase* NewKernel() { return nullptr; }

    // Global element 0, for the effect's own code and its kernels.
    void SetParameter(AudioUnitParameterID paramID, AudioUnitParameterValue value);
    AudioUnitParameterValue GetParameter(AudioUnitParameterID paramID) {
        return Globals()->GetParameterUnchecked(paramID);
    }
    using AUBase::GetParameter;
    using AUBase::SetParameter;

    Float64 GetSampleRate() { return mOutputBus->GetStreamFormat().mSampleRate; }
    bool ProcessesInPlace() const { return mProcessesInPlace; }
    bool ShouldBypassEffect() const { return mBypassEffect; }
    UInt32 NumberOfKernels() const { return static_cast<UInt32>(mKernelList.size()); }

  protected:
    // Kernel `channel`, below NumberOfKernels(), for an effect's own ProcessBufferLists.
    AUKernelBase& KernelAt(UInt32 channel) { return *mKernelList[channel]; }

    // Processes frames [start, start + frames) of the lists: by default every kernel in channel
    // order, each on its channel (KernelBuffers), then the silence flag. An effect may take
    // several channels at once instead, as long as each channel gets what its kernel would give.
    virtual void ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                                    const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                                    UInt32 start, UInt32 frames);
    // Whether the input of this slice counts as silent; counts down the hold-off after silence.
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

    // Where kernel `channel` reads and writes frames from `start` on, and its stride.
    struct KernelBuffers {
        const Float32* source;
        Float32* destination;
        UInt32 stride;
    };
    static KernelBuffers KernelBuffersOf(const AudioBufferList& inBuffer,
                                         AudioBufferList& outBuffer, UInt32 channel, UInt32 start) {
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
    std::vector<std::unique_ptr<AUKernelBase>> mKernelList;
    AUInputElement* mInputBus = nullptr;
    AUOutputElement* mOutputBus = nullptr;
    bool mProcessesInPlace;
    bool mBypassEffect = false;
    // Frames the output stays live after the input falls silent: the rate times latency plus
    // tail, all three fixed while initialised, so worked out once by Initialize.
    UInt32 mSilentHoldOffFrames = 0;
    UInt32 mSilentFramesRemaining = 0;
};
