#pragma once

// Audio files through libsndfile: WAV, AIFF and FLAC, read and written in blocks of interleaved
// frames as 32-bit or 64-bit float.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "descriptor_io.h"

struct sf_private_tag;

namespace tovrane::tools {

class FlacStreamWriter;

struct AudioFormat {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;          // libsndfile container and sample format bits
    std::int64_t frames = 0; // as the header states it: a promise, not what a read gives
    // False when the header carries a placeholder where writers that cannot seek back put the
    // size (0, or a 32-bit size field at or near its largest value): the data is then read to
    // the end of the stream or file.
    bool lengthKnown = true;
};

class AudioReader {
  public:
    // "-" reads standard input. Throws CommandError (input status) when the file cannot be read
    // or is not WAV, AIFF or FLAC.
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    const AudioFormat& format() const { return format_; }
    // Interleaved frames; returns how many were read (fewer only at the end of the file). Throws
    // CommandError (input status) on a read error.
    std::size_t read(float* frames, std::size_t count);
    std::size_t read(double* frames, std::size_t count);
    const std::string& path() const { return path_; }
    // Whether the input is a pipe, FIFO or other stream rather than a regular file.
    bool streamed() const { return streamed_; }
    // Frames read past the header's placeholder length (see AudioFormat::lengthKnown).
    std::int64_t framesPastHeader() const { return framesPastHeader_; }

  private:
    template <typename Sample> std::size_t readBlock(Sample* frames, std::size_t count);
    static bool isPlaceholder(const AudioFormat& format);
    void open(const std::string& path);
    void openStream();
    void release();
    void openRest();

    std::string path_;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool streamed_ = false;
    std::unique_ptr<StreamInput> stream_; // streams: the header's bytes, then the rest
    sf_private_tag* file_ = nullptr;      // libsndfile's reader (a stream's: of raw samples)
    AudioFormat format_;
    std::int64_t frameLimit_ = -1; // a stream's length from its header; -1 read to the end
    std::int64_t framesFromHeader_ = 0;
    // A regular file with a placeholder length: once libsndfile's reader ends, the rest of the
    // file is read as raw samples.
    off_t dataOffset_ = 0;
    bool readsPastHeader_ = false;
    std::unique_ptr<DescriptorIo> restIo_;
    sf_private_tag* rest_ = nullptr;
    std::int64_t framesPastHeader_ = 0;
};

class AudioWriter {
  public:
    // Writes to `fd`, which the caller keeps and closes (after close() here). `format.frames` is
    // the length expected (with `lengthKnown`): a WAV that may pass 4 GiB is written as RF64,
    // which stays a plain WAV while it fits. A descriptor that cannot seek takes FLAC only,
    // written as a stream. Throws CommandError (output status).
    AudioWriter(int fd, const std::string& displayPath, const AudioFormat& format);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Throws CommandError (output status) with the reason, also when the container's size
    // limit would be passed.
    void write(const float* frames, std::size_t count);
    void write(const double* frames, std::size_t count);
    // Finishes the file: the last frames, the header's sizes. Throws CommandError (output status)
    // with the system's reason when any of it could not be written.
    void close();

  private:
    template <typename Sample> void writeFrames(const Sample* frames, std::size_t count);
    [[noreturn]] void fail(const std::string& what);

    std::string path_;
    DescriptorIo io_;
    sf_private_tag* file_ = nullptr;
    std::unique_ptr<FlacStreamWriter> flacStream_;
    int channels_ = 1;
    int pcmBits_ = 0;             // 0: float samples, written as they are
    std::uint64_t byteLimit_ = 0; // 0: none
    std::uint64_t bytesWritten_ = 0;
    int bytesPerFrame_ = 0;
    std::vector<int> words_;
};

// Bytes of sample data a container with 32-bit size fields (WAV, AIFF) can hold, leaving room for
// its header chunks.
constexpr std::uint64_t kClassicContainerDataBytes = 0xFFFFFFFFull - 0x10000ull;

// Throws CommandError (output status) before a render when the output cannot hold `frames`
// frames: AIFF has 32-bit sizes and no larger form.
void checkContainerHolds(const std::string& outputPath, const AudioFormat& output);

// The libsndfile format bits for an output: container from the output's extension (none keeps
// the input's; standard output, "-", is FLAC), sample format as asked, else float (double for
// 64-bit precision) where the container holds floats, else the input's PCM width. Throws
// CommandError (usage status) for an unknown extension or a sample format the container cannot
// hold.
int outputFormatFor(const std::string& outputPath, int inputFormat, SampleFormat asked,
                    Precision precision);
// Whether the path's extension, in any case, names a container outputFormatFor writes.
bool hasOutputExtension(const std::string& path);

// Short human name of a format, e.g. "WAV float" or "FLAC 24-bit".
std::string describeFormat(int format);

} // namespace tovrane::tools
