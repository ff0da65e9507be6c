#include "parameter_display.h"

#include <cmath>

namespace tovrane {

namespace {

char digitOf(double x) {
    return static_cast<char>('0' + static_cast<int>(x));
}

void writeText(char* text, const char* s) {
    int n = 0;
    for (; s[n] != 0; ++n) {
        text[n] = s[n];
    }
    text[n] = 0;
}

} // namespace

void formatParameterDisplay(float value, char* text) {
    double v = value;
    if (std::isnan(v)) {
        writeText(text, "NaN");
        return;
    }
    const bool negative = v < 0.0;
    int count = 0;
    if (negative) {
        v = -v;
        count = 1;
        if (v > 9999999.0) {
            writeText(text, "Huge!");
            return;
        }
    } else if (v > 99999999.0) {
        writeText(text, "Huge!");
        return;
    }

    // Integer digits, least significant first.
    char integerDigits[kDisplayBudget];
    int integerCount = 0;
    double w = std::floor(v);
    integerDigits[integerCount++] = digitOf(std::fmod(w, 10.0));
    w = w / 10.0;
    count += 2;
    while (w >= 1.0 && count < kDisplayBudget) {
        integerDigits[integerCount++] = digitOf(std::fmod(w, 10.0));
        w = w / 10.0;
        count += 1;
    }
    // The budget ran out with integer digits left: one more digit takes the point's place, so the
    // text shows every integer digit and no point.
    const bool withoutPoint = w >= 1.0 && w < 10.0;
    if (withoutPoint) {
        integerDigits[integerCount++] = digitOf(w);
    }

    int at = 0;
    if (negative) {
        text[at++] = '-';
    }
    for (int i = integerCount - 1; i >= 0; --i) {
        text[at++] = integerDigits[i];
    }
    if (withoutPoint) {
        text[at] = 0;
        return;
    }
    text[at++] = '.';
    if (count == kDisplayBudget) {
        text[at] = 0;
        return;
    }

    // Exact powers of ten, so no library pow can differ in the last place.
    static constexpr double kPowersOfTen[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6, 1e7};
    const int n = kDisplayBudget - count;
    double m = kPowersOfTen[n] * std::fmod(v, 1.0);
    for (int i = n - 1; i >= 0; --i) {
        if (m > 0.0) {
            text[at + i] = digitOf(std::fmod(m, 10.0));
            m = m / 10.0;
        } else {
            text[at + i] = '0';
        }
    }
    text[at + n] = 0;
}

} // namespace tovrane
