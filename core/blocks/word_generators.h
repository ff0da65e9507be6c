#pragma once

// The word generator of a run: four stretches of Length consecutive words side by side, each its
// own serial chain of xorshift steps, started from one table look-up per nibble of the run's start
// word (word_leaps.h). A generator takes steps() steps, step(j) for j = 0, 1, ... in turn, and
// leaves the words in the run's buffer by finish(). It is stepped in a loop of its own
// (wordsAhead) or inside the envelope loop (stepEvery), beside the envelope's dependency chain. A
// generator is a local of the function that steps it, so that its registers stay registers; what
// it stores goes through pointers, as word stores may alias anything.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "blocks/pack_types.h"
#include "blocks/run.h"
#include "blocks/word_leaps.h"

namespace tovrane::blocks {
namespace {

// Lane c: the word c * Length steps after `start`.
template <typename Pack, std::size_t Length> inline Lanes<Pack> stretchStarts(std::uint32_t start) {
    const auto& table = kStretchStarts<Length>;
    Lanes<Pack> v = Pack::loadLanes(table.nibble[0][start & 15]);
    for (int place = 1; place < 8; ++place) {
        v = Pack::xorLanes(v, Pack::loadLanes(table.nibble[place][(start >> (4 * place)) & 15]));
    }
    return v;
}

// The words of a stereo run, from the start pair in words[0, 1], in frame order at every step:
// stretches 0 and 1 in `low`, 2 and 3 in `high`, each lane pair a frame's left and right word.
template <typename Pack, std::size_t Length> struct StereoWords {
    std::uint32_t* words;
    Lanes<Pack> low, high;

    explicit StereoWords(std::uint32_t* runWords) : words(runWords) {
        const Lanes<Pack> l = stretchStarts<Pack, Length>(words[0]);
        const Lanes<Pack> r = stretchStarts<Pack, Length>(words[1]);
        low = Pack::interleaveLow(l, r);
        high = Pack::interleaveHigh(l, r);
    }
    static constexpr std::size_t steps() { return Length; }
    void step(std::size_t j) {
        low = Pack::advanceWords(low);
        high = Pack::advanceWords(high);
        storeFrame(j + 1, 0, low);
        storeFrame(j + 1, 2, high);
    }
    void finish() {}

  private:
    // Frame i of stretches c and c + 1, from their lanes in v.
    void storeFrame(std::size_t i, std::size_t c, Lanes<Pack> v) {
        Pack::storePair(words + 2 * (c * Length + i), v);
        Pack::storePair(words + 2 * ((c + 1) * Length + i), Pack::upperPair(v));
    }
};

// The words of a mono run of n frames, from the start in words[0]: row j holds, in lane c, the
// word of frame c * Length + j + 1; finish() transposes the rows into words[1 .. n] in frame order
// (and may write up to words[4 Length]). The rows are the caller's: beside the register the steps
// advance, they would take it back to memory at every step.
template <typename Pack, std::size_t Length> struct MonoWords {
    std::uint32_t* words;
    std::size_t n;
    Lanes<Pack>* rows; // Length of them
    Lanes<Pack> v;

    MonoWords(std::uint32_t* runWords, std::size_t frames, Lanes<Pack>* rowStore)
        : words(runWords), n(frames), rows(rowStore), v(stretchStarts<Pack, Length>(words[0])) {}
    static constexpr std::size_t steps() { return Length; }
    void step(std::size_t j) {
        v = Pack::advanceWords(v);
        rows[j] = v;
    }
    void finish() const {
        for (std::size_t j = 0; j < std::min(n, Length); j += 4) {
            Lanes<Pack> columns[4];
            Pack::transpose(rows + j, columns);
            for (std::size_t c = 0; c * Length < n; ++c) {
                Pack::storeLanes(words + c * Length + j + 1, columns[c]);
            }
        }
    }
};

// Two generators stepped as one (the pair form's two channels).
template <typename Generator> struct WordsOfTwo {
    Generator a, b;

    static constexpr std::size_t steps() { return Generator::steps(); }
    void step(std::size_t j) {
        a.step(j);
        b.step(j);
    }
    void finish() const {
        a.finish();
        b.finish();
    }
};

// Every step in a loop of its own.
template <typename Generator> inline void wordsAhead(Generator&& g) {
    for (std::size_t j = 0; j < g.steps(); ++j) {
        g.step(j);
    }
    g.finish();
}

// Inside a loop: a step every Spacing iterations, up to the generator's steps.
template <std::size_t Spacing, typename Generator>
inline void stepEvery(Generator& g, std::size_t i) {
    if (i % Spacing == 0 && i / Spacing < g.steps()) {
        g.step(i / Spacing);
    }
}

} // namespace
} // namespace tovrane::blocks
