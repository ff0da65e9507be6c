#pragma once

// The generator words of a run. A word generator makes them in steps() steps, step(j) for
// j = 0, 1, ... in turn, and leaves them where the stages read them (at each step, or in frame
// order at finish()). It runs in one of two ways: ahead of the envelope loop, in a loop of its
// own (wordsAheadBy), or inside it, one step per iteration beside the envelope's dependency chain
// (stepInside, then finish). A generator is a local of the function that steps it, so that its
// registers stay registers; what it stores goes through pointers, as word stores may alias
// anything.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "blocks/guard_stage.h"
#include "blocks/pack_types.h"
#include "blocks/run.h"
#include "blocks/word_leaps.h"
#include "chains.h"

namespace tovrane::blocks {
namespace {

template <typename Generator> inline void wordsAheadBy(Generator& g) {
    for (std::size_t j = 0; j < g.steps(); ++j) {
        g.step(j);
    }
    g.finish();
}

template <typename Generator> inline void stepInside(Generator& g, std::size_t i) {
    if (i < g.steps()) {
        g.step(i);
    }
}

// The four starts of stretches of kShortStretch words from `start`: lane c the word
// c kShortStretch steps after it.
template <typename Pack> inline Lanes<Pack> shortStarts(std::uint32_t start) {
    Lanes<Pack> v = Pack::loadLanes(kShortStartTable.nibble[0][start & 15]);
    for (int place = 1; place < 8; ++place) {
        v = Pack::xorLanes(
            v, Pack::loadLanes(kShortStartTable.nibble[place][(start >> (4 * place)) & 15]));
    }
    return v;
}

// Two stretches of word pairs, c and c + 1, side by side in one register from their starts.
template <typename Pack>
inline Lanes<Pack> stretchPairs(const std::uint32_t* left, const std::uint32_t* right,
                                std::size_t c) {
    return Pack::setLanes(left[c], right[c], left[c + 1], right[c + 1]);
}

// Word pairs of stretches c and c + 1 (of `length` frames) after step i of both.
template <typename Pack>
inline void storeStretchPairs(std::uint32_t* words, std::size_t length, std::size_t c,
                              std::size_t i, Lanes<Pack> v) {
    Pack::storePair(words + 2 * (c * length + i), v);
    Pack::storePair(words + 2 * ((c + 1) * length + i), Pack::upperPair(v));
}

// One chain of steps: a run's words after the start in words[0 .. width of a frame), stored
// one frame after another. Both channels of a stereo run side by side in one register.
template <typename Pack> struct PairWordChain {
    std::uint32_t* words;
    std::size_t n;
    Lanes<Pack> v;

    std::size_t steps() const { return n; }
    void step(std::size_t j) {
        v = Pack::advanceWords(v);
        Pack::storePair(words + 2 * (j + 1), v);
    }
    void finish() {}
};

// The word pairs of a stereo run of n frames (at most kRun) in stretches of Length frames
// (kWordLeap, or kShortStretch for up to 4 kShortStretch frames), leaped to from the start pair
// in words[0], words[1]: stretches 0 and 1 in `low`, 2 and 3 in `high`. A step advances both
// registers; `advance` may leave `high` alone where two stretches cover the run.
template <typename Pack, std::size_t Length = kWordLeap> struct PairStretches {
    static_assert(Length == kWordLeap || Length == kShortStretch, "leaps of these lengths only");
    std::uint32_t* words;
    Lanes<Pack> low, high;

    PairStretches(std::uint32_t* start, std::size_t n) : words(start) {
        if constexpr (Length == kShortStretch) {
            if (n > kShortStretch) {
                const Lanes<Pack> l = shortStarts<Pack>(words[0]), r = shortStarts<Pack>(words[1]);
                low = Pack::interleaveLow(l, r);
                high = Pack::interleaveHigh(l, r);
                return;
            }
        }
        std::uint32_t l[4] = {words[0], 0, 0, 0}, r[4] = {words[1], 0, 0, 0};
        if constexpr (Length == kWordLeap) {
            stretchStartWords(words[0], n, l);
            stretchStartWords(words[1], n, r);
        }
        low = stretchPairs<Pack>(l, r, 0);
        high = stretchPairs<Pack>(l, r, 2);
    }
    static constexpr std::size_t steps() { return Length; }
    void step(std::size_t j) { advance(j, true); }
    void advance(std::size_t j, bool both) {
        low = Pack::advanceWords(low);
        storeStretchPairs<Pack>(words, Length, 0, j + 1, low);
        if (both) {
            high = Pack::advanceWords(high);
            storeStretchPairs<Pack>(words, Length, 2, j + 1, high);
        }
    }
    void finish() {}
};

// The next stereo run's words (n frames) inside a full run's envelope loop: four leaped
// stretches, a step of them every kStretchSpacing iterations, from the start pair in words[0, 1].
template <typename Pack> struct PairStretchChain {
    PairStretches<Pack> stretches;
    std::size_t iterations;

    PairStretchChain(std::uint32_t* words, std::size_t n)
        : stretches(words, n), iterations(n != 0 ? kRun : 0) {}
    std::size_t steps() const { return iterations; }
    void step(std::size_t i) {
        if (i % kStretchSpacing == 0) {
            stretches.step(i / kStretchSpacing);
        }
    }
    void finish() {}
};

// Word pairs of a whole run made ahead (n frames, at most kRun), the pair in words[0, 1] the
// start. May write words up to the next multiple of 2 * kWordLeap frames past n.
template <typename Pack> inline void linkedWords(std::uint32_t* words, std::size_t n) {
    if (n <= kWordLeap) {
        PairWordChain<Pack> chain{words, n, Pack::loadPair(words)};
        wordsAheadBy(chain);
        return;
    }
    // One loop for both register counts: two loops cost more than the test in each step.
    PairStretches<Pack> stretches(words, n);
    for (std::size_t j = 0; j < stretches.steps(); ++j) {
        stretches.advance(j, n > 2 * kWordLeap);
    }
}

// The words of a mono run of n frames (at most kRun) in up to four stretches of Length frames
// (kWordLeap, or kShortStretch for runs of up to 4 kShortStretch frames), one per lane of a
// register, advanced together so that each step serves four frames. Row j holds, in lane c, the
// word of frame c * Length + j + 1 (after its advance); finish(words) transposes them into
// words[1 .. n] in frame order, and may write up to words[4 Length]. The register the steps
// advance is the caller's (from starts()): as a member beside the rows, which the steps store to,
// it would go back to memory in every step.
template <typename Pack, std::size_t Length> struct MonoStretches {
    static_assert(Length == kWordLeap || Length == kShortStretch, "leaps of these lengths only");
    Lanes<Pack> rows[Length];

    // The four stretch starts for n frames, lane c Length * c steps after `start`.
    static Lanes<Pack> starts(std::uint32_t start, std::size_t n) {
        if constexpr (Length == kShortStretch) {
            return shortStarts<Pack>(start);
        }
        std::uint32_t lanes[4] = {start};
        stretchStartWords(start, n, lanes);
        return Pack::setLanes(lanes[0], lanes[1], lanes[2], lanes[3]);
    }
    void step(Lanes<Pack>& v, std::size_t j) {
        v = Pack::advanceWords(v);
        rows[j] = v;
    }
    void finish(std::uint32_t* words, std::size_t n) const {
        const std::size_t rowsUsed = std::min(n, Length);
        for (std::size_t j = 0; j < rowsUsed; j += 4) {
            Lanes<Pack> lanes[4];
            Pack::transpose(rows + j, lanes);
            for (std::size_t c = 0; c * Length < n; ++c) {
                Pack::storeLanes(words + c * Length + j + 1, lanes[c]);
            }
        }
    }
};

// The next mono run's words (n frames) inside a full run's envelope loop: four leaped stretches,
// a step of them every kStretchSpacing iterations, into rows the form keeps (so that the chain
// itself stays in registers), put in frame order into words[1 .. n] at finish().
template <typename Pack> struct MonoStretchChain {
    MonoStretches<Pack, kWordLeap>& rows;
    std::uint32_t* words;
    std::size_t n;
    Lanes<Pack> v;

    std::size_t steps() const { return n != 0 ? kRun : 0; }
    void step(std::size_t i) {
        if (i % kStretchSpacing == 0) {
            rows.step(v, i / kStretchSpacing);
        }
    }
    void finish() { rows.finish(words, n); }
};

// words[0 .. n] of a mono run, all made at once, ahead: for a run whose envelope must wait for
// its words.
template <typename Pack, std::size_t Length>
inline void monoWordsAhead(std::uint32_t* words, std::size_t n) {
    MonoStretches<Pack, Length> stretches;
    Lanes<Pack> v = MonoStretches<Pack, Length>::starts(words[0], n);
    for (std::size_t j = 0; j < std::min(n, Length); ++j) {
        stretches.step(v, j);
    }
    stretches.finish(words, n);
}

// Stretches of kShortStretch frames where the run allows, so that their chain is half as long.
template <typename Pack>
inline void wordsAhead(std::uint32_t start, std::uint32_t* words, std::size_t n) {
    words[0] = start;
    if (n <= 4 * kShortStretch) {
        monoWordsAhead<Pack, kShortStretch>(words, n);
    } else {
        monoWordsAhead<Pack, kWordLeap>(words, n);
    }
}

// The words and the guard of every frame of a single-run block, ahead of its envelope: in
// stretches of kShortStretch frames up to 4 kShortStretch frames, whose chain is half as long.
template <typename Pack, typename Sample>
inline void wordsAndGuard(const Sample* inL, const Sample* inR, LinkedRun& run, double* d,
                          std::size_t n) {
    if (n <= 4 * kShortStretch) {
        PairStretches<Pack, kShortStretch> stretches(run.words, n);
        wordsAheadBy(stretches);
    } else {
        linkedWords<Pack>(run.words, n);
    }
    guardLinkedRun<Pack>(inL, inR, run, d, n);
}

} // namespace
} // namespace tovrane::blocks
