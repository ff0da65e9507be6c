#pragma once

// The types of a pack (the vector operations of one instruction set, `Pack::width` doubles of one
// channel per register), by name: Doubles<Pack> rather than typename Pack::Doubles; and where a
// range's whole groups end.

#include <cstddef>

namespace tovrane::blocks {
namespace {

template <typename Pack> using Doubles = typename Pack::Doubles; // width doubles
template <typename Pack> using Floats = typename Pack::Floats;   // width floats
template <typename Pack> using Words = typename Pack::Words;     // width generator words
template <typename Pack> using Mask = typename Pack::Mask;       // a comparison's result
template <typename Pack> using Lanes = typename Pack::Lanes;     // four generator words

// Where the range [from, to) ends its whole groups. Computed before a stage's loops, it also
// bounds their remainders for the compiler, which may otherwise warn of iterations it cannot rule
// out (-Waggressive-loop-optimizations).
template <typename Pack> inline std::size_t groupsEndOf(std::size_t from, std::size_t to) {
    return from + (to - from) / Pack::width * Pack::width;
}

} // namespace
} // namespace tovrane::blocks
