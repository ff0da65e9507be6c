#pragma once

// TovraneMono: the compressor as an Audio Unit effect, every channel compressed on its own. The
// channels run in pairs (0 and 1, 2 and 3, ...), one pass of the core's pair form for both, and a
// last odd one alone; each channel gets exactly what the channel form gives it.

#include <vector>

#include "AUEffectBase.h"
#include "blocks_coefficient_cache.h"
#include "chains.h"

class TovraneMono : public AUEffectBase {
  public:
    explicit TovraneMono(ComponentInstance component);

    OSStatus Version() override;
    OSStatus Initialize() override;
    void Cleanup() override;
    OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement) override;
    OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                              AudioUnitParameterInfo& outParameterInfo) override;
    bool SupportsTail() override;

    // By the Audio Unit column of host_misuse_rules.h: a NaN is ignored and the previous value
    // stays, whether set by the host, scheduled or restored; any other value is taken as given.
    OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                          AudioUnitElement inElement, AudioUnitParameterValue inValue,
                          UInt32 inBufferOffsetInFrames) override;
    // A rate the Audio Unit column does not take is refused with kAudioUnitErr_FormatNotSupported.
    OSStatus ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                const AudioStreamBasicDescription& inNewFormat) override;

  protected:
    void ProcessBufferLists(const AudioBufferList& inBuffer, AudioBufferList& outBuffer,
                            UInt32 start, UInt32 frames) override;

  private:
    // One per channel of the buses, made by Initialize.
    std::vector<tovrane::ChannelCoreState> mChannels;
    // Asked once per slice, for every channel: recomputes when a parameter or the rate changed.
    tovrane::BlockCoefficientCache mCoefficients;
};
