// run allocates nothing, whatever the frame count, the controls or the buffers.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "live_allocations.h"
#include "rig.h"

namespace {

TEST(Allocation, RunAllocatesNothing) {
    for (const bool stereo : {true, false}) {
        lv2test::Rig rig(stereo, 48000, 1);
        std::vector<float> a(5000, 0.25f), b(5000), c(5000, -0.5f), d(5000);
        const float* in[2] = {a.data(), c.data()};
        float* out[2] = {b.data(), d.data()};
        rig.connectAudio(in, out);
        // Taken after the rig and buffers exist, so their memory belongs to the baseline.
        const LiveAllocations before = liveAllocations();
        resetPeakAllocations();
        const std::uint32_t counts[] = {0, 1, 7, 64, 513, 4096, 4999};
        for (int round = 0; round < 3; ++round) {
            rig.setControls(0.1f * round, 1.0f - 0.3f * round, 0.5f);
            for (std::uint32_t n : counts) {
                rig.run(n);
            }
            // The first round uses separate buffers; later rounds read and write b on the first
            // channel.
            in[0] = b.data(); // in place
            out[0] = b.data();
            rig.connectAudio(in, out);
        }
        // Read before the expectations, whose own allocations would otherwise count.
        const LiveAllocations after = liveAllocations();
        EXPECT_EQ(after.blocks, before.blocks) << (stereo ? "stereo" : "mono");
        // The peak also catches memory allocated and freed again within run, which leaves the
        // block count unchanged.
        EXPECT_LE(after.peakBytes, before.bytes) << (stereo ? "stereo" : "mono");
    }
}

} // namespace
