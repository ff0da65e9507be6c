#pragma once

// The output stages, one per output kind, each over a run's clip outputs and generator words:
// `group` writes the width of frames from i of a run at frame `at` of the block, and `finish` the
// frames [from, to) of it. A group whose floats the vector form cannot vouch for is left as a
// pending bit (bit g for frames g * width on; a second channel's from bit 32), which `group`
// returns and `finish` takes sample by sample, after the loop that wrote the other groups.
// `readsWords` says whether the stage reads the run's generator words.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "blocks/pack_types.h"
#include "blocks/run.h"
#include "chains.h"

namespace tovrane::blocks {
namespace {

template <typename Pack>
inline Doubles<Pack> ditherSum(Doubles<Pack> o, Words<Pack> after, Doubles<Pack> power) {
    // (double)w - 2147483647 is exact either way: (w - 2^31) + 1.
    const Doubles<Pack> t = Pack::mul(Pack::add(Pack::wordsLessHalfRange(after), Pack::set(1.0)),
                                      Pack::set(noiseconst::ditherScale));
    return Pack::add(o, Pack::mul(t, power));
}

// The output stages write a range's frames past its whole groups first: the per-sample form right
// after the vector groups costs more (core/BLOCKS.md).

// 32-bit stereo outputs with the double-precision dither. Leaves nothing pending: the rare group
// that rounds to subnormal floats goes sample by sample at once.
template <typename Pack> struct StereoFloatOutput {
    static constexpr bool readsWords = true;
    float* left;
    float* right;

    TOVRANE_BLOCK_OUT_OF_LINE static void frames(const LinkedRun& run, float* outL, float* outR,
                                                 std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            outL[i] = ditherWith(run.yLeft[i], run.words[2 * i + 2]);
            outR[i] = ditherWith(run.yRight[i], run.words[2 * i + 3]);
        }
    }

    std::uint64_t group(const LinkedRun& run, std::size_t at, std::size_t i) const {
        float* const outL = left + at;
        float* const outR = right + at;
        const Doubles<Pack> oL = Pack::load(run.yLeft + i), oR = Pack::load(run.yRight + i);
        Doubles<Pack> powerL, powerR;
        bool ordinary; // not needed here: the plain dither has no range test
        if (Pack::template ditherPowers<false>(oL, oR, powerL, powerR, ordinary)) {
            Words<Pack> wl, wr;
            Pack::channelWords(run.words + 2 * i + 2, wl, wr);
            Pack::storeFloats(outL + i, Pack::narrow(ditherSum<Pack>(oL, wl, powerL)));
            Pack::storeFloats(outR + i, Pack::narrow(ditherSum<Pack>(oR, wr, powerR)));
        } else {
            frames(run, outL, outR, i, i + Pack::width);
        }
        return 0;
    }

