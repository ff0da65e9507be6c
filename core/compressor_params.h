#pragma once

// The three user parameters and the coefficients one process call derives from them.

#include "parameter_table.h"

namespace tovrane {

// Normalised parameter values as the host hands them over, in the table's order.
struct CompressorParams {
    float comp = kParameters[kParamComp].defaultValue;
    float speed = kParameters[kParamSpeed].defaultValue;
    float dryWet = kParameters[kParamDryWet].defaultValue;
};

// The parameters from a binding's own store, valueAt(index) for each index of the table.
template <typename ValueAt> CompressorParams paramsFrom(ValueAt valueAt) {
    return {valueAt(kParamComp), valueAt(kParamSpeed), valueAt(kParamDryWet)};
}

// Everything the per-sample code needs from the parameters and the sample rate, computed once per
// process call so that no power or square root is evaluated per sample.
struct BlockCoefficients {
    double compScale = 0.0; // comp^2 * 64, scales the envelope's reduction value
    double makeUp = 1.0;    // sqrt(compScale + 1), applied after gain reduction
    double phaseStep = 1.0; // per-sample phase increment and detector weight, in (0, 1]
    double wet = 0.0;       // share of the processed signal in the output mix
};

// Sample rate relative to 44100 Hz; the rate is multiplied by the double nearest 1/44100 so that
// 44100 and 88200 Hz give exactly 1 and 2.
inline double rateScale(double sampleRate) {
    return sampleRate * 2.2675736961451248e-05;
}

// Pure: no state, no failure result. Parameters are used as given, without clamping.
BlockCoefficients computeBlockCoefficients(const CompressorParams& params, double sampleRate);

} // namespace tovrane
