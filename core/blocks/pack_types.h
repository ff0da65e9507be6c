#pragma once

// The types of a pack (the vector operations of one instruction set, `Pack::width` doubles of one
// channel per register), by name: Doubles<Pack> rather than typename Pack::Doubles.

namespace tovrane::blocks {
namespace {

template <typename Pack> using Doubles = typename Pack::Doubles; // width doubles
template <typename Pack> using Floats = typename Pack::Floats;   // width floats
template <typename Pack> using Words = typename Pack::Words;     // width generator words
template <typename Pack> using Mask = typename Pack::Mask;       // a comparison's result
template <typename Pack> using Lanes = typename Pack::Lanes;     // four generator words

} // namespace
} // namespace tovrane::blocks
