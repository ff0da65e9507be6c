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

// The generator's steps are one after the other, a dependency chain the first run of a call
// cannot hide behind other work. Leaping kWordLeap steps at once starts later stretches of the
// run's words without waiting for the earlier ones, so that up to four stretches are made side by
// side.
constexpr std::size_t kWordLeap = 16;
static_assert(kRun <= 4 * kWordLeap, "a run takes at most four stretches");

// A full run's envelope loop makes the next run's words in four such stretches side by side, one
// step of them every kStretchSpacing iterations: a step every iteration would tie each iteration
// to the generator's latency, several times the envelope's.
constexpr std::size_t kStretchSpacing = kRun / kWordLeap;
static_assert(kStretchSpacing * kWordLeap == kRun, "the stretches' steps fill a run");

// A step is linear in the bits of the word (shifts and exclusive ors), so kWordLeap steps of a
// word are the exclusive or of kWordLeap steps of each of its eight nibbles, looked up here.
struct WordLeapTable {
    std::uint32_t nibble[8][16];
};

// The table for leaps of any number of steps.
constexpr WordLeapTable makeLeapTableOf(std::size_t steps) {
    WordLeapTable t{};
    for (int place = 0; place < 8; ++place) {
        for (std::uint32_t b = 0; b < 16; ++b) {
            std::uint32_t v = b << (4 * place);
            for (std::size_t s = 0; s < steps; ++s) {
                v = advanceWord(v);
            }
            t.nibble[place][b] = v;
        }
    }
    return t;
}

inline constexpr WordLeapTable kWordLeapTable = makeLeapTableOf(kWordLeap);

// The word as many steps after v as the table leaps.
inline std::uint32_t leapWith(const WordLeapTable& table, std::uint32_t v) {
    std::uint32_t r = 0;
    for (int place = 0; place < 8; ++place) {
        r ^= table.nibble[place][(v >> (4 * place)) & 15];
    }
    return r;
}

// The word kWordLeap steps after v.
inline std::uint32_t leapWord(std::uint32_t v) {
    return leapWith(kWordLeapTable, v);
}

// Rows of stretch starts: entry [place][b] holds, for the word of nibble b at place place, that
// word and the words Length, 2 Length, ... steps after it, Stretches side by side. The starts of
// Stretches stretches of Length words are then the exclusive or of eight rows, one vector exclusive
// or per nibble rather than a scalar leap per stretch.
template <std::size_t Stretches, std::size_t Length> struct StretchStartTable {
    alignas(4 * Stretches) std::uint32_t nibble[8][16][Stretches];
};

template <std::size_t Stretches, std::size_t Length>
constexpr StretchStartTable<Stretches, Length> makeStretchStartTable() {
    StretchStartTable<Stretches, Length> t{};
    for (int place = 0; place < 8; ++place) {
        for (std::uint32_t b = 0; b < 16; ++b) {
            std::uint32_t v = b << (4 * place);
            for (std::size_t c = 0; c < Stretches; ++c) {
                t.nibble[place][b][c] = v;
                for (std::size_t s = 0; s < Length; ++s) {
                    v = advanceWord(v);
                }
            }
        }
    }
    return t;
}

// The eight-step stretches in which a short stereo block makes its words (shortStarts).
constexpr std::size_t kShortStretch = 8;
inline constexpr auto kShortStartTable = makeStretchStartTable<4, kShortStretch>();

// Leaps for wordAfter: of half a run, of kWordLeap, of kShortStretch steps.
inline constexpr WordLeapTable kHalfRunLeapTable = makeLeapTableOf(kRun / 2);
inline constexpr WordLeapTable kShortLeapTable = makeLeapTableOf(kShortStretch);

// The word n steps after v (n at most kRun), where only the last word of a run is read: the
// largest leaps first, then single steps.
inline std::uint32_t wordAfter(std::uint32_t v, std::size_t n) {
    for (; n >= kRun / 2; n -= kRun / 2) {
        v = leapWith(kHalfRunLeapTable, v);
    }
    if (n >= kWordLeap) {
        v = leapWord(v);
        n -= kWordLeap;
    }
    if (n >= kShortStretch) {
        v = leapWith(kShortLeapTable, v);
        n -= kShortStretch;
    }
    for (; n > 0; --n) {
        v = advanceWord(v);
    }
    return v;
}

// The starts of the stretches of kWordLeap words that cover n frames (n at most kRun): starts[c]
// is the word c * kWordLeap steps after `start`; the starts of stretches past n are 0.
inline void stretchStartWords(std::uint32_t start, std::size_t n, std::uint32_t* starts) {
    starts[0] = start;
    for (std::size_t c = 1; c < 4; ++c) {
        starts[c] = c * kWordLeap < n ? leapWord(starts[c - 1]) : 0;
    }
}

} // namespace
} // namespace tovrane::blocks
