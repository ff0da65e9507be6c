#pragma once

// TovraneMono: the compressor as an Audio Unit effect, one independent kernel per channel. The
// kernels run in pairs of channels where there are two or more (ProcessBufferLists).

#include "AUEffectBase.h"
#include "blocks.h"
#include "blocks_coefficient_cache.h"
#include "chains.h"

class TovraneMono : public AUEffectBase {
  public:
    explicit TovraneMono(ComponentInstance component);
    ~TovraneMono() override;

    OSStatus Version() override;
    OSStatus Initialize() override;
    OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, UInt32& outDataSize,
                             Boolean& outWritable) override;
    OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, void* outData) override;
    OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                              AudioUnitParameterInfo& outParameterInfo) override;
    OSStatus GetParameterValueStrings(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      CFArrayRef* outStrings) override;
    Float64 GetLatency() override;
    Float64 GetTailTime() override;
    bool SupportsTail() override;
    AUKernelBase* NewKernel() override;

    // A NaN value would stall every kernel's envelope until the next reset: it is ignored and
    // the previous value stays, whether set by the host, scheduled or restored.
    OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                          AudioUnitElement inElement, AudioUnitParameterValue inValue,
                          UInt32 inBufferOffsetInFrames) override;
    OSStatus RestoreState(CFPropertyListRef inData) override;
    using AUEffectBase::SetParameter;

  protected:
    // Channels 0 and 1, 2 and 3, ... go through their kernels in one pass each (ProcessPair); a
    // last odd channel goes alone. Each channel gets exactly what its kernel's Process gives.
    void ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags,
                            const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                            UInt32 start, UInt32 frames) override;

  public:
    // Final, so that the render path calls its Process directly.
    class TovraneMonoKernel final : public AUKernelBase {
      public:
        explicit TovraneMonoKernel(AUEffectBase* inAudioUnit);
        ~TovraneMonoKernel() override;
        void Reset() override;
        void Process(const Float32* inSourceP, Float32* inDestP, UInt32 inFramesToProcess,
                     UInt32 inNumChannels, bool& ioSilence) override;
        // Both kernels' Process in one pass, the first kernel's then the second's, on buffers
        // with one stride; the parameters are read once for both. Cheaper than two calls, most
        // of all on short blocks: one envelope loop carries both channels.
        static void ProcessPair(TovraneMonoKernel& first, TovraneMonoKernel& second,
                                const Float32* sourceFirst, Float32* destFirst,
                                const Float32* sourceSecond, Float32* destSecond,
                                UInt32 inFramesToProcess, UInt32 inNumChannels);

      private:
        const tovrane::BlockCoefficients& Coefficients();

        tovrane::ChannelCoreState mState;
        // Recomputes only when a parameter or the sample rate changed since the last call.
        tovrane::BlockCoefficientCache mCoefficients;
    };
};

// Defined here so that ProcessBufferLists, which runs them for every pair on every render, goes
// straight into the core.
inline const tovrane::BlockCoefficients& TovraneMono::TovraneMonoKernel::Coefficients() {
    return mCoefficients.get(mAudioUnit->GetParameter(0), mAudioUnit->GetParameter(1),
                             mAudioUnit->GetParameter(2), mAudioUnit->GetSampleRate());
}

inline void
TovraneMono::TovraneMonoKernel::ProcessPair(TovraneMonoKernel& first, TovraneMonoKernel& second,
                                            const Float32* sourceFirst, Float32* destFirst,
                                            const Float32* sourceSecond, Float32* destSecond,
                                            UInt32 inFramesToProcess, UInt32 inNumChannels) {
    tovrane::processChannelPairBlock(first.mState, second.mState, first.Coefficients(), sourceFirst,
                                     destFirst, sourceSecond, destSecond, inFramesToProcess,
                                     inNumChannels);
}
