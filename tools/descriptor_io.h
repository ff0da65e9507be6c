#pragma once

// libsndfile's virtual I/O over a file descriptor the caller keeps open. libsndfile's own
// descriptor I/O loses the reason of a write that fails inside sf_close (the last FLAC frame, a
// header's final sizes) and reports a failed close as an error number it cannot name; through
// these callbacks every failed call is seen here, with the system's errno.

#include <cstddef>
#include <sndfile.h>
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

} // namespace tovrane::tools
