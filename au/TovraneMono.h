#pragma once

// TovraneMono: the compressor as an Audio Unit effect, one independent kernel per channel.

#include "AUEffectBase.h"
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

    class TovraneMonoKernel : public AUKernelBase {
      public:
        explicit TovraneMonoKernel(AUEffectBase* inAudioUnit);
        ~TovraneMonoKernel() override;
        void Reset() override;
        void Process(const Float32* inSourceP, Float32* inDestP, UInt32 inFramesToProcess,
                     UInt32 inNumChannels, bool& ioSilence) override;

      private:
        tovrane::ChannelCoreState mState;
        // Recomputes only when a parameter or the sample rate changed since the last call.
        tovrane::BlockCoefficientCache mCoefficients;
    };
};
