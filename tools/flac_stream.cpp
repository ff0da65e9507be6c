/*
 * Turns left-justified 32-bit PCM words into a FLAC stream and passes the encoded bytes to a
 * DescriptorIo as libFLAC produces them. The constructor configures and starts the encoder,
 * write() narrows the words block by block, and finish() flushes the rest. Encoded data leaves
 * through writeBytes, whose failure stops the encoder while the errno stays in the DescriptorIo.
 * Call finish() before destruction, because the destructor cannot report a failure.
 */
#include "flac_stream.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "command_error.h"

namespace tovrane::tools {

namespace {
// libsndfile's default for FLAC files, so a stream costs what a file costs.
constexpr std::uint32_t kCompressionLevel = 5;
} // namespace

FlacStreamWriter::FlacStreamWriter(DescriptorIo& out, const std::string& displayPath,
                                   int sampleRate, int channels, int bits)
    : out_(out), encoder_(FLAC__stream_encoder_new()), channels_(channels), shift_(32 - bits) {
    // Each step runs only if those before it succeeded, so a null encoder is not passed on and the
    // first failure's state is kept for the message.
    bool ready = encoder_ != nullptr;
    ready =
        ready && FLAC__stream_encoder_set_channels(encoder_, static_cast<std::uint32_t>(channels));
    ready = ready &&
            FLAC__stream_encoder_set_bits_per_sample(encoder_, static_cast<std::uint32_t>(bits));
    ready = ready &&
            FLAC__stream_encoder_set_sample_rate(encoder_, static_cast<std::uint32_t>(sampleRate));
    ready = ready && FLAC__stream_encoder_set_compression_level(encoder_, kCompressionLevel);
    // The null pointers are the seek, tell and metadata callbacks. Starting already writes the
    // stream header through writeBytes, so an output failure can show up here.
    if (ready && FLAC__stream_encoder_init_stream(encoder_, writeBytes, nullptr, nullptr, nullptr,
                                                  this) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        ready = false;
    }
    if (!ready) {
        // Read before the encoder is deleted, since state() asks it. The output's errno comes
        // first as the more exact reason.
        const std::string why = out_.error() != 0 ? std::strerror(out_.error()) : state();
        if (encoder_ != nullptr) {
            // The destructor does not run when a constructor throws, so the encoder is released
            // here.
            FLAC__stream_encoder_delete(encoder_);
        }
        throw CommandError(ExitStatus::Output, "cannot write " + displayPath + ": " + why);
    }
}

FlacStreamWriter::~FlacStreamWriter() {
    FLAC__stream_encoder_delete(encoder_);
}

FLAC__StreamEncoderWriteStatus FlacStreamWriter::writeBytes(const FLAC__StreamEncoder*,
                                                            const FLAC__byte* data,
                                                            std::size_t bytes, std::uint32_t,
                                                            std::uint32_t, void* self) {
    return static_cast<FlacStreamWriter*>(self)->out_.writeAll(data, bytes)
               ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
               : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

bool FlacStreamWriter::write(const std::int32_t* words, std::size_t frames) {
    // Whole frames that fit the buffer: 2048 for stereo, 682 for six channels, with four words
    // left unused.
    const std::size_t perBlock = std::size(buffer_) / static_cast<std::size_t>(channels_);
    while (frames > 0) {
        const std::size_t n = std::min(frames, perBlock);
        const std::size_t samples = n * static_cast<std::size_t>(channels_);
        for (std::size_t i = 0; i < samples; ++i) {
            // For 16 bits the shift is 16, so 0x12340000 becomes 0x1234, and the sign is kept.
            buffer_[i] = words[i] >> shift_; // exact: the low bits of a left-justified word are 0
        }
        if (!FLAC__stream_encoder_process_interleaved(encoder_, buffer_,
                                                      static_cast<std::uint32_t>(n))) {
            return false;
        }
        words += samples;
        frames -= n;
    }
    return true;
}

bool FlacStreamWriter::finish() {
    return FLAC__stream_encoder_finish(encoder_);
}

std::string FlacStreamWriter::state() const {
    if (encoder_ == nullptr) {
        return "libFLAC cannot make an encoder";
    }
    return std::string("libFLAC: ") + FLAC__stream_encoder_get_resolved_state_string(encoder_);
}

} // namespace tovrane::tools
