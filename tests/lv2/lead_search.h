#pragma once

// Finds how many frames of digital silence a host ran the plug-in over, since its last
// activation, before the first frame of the input, from what came out.
//
// That silence matters although nothing of it is in the render: the envelope's periods are
// counted from the activation, so the silence's length sets where in its period the envelope is
// when the input starts, and that phase shapes the gain to the end of the file. A host whose
// silence varies from run to run (Ardour: by a 1024-frame block, or a few frames) is compared
// with a render of ours that has the same silence in front. The search runs the per-sample chains
// over the silence and, from each candidate length on, over the input's first frames, and takes
// the length whose output is nearest the host's; the comparison that follows, at its usual
// tolerance, decides.

#include <cstddef>
#include <vector>

#include "compressor_params.h"

namespace tovrane::hostcheck {

enum class Envelopes {
    Linked,     // one envelope for both channels (the stereo plug-ins)
    PerChannel, // one instance per channel (the mono LV2 plug-in on a stereo track)
};

struct LeadSearch {
    CompressorParams params;
    double rate = 48000.0;
    Envelopes envelopes = Envelopes::Linked;
    long latency = 0;          // frames of the plug-in's delay the host took off
    long from = 0, to = 0;     // the candidate lengths, both included
    std::size_t frames = 8192; // frames of the host's render that decide
};

// host and input: interleaved stereo, the host's render and the input it was given. Returns the
// length with the smallest squared difference, or -1 when there is nothing to compare.
long findLead(const LeadSearch& search, const std::vector<float>& host,
              const std::vector<float>& input);

} // namespace tovrane::hostcheck
