// Writes the command benchmark's input: a stereo 32-bit float WAV of the mixed test signal (left
// and right from different seeds, a fresh pair of seeds every 2^20 frames), so every run of the
// benchmark renders the same bytes.
//
//   tovrane_bench_wav OUT.wav SECONDS [RATE]

#include <cstdio>
#include <cstdlib>
#include <sndfile.h>
#include <string>
#include <vector>

#include "test_signals.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: tovrane_bench_wav OUT.wav SECONDS [RATE]\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const int rate = argc == 4 ? std::atoi(argv[3]) : 48000;
    if (!(seconds > 0.0) || rate <= 0) {
        std::fprintf(stderr, "tovrane_bench_wav: SECONDS and RATE must be positive\n");
        return 2;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "tovrane_bench_wav: cannot write %s: %s\n", argv[1],
                     sf_strerror(nullptr));
        return 1;
    }
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    const auto total = static_cast<std::size_t>(seconds * rate);
    constexpr std::size_t kChunk = std::size_t{1} << 20;
    std::vector<float> frames;
    for (std::size_t at = 0, chunk = 0; at < total; at += kChunk, ++chunk) {
        const std::size_t n = total - at < kChunk ? total - at : kChunk;
        const std::vector<float> left = tovrane::signals::makeMixedSignal(n, 2 * chunk + 1);
        const std::vector<float> right = tovrane::signals::makeMixedSignal(n, 2 * chunk + 2);
        frames.resize(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }
        if (sf_writef_float(file, frames.data(), static_cast<sf_count_t>(n)) !=
            static_cast<sf_count_t>(n)) {
            std::fprintf(stderr, "tovrane_bench_wav: cannot write %s: %s\n", argv[1],
                         sf_strerror(file));
            sf_close(file);
            return 1;
        }
    }
    return sf_close(file) == 0 ? 0 : 1;
}
