// The channel form's dither stage computes the extended-precision sum in double arithmetic where
// that provably rounds to the same float, and falls back to the x87 form elsewhere. Sums that
// land next to a rounding boundary between two floats are where a too-narrow margin would show.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "blocks_by_width.h"
#include "denormal_mode.h"
#include "noise.h"
#include "test_signals.h"

using namespace tovrane;

namespace {

constexpr std::size_t kStage = 64; // frames per call of the stage

std::uint32_t advanced(std::uint32_t v) {
    NoiseState n{v};
    advanceNoise(n);
    return n.value;
}

// Undoes y = x ^ (x << s) (or >> s) for a 32-bit x.
std::uint32_t undoShiftLeft(std::uint32_t y, int s) {
    std::uint32_t x = y;
    for (int k = s; k < 32; k += s) {
        x = y ^ (x << s);
    }
    return x;
}
std::uint32_t undoShiftRight(std::uint32_t y, int s) {
    std::uint32_t x = y;
    for (int k = s; k < 32; k += s) {
        x = y ^ (x >> s);
    }
    return x;
}
// The word whose advance gives w.
std::uint32_t retreated(std::uint32_t w) {
    return undoShiftLeft(undoShiftRight(undoShiftLeft(w, 5), 17), 13);
}

struct Case {
    double o;
    std::uint32_t wordAfter;
};

// Sums within a few double steps of the midpoint between a float and its neighbour, on either
// side, at binade edges and at ordinary floats, in the smallest normal binades too, for both signs.
std::vector<Case> boundaryCases() {
    signals::SignalRandom random(77);
    std::vector<Case> cases;
    for (int k = 0; k < 4000; ++k) {
        const std::uint32_t w = advanced(static_cast<std::uint32_t>(random.next()) | 1u);
        int exponent = -30 + static_cast<int>(random.next() % 31);
        if (k % 8 == 7) {
            exponent = -126 + (k / 8) % 3; // the smallest normal binades
        }
        const std::uint32_t mantissa =
            k % 4 == 0 ? 0u : static_cast<std::uint32_t>(random.next()) & 0x7FFFFFu;
        float q = floatFromBits(static_cast<std::uint32_t>(exponent + 127) << 23 | mantissa);
        if (k % 2 == 1) {
            q = -q;
        }
        const int e = std::ilogb(q) + 1; // frexp's exponent
        const double t =
            ((static_cast<double>(w) - 2147483647.0) * 5.5e-36) * std::ldexp(1.0, e + 62);
        for (const float neighbour : {std::nextafter(q, 2.0f * q), std::nextafter(q, 0.0f)}) {
            const double midpoint = (static_cast<double>(q) + neighbour) / 2.0;
            double o = midpoint - t;
            for (int step = 0; step < 4; ++step) {
                o = std::nextafter(o, -o);
            }
            for (int step = 0; step < 9; ++step) {
                cases.push_back({o, w});
                o = std::nextafter(o, 2.0 * o);
            }
        }
    }
    return cases;
}

// Zeros, subnormals and the edge of the normal floats, special values, and the one word whose
// term is zero.
std::vector<Case> specialCases() {
    const double specials[] = {0.0,
                               -0.0,
                               4.9e-324,
                               -4.9e-324,
                               -2.2e-308,
                               2.2250738585072014e-308,
                               1e-300,
                               1e-40,
                               -1e-44,
                               1.1754943508222875e-38,
                               -1.1754943508222875e-38,
                               1.1754942e-38,
                               0.9549923890749302,
                               -0.5,
                               1e30,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    std::vector<Case> cases;
    for (const std::uint32_t w : {2147483647u, 2147483648u, 1u, 4294967295u, 123456789u}) {
        for (const double o : specials) {
            cases.push_back({o, w});
        }
    }
    return cases;
}

// Sums that round to another float in double arithmetic than in the x87 form, one double step
// from a midpoint, eight below it and eight above (found by a search over sums within 70 steps of
// the midpoints in the smallest normal binade, about one in 580,000 of which disagree). There a
// group is not ordinary, and only the margin test stands between the double sum and the x87 form.
std::vector<Case> smallestBinadeCases() {
    return {{0x1.254676288ceeap-126, 3136339935u},  {-0x1.757fbda997052p-126, 575911727u},
            {0x1.cf78dfa24f31ap-126, 1402526545u},  {-0x1.4b2b4cb051007p-126, 4131701929u},
            {-0x1.206281e43c929p-126, 845084559u},  {0x1.ad7a4f3e56f16p-126, 1861361233u},
            {0x1.e8b2fb4f83f74p-126, 1782528517u},  {0x1.2a2c406a2e65cp-126, 485167305u},
            {0x1.d093907e2eb77p-126, 2743311787u},  {0x1.5f22a29741267p-126, 278292971u},
            {-0x1.6fbc9a8c474eep-126, 3966297629u}, {0x1.0a7d47697e6a9p-126, 4013239799u},
            {-0x1.e7432b61ab925p-126, 245819179u},  {0x1.ffb2e19eb7b7p-126, 1419011573u},
            {0x1.b30820768b37ep-126, 2778371245u},  {0x1.da2a6843fe31dp-126, 3010386419u}};
}

// The same sums 2^119 times larger, in an ordinary binade (the sums and their terms scale alike):
// there only the test for a nearby midpoint stands between them.
std::vector<Case> scaledToOrdinary(std::vector<Case> cases) {
    for (Case& c : cases) {
        c.o = std::ldexp(c.o, 119);
    }
    return cases;
}

void expectStageMatchesChain(const blockwidths::BlockForms& forms, const std::vector<Case>& cases) {
    for (std::size_t at = 0; at < cases.size(); at += kStage) {
        const std::size_t n = std::min(kStage, cases.size() - at);
        double o[kStage];
        std::uint32_t words[kStage];
        float out[kStage];
        for (std::size_t i = 0; i < n; ++i) {
            o[i] = cases[at + i].o;
            words[i] = cases[at + i].wordAfter;
        }
        forms.extendedDither(o, words, out, n);
        for (std::size_t i = 0; i < n; ++i) {
            NoiseState noise{retreated(words[i])};
            const float expected = ditherToFloatExtended(o[i], noise);
            ASSERT_EQ(noise.value, words[i]);
            ASSERT_EQ(bitsOf(out[i]), bitsOf(expected))
                << "o " << o[i] << " (" << std::hexfloat << o[i] << std::defaultfloat << "), word "
                << words[i];
        }
    }
}

TEST(ExtendedDither, StageGivesTheChainsFloatsNextToRoundingBoundaries) {
    const std::vector<Case> boundary = boundaryCases(), special = specialCases(),
                            smallest = smallestBinadeCases(), ordinary = scaledToOrdinary(smallest);
#if defined(__SSE2__)
    for (const unsigned mode : {0u, kFlushToZeroBit, kDenormalsAreZeroBit, kFlushDenormalsBits}) {
        const ScopedDenormalMode denormals(mode);
#else
    {
        const unsigned mode = 0;
#endif
        for (const blockwidths::BlockForms& forms :
             {blockwidths::blockForms(blockwidths::BlockIsa::chains),
              blockwidths::blockForms(blockwidths::BlockIsa::sse2),
              blockwidths::blockForms(blockwidths::BlockIsa::avx2),
              blockwidths::blockForms(blockwidths::BlockIsa::avx512)}) {
            SCOPED_TRACE(std::string(forms.name) + ", mode " + std::to_string(mode));
            expectStageMatchesChain(forms, boundary);
            expectStageMatchesChain(forms, special);
            expectStageMatchesChain(forms, smallest);
            expectStageMatchesChain(forms, ordinary);
        }
    }
}

} // namespace
