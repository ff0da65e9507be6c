#pragma once

// Exact comparison helpers for the tests: two results are the same only if every bit agrees,
// which also tells +0.0 from -0.0 and compares NaNs. The core's own, named here unqualified.

#include "float_bits.h"

using tovrane::bitsOf;
using tovrane::doubleFromBits;
using tovrane::floatFromBits;
