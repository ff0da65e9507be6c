#pragma once

// What the end-to-end tests of the built tovrane share: where it is, small inputs, and files
// compared byte for byte.

#include <cmath>
#include <cstring>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "audio_fixture.h"
#include "run_process.h"

namespace tovrane::tools::testing {

inline const std::string kTovrane = TOVRANE_EXECUTABLE;
inline const std::string kVstBinary = TOVRANE_VST_BINARY;
inline const std::string kAuBinary = TOVRANE_AU_BINARY;

// A decaying tone burst below the clip level, 0.25 s at 48 kHz unless asked otherwise.
inline std::vector<float> burst(std::size_t frames = 12000) {
    std::vector<float> s(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        s[i] =
            static_cast<float>(0.8 * std::exp(-6.0 * t) * std::sin(2.0 * 3.14159265 * 220.0 * t));
    }
    return s;
}

inline void writeBurst(const std::string& path, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    writeAudioFile(path, format, 48000, 1, burst());
}

inline void writeText(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The bytes of a float WAV whose RIFF and data sizes hold a placeholder as a streaming writer
// leaves them: 0xFFFFFFFF ("unknown"), 0x7FFFF000, or 0 (never finished).
inline std::string streamedWav(const std::vector<float>& samples, const std::string& scratch,
                               std::uint32_t size = 0xFFFFFFFFu) {
    const std::string path = scratch + "/stream-source.wav";
    writeAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, samples);
    std::string bytes = readWhole(path);
    unlink(path.c_str());
    const auto data = bytes.find("data");
    for (std::size_t at : {std::size_t{4}, data + 4}) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFFu);
        }
    }
    return bytes;
}

inline bool isKind(const std::string& path, mode_t kind) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

} // namespace tovrane::tools::testing
