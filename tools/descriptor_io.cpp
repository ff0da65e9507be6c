/*
 * Gives libsndfile its read, write and seek callbacks over a plain descriptor. DescriptorIo passes
 * calls on to the system with offsets counted from the starting position, or counts the bytes
 * itself when the descriptor cannot seek. StreamInput works in two phases: keepMore gathers the
 * head of a stream for parsing, then readOnFrom switches to reading through the kept bytes and on
 * into the descriptor. Both hold on to the first errno, because the callbacks' return values
 * cannot carry it.
 */
#include "descriptor_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tovrane::tools {

DescriptorIo::DescriptorIo(int fd) : fd_(fd) {
    // The failed seek is itself the test for a stream, so it is not recorded as an error.
    base_ = lseek(fd, 0, SEEK_CUR);
    stream_ = base_ < 0;
    if (stream_) {
        base_ = 0;
    }
}

void DescriptorIo::failed(int error) {
    // The first failure is the cause and later ones may only follow from it, so it is not
    // overwritten. An errno of 0 becomes EIO, so that error() is nonzero after a failure.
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
        // Advances by what was really written, even if a later round fails; write() takes its
        // return value from this.
        position_ += n;
    }
    return true;
}

sf_count_t DescriptorIo::length(void* self) {
    auto& io = *static_cast<DescriptorIo*>(self);
    struct stat info {};
    // st_size is the length of the contents for a regular file only; a seekable device also takes
    // this branch.
    if (io.stream_ || fstat(io.fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        return SF_COUNT_MAX; // what arrives is the length
    }
    // A file of 1000 bytes whose descriptor stood at 100 has a length of 900.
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
    // Only SEEK_SET counts from the start, so only it needs the base: with a base of 100, offset
    // 40 seeks to 140 and 40 is returned. Offsets from the current position or the end mean the
    // same in both counts.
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
            // Bytes read before the failure are still returned; the caller learns of the failure
            // from error().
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
    // When writeAll fails part way, this difference is the short count that tells libsndfile of
    // the failure.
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
    // One table serves all objects, since each call brings its object in `self`. The order is the
    // one SF_VIRTUAL_IO declares: length, seek, read, write, tell.
    static SF_VIRTUAL_IO io{length, seek, read, write, tell};
    return &io;
}

bool StreamInput::keepMore() {
    // Only an interrupted read goes round again; any other result leaves the loop.
    while (!ended_) {
        char block[65536];
        const ssize_t n = ::read(fd_, block, sizeof block);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n < 0 && error_ == 0) {
                error_ = errno;
            }
            // A read error ends the stream as well, so error() is needed to tell it from a normal
            // end.
            ended_ = true;
            break;
        }
        kept_.append(block, static_cast<std::size_t>(n));
        return true;
    }
    return false;
}

void StreamInput::readOnFrom(std::size_t offset) {
    onward_ = true;
    // The clamp keeps the subtraction in read() from wrapping below zero. From here on, position 0
    // means this offset.
    offset_ = std::min(offset, kept_.size());
    position_ = 0;
}

sf_count_t StreamInput::length(void* self) {
    auto& in = *static_cast<StreamInput*>(self);
    // Unknown until the stream has ended: libsndfile then takes the sizes the header gives, and
    // what lies past the kept bytes reads as nothing.
    return in.onward_ || !in.ended_ ? SF_COUNT_MAX : static_cast<sf_count_t>(in.kept_.size());
}

sf_count_t StreamInput::seek(sf_count_t offset, int whence, void* self) {
    auto& in = *static_cast<StreamInput*>(self);
    // SEEK_END becomes -1, which both tests below refuse, as the end is not known.
    const sf_count_t target = whence == SEEK_SET   ? offset
                              : whence == SEEK_CUR ? in.position_ + offset
                                                   : -1;
    // Onward, only where the reader already is; in the header, anywhere.
    const bool reachable = in.onward_ ? target == in.position_ : target >= 0;
    if (!reachable) {
        return -1;
    }
    in.position_ = target;
    return target;
}

sf_count_t StreamInput::read(void* data, sf_count_t bytes, void* self) {
    auto& in = *static_cast<StreamInput*>(self);
    char* to = static_cast<char*>(data);
    sf_count_t done = 0;
    const std::size_t start = in.onward_ ? in.offset_ : 0;
    // Signed, because a seek during the header parse may go past the kept bytes. With 100 bytes
    // kept, an offset of 44 and position 20, 36 are left; a read of 50 takes those 36 and then 14
    // from the descriptor.
    const auto keptLeft = static_cast<sf_count_t>(in.kept_.size() - start) - in.position_;
    if (keptLeft > 0) {
        done = std::min(bytes, keptLeft);
        std::memcpy(to, in.kept_.data() + start + in.position_, static_cast<std::size_t>(done));
    }
    // During the header parse the descriptor is not touched, so a read past the kept bytes comes
    // back short.
    while (in.onward_ && done < bytes && !in.ended_) {
        const ssize_t n = ::read(in.fd_, to + done, static_cast<std::size_t>(bytes - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n < 0 && in.error_ == 0) {
                in.error_ = errno;
            }
            in.ended_ = true;
            break;
        }
        done += n;
    }
    in.position_ += done;
    return done;
}

sf_count_t StreamInput::write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t StreamInput::tell(void* self) {
    return static_cast<StreamInput*>(self)->position_;
}

SF_VIRTUAL_IO* StreamInput::callbacks() {
    static SF_VIRTUAL_IO io{length, seek, read, write, tell};
    return &io;
}

} // namespace tovrane::tools
