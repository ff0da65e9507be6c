#pragma once

// libsndfile's virtual I/O over a file descriptor the caller keeps open. libsndfile's own
// descriptor I/O loses the reason of a write that fails inside sf_close (the last FLAC frame, a
// header's final sizes) and reports a failed close as an error number it cannot name; through
// these callbacks every failed call is seen here, with the system's errno.

#include <cstddef>
#include <sndfile.h>
#include <string>
#include <sys/types.h>

namespace tovrane::tools {

class DescriptorIo {
  public:
    // Positions are counted from where `fd` stands now. A descriptor that cannot seek (a pipe, a
    // FIFO, a socket, a terminal) is a stream: it reads and writes forward only, and its length
    // is unknown.
    explicit DescriptorIo(int fd);

    bool stream() const { return stream_; }
    // The errno of the first call that failed, 0 while none has.
    int error() const { return error_; }
    // Writes all of `bytes`, retrying short writes; false (and error() set) on failure.
    bool writeAll(const void* data, std::size_t bytes);

    // For sf_open_virtual, with this object as the user data.
    static SF_VIRTUAL_IO* callbacks();

  private:
    static sf_count_t length(void* self);
    static sf_count_t seek(sf_count_t offset, int whence, void* self);
    static sf_count_t read(void* data, sf_count_t bytes, void* self);
    static sf_count_t write(const void* data, sf_count_t bytes, void* self);
    static sf_count_t tell(void* self);
    void failed(int error);

    int fd_;
    bool stream_;
    off_t base_ = 0;          // where the descriptor stood at the start (files)
    sf_count_t position_ = 0; // bytes moved so far (streams)
    int error_ = 0;
};

// A stream read once, front to back, for libsndfile. Its first bytes are kept, so that the header
// is parsed from them alone, seeks and all, as from a file of unknown length of which nothing
// past them can be read; the samples are then
// read on from where the header ends, through the kept bytes and on from the descriptor. (Read
// straight from a pipe, libsndfile takes bytes past the data it returns, which would be lost to
// reading on past the header's length.)
class StreamInput {
  public:
    explicit StreamInput(int fd) : fd_(fd) {}

    // Keeps what the next read of the stream gives (up to 64 KiB); false once it has ended.
    bool keepMore();
    std::size_t kept() const { return kept_.size(); }
    bool ended() const { return ended_; }
    // Back to the first kept byte, for another parse of the header.
    void restart() { position_ = 0; }
    // From now on the reader sees the stream from `offset` (within the kept bytes) on, to its
    // end; before, it sees the kept bytes as the whole file.
    void readOnFrom(std::size_t offset);
    // The position of the reader in the kept bytes (where the header parse left it).
    sf_count_t position() const { return position_; }
    int error() const { return error_; }

    static SF_VIRTUAL_IO* callbacks();

  private:
    static sf_count_t length(void* self);
    static sf_count_t seek(sf_count_t offset, int whence, void* self);
    static sf_count_t read(void* data, sf_count_t bytes, void* self);
    static sf_count_t write(const void* data, sf_count_t bytes, void* self);
    static sf_count_t tell(void* self);

    int fd_;
    std::string kept_;
    bool ended_ = false;
    bool onward_ = false;     // reading on past the kept bytes
    sf_count_t position_ = 0; // in the kept bytes, then from the offset on
    std::size_t offset_ = 0;
    int error_ = 0;
};

} // namespace tovrane::tools
