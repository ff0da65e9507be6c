#include "TovraneMono.h"

#include "blocks.h"

using tovrane::CompressorParams;

TovraneMono::TovraneMonoKernel::TovraneMonoKernel(AUEffectBase* inAudioUnit)
    : AUKernelBase(inAudioUnit) {}

TovraneMono::TovraneMonoKernel::~TovraneMonoKernel() = default;

void TovraneMono::TovraneMonoKernel::Reset() {
    tovrane::resetChannelCore(mState);
}

// The silence flag is left as given: the output is silent exactly when the input was.
void TovraneMono::TovraneMonoKernel::Process(const Float32* inSourceP, Float32* inDestP,
                                             UInt32 inFramesToProcess, UInt32 inNumChannels,
                                             bool& /*ioSilence*/) {
    const Float64 sampleRate = mAudioUnit->GetSampleRate();
    CompressorParams params;
    params.comp = mAudioUnit->GetParameter(0);
    params.speed = mAudioUnit->GetParameter(1);
    params.dryWet = mAudioUnit->GetParameter(2);
    tovrane::processChannelBlock(mState, mCoefficients.get(params, sampleRate), inSourceP, inDestP,
                                 inFramesToProcess, inNumChannels);
}
