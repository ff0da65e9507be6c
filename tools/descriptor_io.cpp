#include "descriptor_io.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrane::tools {

DescriptorIo::DescriptorIo(int fd) : fd_(fd) {
    base_ = lseek(fd, 0, SEEK_CUR);
    stream_ = base_ < 0;
    if (stream_) {
        base_ = 0;
    }
}

void DescriptorIo::failed(int error) {
    if (error_ == 0) {
        error_ = error != 0 ? error : EIO;
    }
}

bool DescriptorIo::writeAll(const void* data, std::size_t bytes) {
    const char* at = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(fd_, at, bytes);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            failed(n < 0 ? errno : ENOSPC); // a write that takes nothing: the device is full
            return false;
        }
        at += n;
        bytes -= static_cast<std::size_t>(n);
        position_ += n;
    }
    return true;
}

sf_count_t DescriptorIo::length(void* self) {
    auto& io = *static_cast<DescriptorIo*>(self);
    struct stat info {};
    if (io.stream_ || fstat(io.fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        return SF_COUNT_MAX; // what arrives is the length
    }
    return static_cast<sf_count_t>(info.st_size - io.base_);
}

sf_count_t DescriptorIo::seek(sf_count_t offset, int whence, void* self) {
    auto& io = *static_cast<DescriptorIo*>(self);
    if (io.stream_) {
        // libsndfile asks for where it already is; anything else cannot be done on a stream.
        if ((whence == SEEK_CUR && offset == 0) || (whence == SEEK_SET && offset == io.position_)) {
            return io.position_;
        }
        io.failed(ESPIPE);
        return -1;
    }
    const off_t target =
        whence == SEEK_SET ? static_cast<off_t>(io.base_ + offset) : static_cast<off_t>(offset);
    const off_t at = lseek(io.fd_, target, whence);
    if (at < 0) {
        io.failed(errno);
        return -1;
    }
    return static_cast<sf_count_t>(at - io.base_);
}

sf_count_t DescriptorIo::read(void* data, sf_count_t bytes, void* self) {
    auto& io = *static_cast<DescriptorIo*>(self);
    char* at = static_cast<char*>(data);
    sf_count_t done = 0;
    // A pipe gives what has arrived; read on until the count or the end.
    while (done < bytes) {
        const ssize_t n = ::read(io.fd_, at + done, static_cast<std::size_t>(bytes - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            io.failed(errno);
            break;
        }
        if (n == 0) {
            break;
        }
        done += n;
    }
    io.position_ += done;
    return done;
}

sf_count_t DescriptorIo::write(const void* data, sf_count_t bytes, void* self) {
    auto& io = *static_cast<DescriptorIo*>(self);
    const sf_count_t before = io.position_;
    io.writeAll(data, static_cast<std::size_t>(bytes));
    return io.position_ - before;
}

sf_count_t DescriptorIo::tell(void* self) {
    auto& io = *static_cast<DescriptorIo*>(self);
    if (io.stream_) {
        return io.position_;
    }
    const off_t at = lseek(io.fd_, 0, SEEK_CUR);
    if (at < 0) {
        io.failed(errno);
        return -1;
    }
    return static_cast<sf_count_t>(at - io.base_);
}

SF_VIRTUAL_IO* DescriptorIo::callbacks() {
    static SF_VIRTUAL_IO io{length, seek, read, write, tell};
    return &io;
}

} // namespace tovrane::tools
