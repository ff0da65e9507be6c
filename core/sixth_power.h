#pragma once

// Speed^6 for the envelope period, correctly rounded to the nearest double (ties to even).
//
// The C libraries of the two platforms round pow(x, 6.0) differently for about one float in
// fifty thousand (each is off by one unit in the last place in different cases), which would
// make a Windows and a Linux build give different output bits for the same Speed. The exact
// power of a float has at most 144 significant bits, so it is formed exactly in integer
// arithmetic and rounded once: the same double everywhere, and the one an ideal pow gives.

namespace tovrane {

double sixthPower(float x);

} // namespace tovrane
