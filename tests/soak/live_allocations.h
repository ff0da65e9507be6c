#pragma once

// Counts the blocks and bytes that operator new has handed out and operator delete has not yet
// taken back, in this process and in the plug-in modules it loads (their allocations resolve to
// the replacement operators defined beside this header).

#include <cstddef>

struct LiveAllocations {
    std::size_t blocks;
    std::size_t bytes;
    std::size_t peakBytes; // the most bytes live at once since the last resetPeakAllocations
};

LiveAllocations liveAllocations();
void resetPeakAllocations();
