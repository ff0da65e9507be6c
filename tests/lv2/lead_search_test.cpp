// The real-host check's two Ardour helpers against each other: a render through the bundle with
// the export's calls (the silence before the last activation, the silence in front) is what the
// search must read the silence from, for either plug-in and lengths a block apart or a few
// frames apart, which give the same output but for the envelope's phase.

#include <gtest/gtest.h>

#include <vector>

#include "export_sequence_render.h"
#include "lead_search.h"
#include "test_signals.h"

namespace {

using tovrane::hostcheck::Envelopes;

std::vector<float> stereoSignal(std::size_t frames) {
    const std::vector<float> l = tovrane::signals::makeMixedSignal(frames, 21);
    const std::vector<float> r = tovrane::signals::makeMixedSignal(frames, 22);
    std::vector<float> interleaved(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = l[i];
        interleaved[2 * i + 1] = r[i];
    }
    return interleaved;
}

TEST(ArdourLeadSearch, FindsTheSilenceInFrontOfAnExportSequenceRender) {
    struct Case {
        bool stereo;
        long lead;
        std::vector<long> before;
    };
    const Case cases[] = {
        {true, 103167, {2048}},        {true, 102143, {2048}},        {false, 103167, {2048, 3072}},
        {false, 103151, {2048, 3072}}, {false, 104191, {2048, 3072}}, {false, 3000, {}},
    };
    const std::vector<float> input = stereoSignal(12000);
    constexpr long kLatency = 1; // as Ardour compensates it
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.stereo ? "stereo" : "mono") << " lead " << c.lead);
        tovrane::hostcheck::ExportSequence sequence;
        sequence.bundle = TOVRANE_LV2_BUNDLE;
        sequence.stereo = c.stereo;
        sequence.settings[tovrane::kParamComp] = c.stereo ? 0.7f : 0.4f;
        sequence.settings[tovrane::kParamSpeed] = c.stereo ? 0.3f : 0.6f;
        sequence.settings[tovrane::kParamDryWet] = c.stereo ? 0.8f : 1.0f;
        sequence.before = c.before;
        sequence.lead = c.lead;
        const std::vector<float> all = tovrane::hostcheck::renderExportSequence(sequence, input);
        ASSERT_EQ(all.size(), 2 * (c.lead + input.size() / 2));
        // What the host writes: from the first input frame on, its latency taken off.
        const std::vector<float> host(all.begin() + 2 * (c.lead + kLatency), all.end());

        tovrane::hostcheck::LeadSearch search;
        search.params.comp = sequence.settings[tovrane::kParamComp];
        search.params.speed = sequence.settings[tovrane::kParamSpeed];
        search.params.dryWet = sequence.settings[tovrane::kParamDryWet];
        search.envelopes = c.stereo ? Envelopes::Linked : Envelopes::PerChannel;
        search.latency = kLatency;
        search.from = std::max(0L, c.lead - 2048);
        search.to = c.lead + 2048;
        EXPECT_EQ(tovrane::hostcheck::findLead(search, host, input), c.lead);
    }
}

} // namespace
