#pragma once

// The eight-character text a host shows for a parameter value.

namespace tovrane {

constexpr int kDisplayBudget = 8;

// Writes the text for value and its NUL into text (at most kDisplayBudget + 1 bytes). Digits are
// cut, never rounded: "0.500000", "-0.50000", "12.50000". Values whose integer digits fill the
// whole budget show those digits alone ("12345678", "-1234567"); larger magnitudes "Huge!", a
// NaN "NaN".
void formatParameterDisplay(float value, char* text);

} // namespace tovrane
