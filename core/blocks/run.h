#pragma once

// What every stage of the block forms shares: the run and its buffers. The per-sample chains
// interleave five stages per sample; the block forms run each stage over a run of frames before
// the next, so that the stages without state (guard, curve, gain, dither) become loops without
// loop-carried dependencies, and only the short serial parts (the generator word, the envelope's
// phase and accumulator, the clip stage's held sample) stay sample by sample. Every stage applies
// exactly the operations of the per-sample chain, in the same order, to the same operands.
//
// Every header of core/blocks/ keeps its definitions in an unnamed namespace and its kernels are
// templates on the pack of one instruction set, so that each instruction set's unit
// (blocks_sse2.cpp, ...) compiles its own copy with its own flags and no copy can stand in for
// another's at link time (tests/core/check_isa_units.sh).

#include <cstddef>
#include <cstdint>

namespace tovrane::blocks {
namespace {

// The one attribute the kernels take: the per-sample fallbacks of the dither stage (a group that
// the vector form cannot give) stay out of line, so that the loops that may call them keep their
// registers (core/BLOCKS.md, "Measurements").
#define TOVRANE_BLOCK_OUT_OF_LINE __attribute__((noinline))
// ... and the driver takes every other stage inline: beside its several envelope loops, the
// compiler's own limits would leave some out of line (core/BLOCKS.md).
#define TOVRANE_BLOCK_INLINE_ALL __attribute__((flatten))

// Frames per run: long enough for the loops to vectorise, short enough for the stage buffers to
// live on the stack and in the first-level cache.
constexpr std::size_t kRun = 64;

// The widest group of any pack (eight doubles): the buffers' room for a whole group's load at
// their end.
constexpr std::size_t kWidestGroup = 8;

// The index conventions of every stage, for a run of n frames:
// - generator words: word i is the one before sample i (the guard's), word i + 1 the one after its
//   advance (the dither's); a stereo run interleaves them, words[2i] left and words[2i + 1] right
//   before sample i, words[2i + 2] and words[2i + 3] after it, words[2n] and words[2n + 1] the
//   last;
// - gain and clip outputs: y[0] holds the clip stage's held sample and y[1 .. n] the gain outputs;
//   the clip stage leaves its outputs, one sample late, in y[0 .. n - 1] and the new held sample
//   in y[n].

// Stage buffers of a stereo run: the words, the guarded samples xLeft/xRight, and the gain, then
// clip outputs yLeft/yRight.
struct LinkedRun {
    std::uint32_t words[2 * (kRun + 1) + kWidestGroup];
    double xLeft[kRun], xRight[kRun];
    double yLeft[kRun + 1], yRight[kRun + 1];
};

// Stage buffers of a mono run: the words, then the gain and clip outputs.
struct MonoRun {
    std::uint32_t words[kRun + 1 + kWidestGroup];
    double y[kRun + 1];
};

} // namespace
} // namespace tovrane::blocks
