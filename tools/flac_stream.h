#pragma once

// FLAC written forward only, for outputs that cannot seek (a pipe, a FIFO): libFLAC's stream
// encoder without seek callbacks writes its STREAMINFO first, with the length and checksum left
// unknown, and nothing after the last frame. (libsndfile, finishing a FLAC file, seeks back to
// fill those in; on a pipe the seek goes nowhere and the fields land after the last frame.)

#include <cstddef>
#include <cstdint>
#include <string>

#include <FLAC/stream_encoder.h>

#include "descriptor_io.h"

namespace tovrane::tools {

class FlacStreamWriter {
  public:
    // `bits` is the PCM width (8 to 24). Throws CommandError (output status) when the encoder
    // cannot start, naming `displayPath`.
    FlacStreamWriter(DescriptorIo& out, const std::string& displayPath, int sampleRate,
                     int channels, int bits);
    ~FlacStreamWriter();
    FlacStreamWriter(const FlacStreamWriter&) = delete;
    FlacStreamWriter& operator=(const FlacStreamWriter&) = delete;

    // Interleaved words left-justified in 32 bits; false when the encoder or the output failed.
    bool write(const std::int32_t* words, std::size_t frames);
    // Encodes and writes what is left; false on failure.
    bool finish();
    // The encoder's own account of its state, for a failure the output did not cause.
    std::string state() const;

  private:
    static FLAC__StreamEncoderWriteStatus writeBytes(const FLAC__StreamEncoder*,
                                                     const FLAC__byte* data, std::size_t bytes,
                                                     std::uint32_t, std::uint32_t, void* self);
    DescriptorIo& out_;
    FLAC__StreamEncoder* encoder_ = nullptr;
    int channels_;
    int shift_;
    std::int32_t buffer_[4096];
};

} // namespace tovrane::tools
