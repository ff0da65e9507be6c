/*
 * Scores candidate silence lengths by summed squared error against the host's render. findLead
 * picks the chain type and search drives it sample by sample: one chain hears nothing but silence
 * and advances a frame per length, while a copy of it plays the input. The silence is thus run
 * once, not afresh for each candidate.
 */
#include "lead_search.h"

#include <algorithm>
#include <limits>

#include "chains.h"

namespace tovrane::hostcheck {

namespace {

// The noise is seeded otherwise than the host's and runs from elsewhere: it moves the output by
// float steps, far less than a wrong phase does.
struct LinkedChain {
    LinkedCoreState state;
    LinkedChain() { resetLinkedCore(state); }
    StereoFrame<float> step(const BlockCoefficients& c, float left, float right) {
        return processLinkedFrame32(state, c, left, right);
    }
};

// One instance per channel.
struct PerChannelChain {
    ChannelCoreState channels[2];
    PerChannelChain() {
        resetChannelCore(channels[0]);
        resetChannelCore(channels[1]);
    }
    StereoFrame<float> step(const BlockCoefficients& c, float l, float r) {
        return {processChannelSample(channels[0], c, l), processChannelSample(channels[1], c, r)};
    }
};

template <typename Chain>
long search(const LeadSearch& s, const std::vector<float>& host, const std::vector<float>& input) {
    const BlockCoefficients c = computeBlockCoefficients(s.params, s.rate);
    const std::size_t inputFrames = input.size() / 2;
    const std::size_t latency = static_cast<std::size_t>(s.latency);
    std::size_t frames = std::min(s.frames, host.size() / 2);
    // Must come before the subtraction below, which is unsigned and would wrap for an input
    // shorter than the latency.
    if (inputFrames < latency + 1) {
        return -1;
    }
    frames = std::min(frames, inputFrames - latency);
    if (frames == 0 || s.from < 0 || s.to < s.from) {
        return -1;
    }
    Chain silent;
    long best = -1;
    double bestScore = std::numeric_limits<double>::infinity();
    // Counts from 0 even when from is larger, because the envelope's state depends on every silent
    // frame before it.
    for (long lead = 0; lead <= s.to; ++lead) {
        if (lead >= s.from) {
            Chain chain = silent;
            double score = 0.0;
            // The score never falls, so a length that reaches the best so far is dropped early; a
            // NaN score ends the loop too.
            for (std::size_t j = 0; j < latency + frames && score < bestScore; ++j) {
                const StereoFrame<float> o = chain.step(c, input[2 * j], input[2 * j + 1]);
                // With latency 1, output frame 1 meets host frame 0.
                if (j >= latency) {
                    const std::size_t i = j - latency;
                    const double dl = static_cast<double>(o.left) - host[2 * i];
                    const double dr = static_cast<double>(o.right) - host[2 * i + 1];
                    score += dl * dl + dr * dr;
                }
            }
            // Strict, so equal scores keep the shorter length.
            if (score < bestScore) {
                bestScore = score;
                best = lead;
            }
        }
        // Stepped after scoring, so the copy above has heard exactly lead silent frames.
        silent.step(c, 0.0f, 0.0f);
    }
    return best;
}

} // namespace

long findLead(const LeadSearch& s, const std::vector<float>& host,
              const std::vector<float>& input) {
    return s.envelopes == Envelopes::Linked ? search<LinkedChain>(s, host, input)
                                            : search<PerChannelChain>(s, host, input);
}

} // namespace tovrane::hostcheck
