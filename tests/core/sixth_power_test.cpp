/*
 * Checks that the sixth power of a float comes out as the double nearest to the exact result. A
 * table of hard cases and a set of exact and special values demand equality, and a random sweep
 * compares against the library's pow with one step of tolerance. The function is called on one
 * value at a time, so the cases are independent.
 */
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "bits.h"
#include "sixth_power.h"
#include "test_signals.h"

using tovrane::sixthPower;

namespace {

// Floats whose sixth power one of the two platform libraries rounds the wrong way; the
// expected values are the exact powers rounded to nearest (computed with rational arithmetic).
struct PowerCase {
    // Held as bits so that no decimal conversion can change the input; 0x3F41A8E8 is about 0.7565.
    std::uint32_t floatBits;
    double expected;
};

const PowerCase kMisroundedByOneLibrary[] = {
    {0x3DA23B65u, 2.470811296483209e-07},  {0x3DCF2EC7u, 1.0718685267435908e-06},
    {0x3E0B48A5u, 6.332909723651526e-06},  {0x3E1C0A9Fu, 1.25210505628154e-05},
    {0x3E829F19u, 0.0002757196636374915},  {0x3F41A8E8u, 0.1874118070140826},
    {0x3E61E08Eu, 0.00011519516463016894}, {0x3F1D9E8Au, 0.054477411337077154},
    {0x3F692743u, 0.5707032519125655},     {0x3EED3910u, 0.00989281534962655},
    {0x3E3DE2B1u, 4.0658491141757644e-05}, {0x3E5A8AB2u, 9.449462356448997e-05},
    {0x3E62418Eu, 0.00011635946892733422}, {0x3E63C712u, 0.0001211341361861307},
    {0x3E72BA67u, 0.00017738666352598708},
};

TEST(SixthPower, RoundsTheExactPowerToNearest) {
    for (const PowerCase& c : kMisroundedByOneLibrary) {
        EXPECT_EQ(sixthPower(floatFromBits(c.floatBits)), c.expected) << std::hex << c.floatBits;
    }
}

TEST(SixthPower, ExactAndSpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    // An even power drops the sign, so -0.0 must give +0.0. The extremes stay in range: the
    // smallest float, 2^-149, gives 2^-894, and the largest gives just under 2^768.
    const struct {
        float x;
        double expected;
    } cases[] = {
        {0.0f, 0.0},        {-0.0f, 0.0},
        {1.0f, 1.0},        {0.5f, 0.015625},
        {-0.5f, 0.015625},  {2.0f, 64.0},
        {1e-45f, 0x1p-894}, {INFINITY, inf},
        {-INFINITY, inf},   {0x1.fffffep127f, std::pow(double(0x1.fffffep127f), 6.0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bitsOf(sixthPower(c.x)), bitsOf(c.expected)) << c.x;
    }
    EXPECT_TRUE(std::isnan(sixthPower(std::numeric_limits<float>::quiet_NaN())));
}

TEST(SixthPower, AgreesWithTheLibraryPowerToOneUnitInTheLastPlace) {
    tovrane::signals::SignalRandom random(6);
    for (int i = 0; i < 200000; ++i) {
        const float x = static_cast<float>(random.unit() * (i % 2 ? 1.0 : 1e-8));
        const double ours = sixthPower(x);
        const double library = std::pow(static_cast<double>(x), 6.0);
        // Equality would be too strict, since pow itself may round the other way. The library
        // value is at most about 1, so stepping towards 2.0 measures the gap just above it.
        ASSERT_LE(std::fabs(ours - library), std::fabs(std::nextafter(library, 2.0) - library))
            << x;
    }
}

} // namespace
