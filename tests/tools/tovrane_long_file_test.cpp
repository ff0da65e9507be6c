// Renders past 4 GiB, through the built tovrane: a WAV output is written as RF64 and every frame
// can be read back, and an input whose header holds a placeholder size is read whole, past 2 and
// 4 GiB. Long (a few minutes and 4.3 GB of disk), so it runs in the full test run only, not
// under ctest.

#include <fcntl.h>
#include <sys/statvfs.h>
#include <thread>

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace tovrane::tools {
namespace {

using namespace testing;

// 2^29 frames of doubles are 4 GiB of samples; a little more passes every 32-bit size field.
constexpr std::uint32_t kFrames = (1u << 29) + (1u << 20);

void putBigEndian(std::string& bytes, std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

// 8-bit signed mono AIFF at 48 kHz whose samples are a hole in a sparse file: silence that takes
// no disk space and no time to write.
void writeSilentAiff(const std::string& path) {
    std::string header = "FORM";
    putBigEndian(header, 4 + 26 + 16 + kFrames, 4);
    header += "AIFFCOMM";
    putBigEndian(header, 18, 4);
    putBigEndian(header, 1, 2);                                // channels
    putBigEndian(header, kFrames, 4);                          // frames
    putBigEndian(header, 8, 2);                                // bits
    header += std::string("\x40\x0E\xBB\x80\0\0\0\0\0\0", 10); // 48000 as an 80-bit float
    header += "SSND";
    putBigEndian(header, 8 + kFrames, 4);
    putBigEndian(header, 0, 8); // offset, block size
    writeText(path, header);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(header.size() + kFrames)), 0);
}

TEST(TovraneLongRender, AWavPast4GiBIsWrittenAsRf64AndReadsBackWhole) {
    ScratchDirectory dir;
    struct statvfs space {};
    ASSERT_EQ(statvfs(dir.path().c_str(), &space), 0);
    const double freeBytes = static_cast<double>(space.f_bavail) * space.f_frsize;
    const double needed = 8.0 * kFrames + 512e6; // the output and some room
    if (freeBytes < needed) {
        GTEST_SKIP() << "needs " << needed / 1e9 << " GB free in " << dir.path() << ", has "
                     << freeBytes / 1e9;
    }
    writeSilentAiff(dir.file("in.aiff"));
    const auto run = runProcess(
        kTovrane, {"render", "in.aiff", "-o", "out.wav", "--precision", "64", "--block", "65536"},
        dir.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    std::printf("%s", run.out.c_str());
    EXPECT_NE(run.out.find(": 11206.66 s,"), std::string::npos) << run.out;

    SF_INFO info{};
    SNDFILE* f = sf_open(dir.file("out.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_DOUBLE);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(kFrames));
    std::vector<double> tail(1000, 1.0);
    ASSERT_EQ(sf_seek(f, info.frames - 1000, SEEK_SET), info.frames - 1000);
    EXPECT_EQ(sf_readf_double(f, tail.data(), 1000), 1000);
    for (double x : tail) {
        ASSERT_LT(std::fabs(x), 1e-6) << "silence in, near-silence out";
    }
    sf_close(f);
}

void putLittleEndian(std::string& bytes, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

// 16-bit stereo WAV at 48 kHz, whose RIFF and data sizes say what is given.
std::string wavHeader(std::uint32_t riffSize, std::uint32_t dataSize) {
    std::string header = "RIFF";
    putLittleEndian(header, riffSize, 4);
    header += "WAVEfmt ";
    putLittleEndian(header, 16, 4);
    for (const auto& [value, bytes] :
         {std::pair{1, 2}, {2, 2}, {48000, 4}, {192000, 4}, {4, 2}, {16, 2}}) {
        putLittleEndian(header, static_cast<std::uint64_t>(value), bytes);
    }
    header += "data";
    putLittleEndian(header, dataSize, 4);
    return header;
}

// The placeholders streaming writers leave, with more audio after them than they say: on a pipe
// (written as it is read) and in a sparse file. Each is rendered whole. A finished file (its
// RIFF size is the file's) whose data is as long as a placeholder keeps that length, and the
// chunk after its data is no audio.
TEST(TovraneLongRender, APlaceholderSizeIsReadPast) {
    const struct {
        const char* what;
        std::uint32_t size;
        bool pipe;
        bool finished;
    } cases[] = {
        {"a pipe, 0x7FFFF000 (2 GiB less a page)", 0x7FFFF000u, true, false},
        {"a pipe, 0xFFFFFFFF", 0xFFFFFFFFu, true, false},
        {"a file, 0xFFFFFFFF", 0xFFFFFFFFu, false, false},
        {"a finished file of 0x7FFFF000 bytes, a chunk after", 0x7FFFF000u, false, true},
    };
    const std::string trailingChunk = std::string("LIST\x04\0\0\0INFO", 12);
    for (const auto& c : cases) {
        ScratchDirectory dir;
        // A second more than the header says, or for the finished file its chunk.
        const std::uint64_t dataBytes = c.finished ? c.size : (c.size / 4 + 48000) * 4ull;
        const std::uint64_t frames = dataBytes / 4;
        const std::string header = wavHeader(
            c.finished ? static_cast<std::uint32_t>(36 + c.size + trailingChunk.size()) : c.size,
            c.size);
        std::thread writer;
        ProcessStreams streams;
        std::vector<std::string> args = {"render", "-", "-o", "/dev/null", "--block", "65536"};
        if (c.pipe) {
            streams.stdinFile = dir.file("in.fifo");
            ASSERT_EQ(mkfifo(streams.stdinFile.c_str(), 0600), 0);
            writer = std::thread([&] {
                const int fd = open(streams.stdinFile.c_str(), O_WRONLY);
                const std::string silence(1 << 20, '\0');
                bool ok = ::write(fd, header.data(), header.size()) ==
                          static_cast<ssize_t>(header.size());
                for (std::uint64_t left = dataBytes; ok && left > 0;) {
                    const std::size_t n = std::min<std::uint64_t>(left, silence.size());
                    ok = ::write(fd, silence.data(), n) == static_cast<ssize_t>(n);
                    left -= n;
                }
                close(fd);
            });
        } else {
            const std::string path = dir.file("in.wav");
            writeText(path, header);
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(header.size() + dataBytes)), 0);
            if (c.finished) {
                std::FILE* f = std::fopen(path.c_str(), "ab");
                std::fwrite(trailingChunk.data(), 1, trailingChunk.size(), f);
                std::fclose(f);
            }
            args[1] = "in.wav";
        }
        const auto run = runProcess(kTovrane, args, dir.path(), streams);
        if (writer.joinable()) {
            writer.join();
        }
        ASSERT_EQ(run.exitStatus, 0) << c.what << ": " << run.err;
        std::printf("%s: %s%s", c.what, run.out.c_str(), run.err.c_str());
        char duration[64];
        std::snprintf(duration, sizeof duration, "/dev/null: %.2f s,",
                      static_cast<double>(frames) / 48000.0);
        EXPECT_EQ(run.out.rfind(duration, 0), 0u) << c.what << ": " << run.out;
        EXPECT_EQ(run.err.find("holds more than its header says") != std::string::npos,
                  !c.pipe && !c.finished)
            << c.what << ": " << run.err;
    }
}

} // namespace
} // namespace tovrane::tools
