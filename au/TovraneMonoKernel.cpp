#include "TovraneMono.h"

#include "blocks.h"

TovraneMono::TovraneMonoKernel::TovraneMonoKernel(AUEffectBase* inAudioUnit)
    : AUKernelBase(inAudioUnit) {}

TovraneMono::TovraneMonoKernel::~TovraneMonoKernel() = default;

void TovraneMono::TovraneMonoKernel::Reset() {
    tovrane::resetChannelCore(mState);
}

const tovrane::BlockCoefficients& TovraneMono::TovraneMonoKernel::Coefficients() {
    return mCoefficients.get(mAudioUnit->GetParameter(0), mAudioUnit->GetParameter(1),
                             mAudioUnit->GetParameter(2), mAudioUnit->GetSampleRate());
}

// The silence flag is left as given: the output is silent exactly when the input was.
void TovraneMono::TovraneMonoKernel::Process(const Float32* inSourceP, Float32* inDestP,
                                             UInt32 inFramesToProcess, UInt32 inNumChannels,
                                             bool& /*ioSilence*/) {
    tovrane::processChannelBlock(mState, Coefficients(), inSourceP, inDestP, inFramesToProcess,
                                 inNumChannels);
}

void TovraneMono::TovraneMonoKernel::ProcessPair(TovraneMonoKernel& first,
                                                 TovraneMonoKernel& second,
                                                 const Float32* sourceFirst, Float32* destFirst,
                                                 const Float32* sourceSecond, Float32* destSecond,
                                                 UInt32 inFramesToProcess, UInt32 inNumChannels) {
    tovrane::processChannelPairBlock(first.mState, second.mState, first.Coefficients(), sourceFirst,
                                     destFirst, sourceSecond, destSecond, inFramesToProcess,
                                     inNumChannels);
}
