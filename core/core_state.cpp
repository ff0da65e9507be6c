/*
 * Returns a channel or linked state to its start values, except the noise words, which continue
 * the process-wide std::rand sequence.
 */
#include "chains.h"

#include <cstdlib>

namespace tovrane {

void seedNoise(NoiseState& noise) {
    // A draw of 1 becomes 4294967295 and ends the loop at once.
    seedNoiseWith(noise, [] { return std::rand(); });
}

void resetChannelCore(ChannelCoreState& state) {
    resetEnvelope(state.envelope);
    resetClip(state.clip);
    seedNoise(state.noise);
    state.lowestWetGain = 1.0;
}

void resetLinkedCore(LinkedCoreState& state) {
    resetEnvelope(state.envelope);
    resetClip(state.clipLeft);
    resetClip(state.clipRight);
    seedNoise(state.noiseLeft);
    seedNoise(state.noiseRight);
    state.lowestWetGain = 1.0;
}

} // namespace tovrane
