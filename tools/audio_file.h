#pragma once

// Audio files through libsndfile: WAV, AIFF and FLAC, read and written in blocks of interleaved
// frames as 32-bit or 64-bit float.

#include <cstdint>
#include <string>

#include "command_line.h"

struct sf_private_tag;

namespace tovrane::tools {

struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;
    int format = 0; // libsndfile container and sample format bits
    std::int64_t frames = 0;
};

class AudioReader {
  public:
    // Throws CommandError (input status) when the file cannot be read or is not WAV, AIFF or FLAC.
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    const AudioFormat& format() const { return format_; }
    // Interleaved frames; returns how many were read (fewer only at the end of the file).
    std::size_t read(float* frames, std::size_t count);
    std::size_t read(double* frames, std::size_t count);

  private:
    std::string path_;
    sf_private_tag* file_ = nullptr;
    AudioFormat format_;
};

class AudioWriter {
  public:
    // Takes ownership of `fd` (closed by the writer). Throws CommandError (output status).
    AudioWriter(int fd, const std::string& displayPath, const AudioFormat& format);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void write(const float* frames, std::size_t count);
    void write(const double* frames, std::size_t count);
    // Finishes the file (header sizes); throws on failure.
    void close();

  private:
    std::string path_;
    sf_private_tag* file_ = nullptr;
};

// The libsndfile format bits for an output: container from the output's extension (none keeps
// the input's), sample format as asked, else float (double for 64-bit precision) where the
// container holds floats, else the input's PCM width. Throws CommandError (usage status) for an
// unknown extension or a sample format the container cannot hold.
int outputFormatFor(const std::string& outputPath, int inputFormat, SampleFormat asked,
                    Precision precision);

// Short human name of a format, e.g. "WAV float" or "FLAC 24-bit".
std::string describeFormat(int format);

} // namespace tovrane::tools