    void finish(const LinkedRun& run, std::size_t at, std::uint64_t /*pending*/, std::size_t from,
                std::size_t to) const {
        const std::size_t groupsEnd = groupsEndOf<Pack>(from, to);
        if (groupsEnd < to) {
            frames(run, left + at, right + at, groupsEnd, to);
        }
        for (std::size_t i = from; i < groupsEnd; i += Pack::width) {
            group(run, at, i);
        }
    }
};

// 64-bit stereo outputs: the clip outputs as they are.
template <typename Pack> struct StereoDoubleOutput {
    static constexpr bool readsWords = false;
    double* left;
    double* right;

    std::uint64_t group(const LinkedRun& run, std::size_t at, std::size_t i) const {
        Pack::store(left + at + i, Pack::load(run.yLeft + i));
        Pack::store(right + at + i, Pack::load(run.yRight + i));
        return 0;
    }

    void finish(const LinkedRun& run, std::size_t at, std::uint64_t /*pending*/, std::size_t from,
                std::size_t to) const {
        std::copy(run.yLeft + from, run.yLeft + to, left + at + from);
        std::copy(run.yRight + from, run.yRight + to, right + at + from);
    }
};

// The extended-precision dither of a width of samples (ditherSumExtended, narrowed to 32 bits) with
// the generator words after their advance in double arithmetic, where a margin test (or, for
// `ordinary` lanes, a test of the sum's bits next to a float midpoint) proves it gives the same
// floats; false where it cannot. Why the tests suffice: core/BLOCKS.md, "The extended dither in
// double arithmetic".
template <typename Pack>
inline bool ditherExtendedGroup(Doubles<Pack> o, Words<Pack> after, Doubles<Pack> power,
                                bool ordinary, Floats<Pack>& out) {
    const Doubles<Pack> centred = Pack::add(Pack::wordsLessHalfRange(after), Pack::set(1.0));
    const Doubles<Pack> t =
        Pack::mul(Pack::mul(centred, Pack::set(noiseconst::ditherScale)), power);
    const Doubles<Pack> s = Pack::add(o, t);
    if (ordinary) {
        if (Pack::nearFloatMidpoint(s)) {
            return false;
        }
        out = Pack::narrow(s);
        return true;
    }
    const Doubles<Pack> margin =
        Pack::mul(Pack::add(Pack::absolute(o), Pack::absolute(t)), Pack::set(0x1p-48));
    const Floats<Pack> below = Pack::narrow(Pack::sub(s, margin));
    const Floats<Pack> above = Pack::narrow(Pack::add(s, margin));
    const Doubles<Pack> zero = Pack::zeros();
    const Mask<Pack> normal = Pack::greater(Pack::absolute(o), Pack::set(0x1p-126));
    const Mask<Pack> zeroWithTerm = Pack::andNot(Pack::equal(centred, zero), Pack::equal(o, zero));
    if (Pack::bits(Pack::orMask(normal, zeroWithTerm)) != Pack::allLanes ||
        !Pack::sameFloats(below, above)) {
        return false;
    }
    out = above;
    return true;
}

// 32-bit outputs of one channel (any stride) with the extended-precision dither.
template <typename Pack> struct ChannelFloatOutput {
    static constexpr bool readsWords = true;
    float* out;
    std::size_t stride;

    // Frames [from, to) of a run into dst in the x87 form.
    TOVRANE_BLOCK_OUT_OF_LINE static void frames(const MonoRun& run, float* dst, std::size_t from,
                                                 std::size_t to, std::size_t stride) {
        for (std::size_t i = from; i < to; ++i) {
            dst[i * stride] = static_cast<float>(ditherSumExtended(run.y[i], run.words[i + 1]));
        }
    }

    // The floats f of the width of frames from i into a channel with a stride.
    static void storeFloats(float* dst, std::size_t i, std::size_t stride, Floats<Pack> f) {
        if (stride == 1) {
            Pack::storeFloats(dst + i, f);
        } else {
            float lanes[Pack::width];
            Pack::storeFloats(lanes, f);
            for (std::size_t j = 0; j < Pack::width; ++j) {
                dst[(i + j) * stride] = lanes[j];
            }
        }
    }

    // The pending groups of a run into dst.
    static void pendingFrames(const MonoRun& run, float* dst, std::uint32_t pending,
                              std::size_t stride) {
        while (pending != 0) {
            const std::size_t g = static_cast<std::size_t>(__builtin_ctz(pending));
            frames(run, dst, g * Pack::width, (g + 1) * Pack::width, stride);
            pending &= pending - 1;
        }
    }

    std::uint64_t group(const MonoRun& run, std::size_t at, std::size_t i) const {
        const Doubles<Pack> o = Pack::load(run.y + i);
        Doubles<Pack> power;
        Floats<Pack> f;
        bool ordinary;
        if (!Pack::ditherPower(o, power, ordinary) ||
            !ditherExtendedGroup<Pack>(o, Pack::loadWords(run.words + i + 1), power, ordinary, f)) {
            return std::uint64_t{1} << (i / Pack::width);
        }
        storeFloats(out + at * stride, i, stride, f);
        return 0;
    }

    void finish(const MonoRun& run, std::size_t at, std::uint64_t pending, std::size_t from,
                std::size_t to) const {
        float* const dst = out + at * stride;
        const std::size_t groupsEnd = groupsEndOf<Pack>(from, to);
        if (groupsEnd < to) {
            frames(run, dst, groupsEnd, to, stride);
        }
        for (std::size_t i = from; i < groupsEnd; i += Pack::width) {
            pending |= group(run, at, i);
        }
        pendingFrames(run, dst, static_cast<std::uint32_t>(pending), stride);
    }
};

// Two channels of the extended dither over runs of the same length, the powers of both channels'
// groups from one register of their floats (ditherPowers), as the stereo form does.
template <typename Pack> struct ChannelPairFloatOutput {
    static constexpr bool readsWords = true;
    using Channel = ChannelFloatOutput<Pack>;
    float* outA;
    float* outB;
    std::size_t stride;

    std::uint64_t group(const MonoRun (&runs)[2], std::size_t at, std::size_t i) const {
        const std::uint64_t bit = std::uint64_t{1} << (i / Pack::width);
        const Doubles<Pack> oA = Pack::load(runs[0].y + i), oB = Pack::load(runs[1].y + i);
        Doubles<Pack> powerA, powerB;
        Floats<Pack> f;
        bool ordinary;
        if (!Pack::template ditherPowers<true>(oA, oB, powerA, powerB, ordinary)) {
            return bit | bit << 32;
        }
        std::uint64_t pending = 0;
        if (ditherExtendedGroup<Pack>(oA, Pack::loadWords(runs[0].words + i + 1), powerA, ordinary,
                                      f)) {
            Channel::storeFloats(outA + at * stride, i, stride, f);
        } else {
            pending |= bit;
        }
        if (ditherExtendedGroup<Pack>(oB, Pack::loadWords(runs[1].words + i + 1), powerB, ordinary,
                                      f)) {
            Channel::storeFloats(outB + at * stride, i, stride, f);
        } else {
            pending |= bit << 32;
        }
        return pending;
    }

    void finish(const MonoRun (&runs)[2], std::size_t at, std::uint64_t pending, std::size_t from,
                std::size_t to) const {
        float* const dstA = outA + at * stride;
        float* const dstB = outB + at * stride;
        const std::size_t groupsEnd = groupsEndOf<Pack>(from, to);
        if (groupsEnd < to) {
            Channel::frames(runs[0], dstA, groupsEnd, to, stride);
            Channel::frames(runs[1], dstB, groupsEnd, to, stride);
        }
        for (std::size_t i = from; i < groupsEnd; i += Pack::width) {
            pending |= group(runs, at, i);
        }
        Channel::pendingFrames(runs[0], dstA, static_cast<std::uint32_t>(pending), stride);
        Channel::pendingFrames(runs[1], dstB, static_cast<std::uint32_t>(pending >> 32), stride);
    }
};

// The dither stage of the channel form on its own, for tests: n at most kRun.
template <typename Pack>
void extendedDither(const double* o, const std::uint32_t* wordsAfter, float* out, std::size_t n) {
    MonoRun run;
    std::copy(o, o + n, run.y);
    std::copy(wordsAfter, wordsAfter + n, run.words + 1);
    ChannelFloatOutput<Pack>{out, 1}.finish(run, 0, 0, 0, n);
}

} // namespace
} // namespace tovrane::blocks
