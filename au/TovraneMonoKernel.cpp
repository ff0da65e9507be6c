#include "TovraneMono.h"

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
    tovrane::processChannelBlock(mState, Coefficients(), inSourceP, inDestP, inFramesToProcess,
                                 inNumChannels);
}
