#pragma once

// Leaps of the word generator: the xorshift step is linear in the word's bits, so many steps of a
// word are the exclusive or of the same steps of each of its nibbles, looked up in tables made at
// compile time. They start later stretches of a run's words without waiting for the earlier ones.

#include <cstddef>
#include <cstdint>

#include "blocks/run.h"
#include "noise.h"

namespace tovrane::blocks {
namespace {

// A full run's envelope loop makes the next run's words in four stretches of kWordLeap side by
// side, one step of them every kStretchSpacing iterations: a step every iteration would tie each
// iteration to the generator's latency, several times the envelope's. A run of up to four
// kShortStretch frames makes its own words in stretches of that length.
constexpr std::size_t kWordLeap = 16;
constexpr std::size_t kShortStretch = 8;
static_assert(kRun <= 4 * kWordLeap, "a run takes at most four stretches");
constexpr std::size_t kStretchSpacing = kRun / kWordLeap;
static_assert(kStretchSpacing * kWordLeap == kRun, "the stretches' steps fill a run");

// A step is linear in the bits of the word (shifts and exclusive ors), so many steps of a word are
// the exclusive or of the same steps of each of its eight nibbles, looked up in a table: entry
// [place][b] holds, for the word of nibble b at place `place`, the word Leap steps after it and,
// side by side, Stretches - 1 more, each Leap steps after the one before.
template <std::size_t Stretches, std::size_t Leap> struct WordLeapTable {
    alignas(4 * Stretches) std::uint32_t nibble[8][16][Stretches];
};

template <std::size_t Stretches, std::size_t Leap>
constexpr WordLeapTable<Stretches, Leap> makeLeapTable(std::size_t first) {
    WordLeapTable<Stretches, Leap> t{};
    for (int place = 0; place < 8; ++place) {
        for (std::uint32_t b = 0; b < 16; ++b) {
            std::uint32_t v = b << (4 * place);
            for (std::size_t s = 0; s < first; ++s) {
                v = advanceWord(v);
            }
            for (std::size_t c = 0; c < Stretches; ++c) {
                t.nibble[place][b][c] = v;
                for (std::size_t s = 0; s < Leap; ++s) {
                    v = advanceWord(v);
                }
            }
        }
    }
    return t;
}

// Stretch starts: lane c the word c * Length steps on (lane 0 the word itself).
template <std::size_t Length>
inline constexpr WordLeapTable<4, Length> kStretchStarts = makeLeapTable<4, Length>(0);

// Leaps of half a run, of kWordLeap and of kShortStretch steps.
template <std::size_t Leap>
inline constexpr WordLeapTable<1, Leap> kLeaps = makeLeapTable<1, Leap>(Leap);

template <std::size_t Leap> inline std::uint32_t leap(std::uint32_t v) {
    std::uint32_t r = 0;
    for (int place = 0; place < 8; ++place) {
        r ^= kLeaps<Leap>.nibble[place][(v >> (4 * place)) & 15][0];
    }
    return r;
}

// The word n steps after v (n at most kRun), where only a run's last word is read: the largest
// leaps first, then single steps.
inline std::uint32_t wordAfter(std::uint32_t v, std::size_t n) {
    for (; n >= kRun / 2; n -= kRun / 2) {
        v = leap<kRun / 2>(v);
    }
    if (n >= kWordLeap) {
        v = leap<kWordLeap>(v);
        n -= kWordLeap;
    }
    if (n >= kShortStretch) {
        v = leap<kShortStretch>(v);
        n -= kShortStretch;
    }
    for (; n > 0; --n) {
        v = advanceWord(v);
    }
    return v;
}

} // namespace
} // namespace tovrane::blocks
