#pragma once

#include <cstddef>

// Copies at most maxChars characters of text and a NUL into dest (maxChars + 1 bytes at most).
inline void copyVstText(char* dest, const char* text, std::size_t maxChars) {
    std::size_t n = 0;
    while (n < maxChars && text[n] != 0) {
        dest[n] = text[n];
        ++n;
    }
    dest[n] = 0;
}
