#pragma once

// The effect's saved state: the VST 2.4 plug-in's 12-byte chunk, three little-endian 32-bit floats
// in parameter order. setState takes it as we write it, and also in the form a host hands over the
// state of the VST 2.4 plug-in when it loads this effect in its place: the chunk inside a bank or
// program record ('CcnK' ... 'FBCh' or 'FPCh', big-endian fields), optionally behind a 16-byte
// 'VstW' header (big-endian header size, version, bypass).

#include <atomic>
#include <cstddef>

#include "funknown.h"
#include "parameter_table.h"

namespace tovrane::vst3fx {

constexpr std::size_t kStateBytes = 4 * kParamCount;

struct ChunkInState {
    const unsigned char* bytes = nullptr; // the VST 2.4 chunk's bytes
    std::size_t size = 0;
    bool bypass = false; // what a 'VstW' header says
    bool found = false;  // false: a record that is not ours or is cut short
};

// Where the chunk is in the saved state data[0, size).
ChunkInState findChunk(const unsigned char* data, std::size_t size);

// Applies a chunk as the VST 2.4 plug-in's setChunk does: a chunk shorter than 12 bytes changes
// nothing (returns false), bytes beyond 12 are ignored, values are clamped to their ranges and a
// NaN leaves its value as it was.
bool applyChunk(const unsigned char* bytes, std::size_t size, float (&values)[kParamCount]);

void writeChunk(const float (&values)[kParamCount], unsigned char (&bytes)[kStateBytes]);

// setState and getState over the host's stream for a side that keeps its values as atomics, the
// first kParamCount of values being the table's (the processor and the controller read and write
// the same bytes the same way). readState returns kInvalidArgument without a stream and
// kResultFalse, changing nothing, for a state that is not ours; bypassed is set when a 'VstW'
// header says so and left as it is otherwise.
vst3::tresult readState(vst3::IBStream* state, std::atomic<float>* values, bool& bypassed);
vst3::tresult writeState(vst3::IBStream* state, const std::atomic<float>* values);

} // namespace tovrane::vst3fx
