#include "audio_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_error.h"
#include "flac_stream.h"
#include "pcm_word.h"

namespace tovrane::tools {

namespace {

bool isReadableContainer(int major) {
    switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_FLAC:
        return true;
    default:
        return false;
    }
}

// The lower-case text after the last dot of the file name, or empty. "take.WAV" gives "wav";
// "a.b/c" gives nothing because the dot lies in a folder name, and "dir/.wav" gives nothing
// because a leading dot marks a hidden file.
std::string lowerExtension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1)) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The container an output extension names (lower case), 0 for one render does not write.
int containerOfExtension(const std::string& ext) {
    if (ext == "wav") {
        return SF_FORMAT_WAV;
    }
    if (ext == "aif" || ext == "aiff") {
        return SF_FORMAT_AIFF;
    }
    return ext == "flac" ? SF_FORMAT_FLAC : 0;
}

bool isPcm(int subtype) {
    return subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 ||
           subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24 ||
           subtype == SF_FORMAT_PCM_32;
}

int bytesPerSample(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 4;
    }
}

// Zero means none of the listed integer formats, which sends AudioWriter::writeFrames down its
// floating-point path.
int pcmBitsOf(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 0;
    }
}

// Size of the samples once unpacked, so for FLAC it does not measure the file. The factors are
// widened to 64 bits first: 600,000,000 stereo float frames are 4,800,000,000 bytes, more than 32
// bits hold.
std::uint64_t dataBytes(const AudioFormat& f) {
    return static_cast<std::uint64_t>(f.frames) * static_cast<std::uint64_t>(f.channels) *
           static_cast<std::uint64_t>(bytesPerSample(f.format & SF_FORMAT_SUBMASK));
}

bool hasClassicSizes(int major) {
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_AIFF;
}

// A writer that cannot seek back fills a size it does not know with a large one: 0xFFFFFFFF
// (ffmpeg), 0x7FFFF000 (sox, WAV), 0x7F000000 bytes of samples (sox, AIFF); anything from the
// least of them up is taken as such.
constexpr std::uint64_t kPlaceholderDataBytes = 0x7F000000ull;

// libsndfile shortens the frame count of a WAV or AIFF file to what the file holds; what the
// header promised survives only in its parse log ("data : N (should be M)" for a WAV data
// chunk, "Frames : N" from an AIFF COMM chunk).
std::int64_t framesPromised(sf_private_tag* file, const SF_INFO& info) {
    char log[16384] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    const std::string text = log;
    std::int64_t promised = info.frames;
    const auto number = [&](std::size_t at) {
        return static_cast<std::int64_t>(std::strtoll(text.c_str() + at, nullptr, 10));
    };
    // "should be" must stand on the same line as the data chunk's size, so the search for the line
    // end starts one past the newline that opens the match. The logged size is in bytes: with
    // 16-bit stereo, 192000 bytes at 4 per frame are 48000 frames promised, even if info.frames
    // was cut to 20000.
    if (const auto at = text.find("\ndata : ");
        at != std::string::npos && text.find("should be", at) < text.find('\n', at + 1)) {
        const std::int64_t frameBytes = static_cast<std::int64_t>(info.channels) *
                                        bytesPerSample(info.format & SF_FORMAT_SUBMASK);
        promised = std::max(promised, number(at + 8) / frameBytes);
    }
    // This count is in frames already, so it is not divided. The container is checked as well, so
    // that matching text in another format's log is not taken for it.
    if (const auto at = text.find("Frames      : ");
        at != std::string::npos && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF) {
        promised = std::max(promised, number(at + 14));
    }
    return promised;
}

// Whether a regular file's header was finished by its writer: the container's own size (RIFF
// or FORM) is then the file's, less the 8 bytes before it. A placeholder in the data size of such
// a file is a real size, and what follows the data other chunks.
bool headerFinished(sf_private_tag* file, off_t fileBytes) {
    char log[16384] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
    const std::string text = log;
    for (const char* field : {"\nRIFF : ", "\nFORM : "}) {
        if (const auto at = text.find(field); at != std::string::npos) {
            const unsigned long long size = std::strtoull(text.c_str() + at + 8, nullptr, 10);
            return size + 8 == static_cast<unsigned long long>(fileBytes);
        }
    }
    return false;
}

// Whether the rest of the data, past what the header promised, can be read as the same samples:
// every format of fixed-size frames.
bool hasFixedFrames(int subtype) {
    return isPcm(subtype) || subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE ||
           subtype == SF_FORMAT_ULAW || subtype == SF_FORMAT_ALAW;
}

// The byte order of the samples in the file, as the raw reader of the rest needs it named.
int dataEndianness(sf_private_tag* file) {
    const bool swapped = sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) == SF_TRUE;
    const bool cpuLittle = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    return swapped == cpuLittle ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE;
}

template <typename Sample>
std::size_t readFrames(sf_private_tag* file, const std::string& path, Sample* frames,
                       std::size_t count) {
    sf_count_t n = 0;
    if constexpr (sizeof(Sample) == sizeof(float)) {
        n = sf_readf_float(file, frames, static_cast<sf_count_t>(count));
    } else {
        n = sf_readf_double(file, frames, static_cast<sf_count_t>(count));
    }
    if (static_cast<std::size_t>(n) < count && sf_error(file) != SF_ERR_NO_ERROR) {
        throw CommandError(ExitStatus::Input, "cannot read " + path + ": " + sf_strerror(file));
    }
    return static_cast<std::size_t>(n);
}

// A header longer than this (chunks before the data) is not looked for in a stream.
constexpr std::size_t kStreamHeaderBytesAtMost = 16 * 1024 * 1024;

} // namespace

AudioReader::AudioReader(const std::string& path) : path_(path) {
    try {
        open(path);
    } catch (...) {
        release();
        throw;
    }
}

void AudioReader::open(const std::string& path) {
    SF_INFO info{};
    struct stat where {};
    if (path == "-") {
        path_ = "standard input";
        fd_ = STDIN_FILENO;
        streamed_ = fstat(fd_, &where) != 0 || !S_ISREG(where.st_mode);
    } else {
        if (stat(path.c_str(), &where) == 0) {
            if (S_ISDIR(where.st_mode)) {
                throw CommandError(ExitStatus::Input,
                                   "cannot read " + path + ": it is a directory");
            }
            streamed_ = !S_ISREG(where.st_mode);
        }
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            throw CommandError(ExitStatus::Input,
                               "cannot read " + path + ": " + std::strerror(errno));
        }
        ownsFd_ = true;
    }
    if (streamed_) {
        openStream();
        return;
    }
    file_ = sf_open_fd(fd_, SFM_READ, &info, SF_FALSE);
    if (!file_) {
        throw CommandError(ExitStatus::Input, "cannot read " + path_ + ": " + sf_strerror(nullptr));
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (!isReadableContainer(major)) {
        throw CommandError(ExitStatus::Input,
                           "cannot read " + path_ + ": not a WAV, AIFF or FLAC file");
    }
    dataOffset_ = lseek(fd_, 0, SEEK_CUR); // libsndfile leaves the file at its first sample
    format_ = {info.samplerate, info.channels, info.format, framesPromised(file_, info), true};
    if (major != SF_FORMAT_FLAC && isPlaceholder(format_) &&
        !headerFinished(file_, where.st_size)) {
        format_.lengthKnown = false;
        readsPastHeader_ = hasFixedFrames(info.format & SF_FORMAT_SUBMASK);
    }
}

// A writer that cannot seek back leaves a placeholder where the data's size belongs: 0, or a
// size at or near its largest (for WAV and AIFF, 32-bit). Such a length
// is no promise: the data is read to the end of the stream or file, past it.
bool AudioReader::isPlaceholder(const AudioFormat& f) {
    // No real file holds 2^60 bytes: a 64-bit size near its largest is one too (ffmpeg's Wave64).
    const std::int64_t frameBytes =
        static_cast<std::int64_t>(f.channels) * bytesPerSample(f.format & SF_FORMAT_SUBMASK);
    return f.frames <= 0 || f.frames > (std::int64_t{1} << 60) / frameBytes ||
           (hasClassicSizes(f.format & SF_FORMAT_TYPEMASK) &&
            dataBytes(f) >= kPlaceholderDataBytes);
}

// libsndfile parses the header from the stream's first bytes alone; the samples are then read
// as raw samples of the format the header names, from its end on.
void AudioReader::openStream() {
    stream_ = std::make_unique<StreamInput>(fd_);
    SF_INFO info{};
    sf_private_tag* header = nullptr;
    // What has arrived is parsed as the whole file until the header is complete in it: a
    // render waits for no more of the stream than its header.
    while (!header && stream_->kept() < kStreamHeaderBytesAtMost) {
        const bool more = stream_->keepMore();
        info = {};
        stream_->restart();
        header = sf_open_virtual(StreamInput::callbacks(), SFM_READ, &info, stream_.get());
        // The header is complete when the samples start within what has arrived.
        if (header && stream_->position() > static_cast<sf_count_t>(stream_->kept()) && more) {
            sf_close(header);
            header = nullptr;
        }
        if (!more) {
            break;
        }
    }
    if (!header) {
        throw CommandError(
            ExitStatus::Input,
            "cannot read " + path_ + ": " +
                (stream_->error() != 0 ? std::strerror(stream_->error()) : sf_strerror(nullptr)));
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const bool readable = isReadableContainer(major);
    if (!readable || major == SF_FORMAT_FLAC || !hasFixedFrames(subtype)) {
        sf_close(header);
        const char* why = !readable ? "not a WAV, AIFF or FLAC file"
                          : major == SF_FORMAT_FLAC
                              ? "FLAC can be read from a file only (a stream can be WAV or AIFF)"
                              : "compressed samples can be read from a file only (a stream can "
                                "hold PCM or float samples)";
        throw CommandError(ExitStatus::Input, "cannot read " + path_ + ": " + why);
    }
    format_ = {info.samplerate, info.channels, info.format, framesPromised(header, info), true};
    const int endianness = dataEndianness(header);
    stream_->readOnFrom(static_cast<std::size_t>(stream_->position()));
    sf_close(header);
    if (isPlaceholder(format_)) {
        format_.lengthKnown = false;
    } else {
        frameLimit_ = format_.frames; // a length the writer knew; other chunks may follow
    }
    SF_INFO raw{};
    raw.samplerate = info.samplerate;
    raw.channels = info.channels;
    raw.format = SF_FORMAT_RAW | subtype | endianness;
    file_ = sf_open_virtual(StreamInput::callbacks(), SFM_READ, &raw, stream_.get());
    if (!file_) {
        throw CommandError(ExitStatus::Input, "cannot read " + path_ + ": " + sf_strerror(nullptr));
    }
}

AudioReader::~AudioReader() {
    release();
}

void AudioReader::release() {
    if (rest_) {
        sf_close(rest_);
        rest_ = nullptr;
    }
    if (file_) {
        sf_close(file_);
        file_ = nullptr;
    }
    if (ownsFd_) {
        ::close(fd_);
        ownsFd_ = false;
    }
}

// The data past a file header's placeholder length, read on from the frame after the last one
// libsndfile gave, as raw samples of the same format.
void AudioReader::openRest() {
    readsPastHeader_ = false;
    const int subtype = format_.format & SF_FORMAT_SUBMASK;
    const off_t at = dataOffset_ + static_cast<off_t>(framesFromHeader_) * format_.channels *
                                       bytesPerSample(subtype);
    if (lseek(fd_, at, SEEK_SET) != at) {
        return;
    }
    restIo_ = std::make_unique<DescriptorIo>(fd_);
    SF_INFO raw{};
    raw.samplerate = format_.sampleRate;
    raw.channels = format_.channels;
    raw.format = SF_FORMAT_RAW | subtype | dataEndianness(file_);
    // A file that ends where its header said has no rest: libsndfile refuses an empty raw file.
    rest_ = sf_open_virtual(DescriptorIo::callbacks(), SFM_READ, &raw, restIo_.get());
}

template <typename Sample> std::size_t AudioReader::readBlock(Sample* frames, std::size_t count) {
    std::size_t n = 0;
    if (!rest_) {
        std::size_t asked = count;
        if (frameLimit_ >= 0) {
            asked = static_cast<std::size_t>(std::min<std::int64_t>(
                static_cast<std::int64_t>(count), frameLimit_ - framesFromHeader_));
        }
        n = readFrames(file_, path_, frames, asked);
        framesFromHeader_ += static_cast<std::int64_t>(n);
    }
    if (n < count && readsPastHeader_) {
        openRest();
    }
    if (n < count && rest_) {
        const std::size_t more = readFrames(
            rest_, path_, frames + n * static_cast<std::size_t>(format_.channels), count - n);
        framesPastHeader_ += static_cast<std::int64_t>(more);
        n += more;
    }
    const int error = stream_ ? stream_->error() : restIo_ ? restIo_->error() : 0;
    if (n < count && error != 0) {
        throw CommandError(ExitStatus::Input, "cannot read " + path_ + ": " + std::strerror(error));
    }
    return n;
}

std::size_t AudioReader::read(float* frames, std::size_t count) {
    return readBlock(frames, count);
}

std::size_t AudioReader::read(double* frames, std::size_t count) {
    return readBlock(frames, count);
}

AudioWriter::AudioWriter(int fd, const std::string& displayPath, const AudioFormat& format)
    : path_(displayPath), io_(fd), channels_(format.channels) {
    const int major = format.format & SF_FORMAT_TYPEMASK;
    const int subtype = format.format & SF_FORMAT_SUBMASK;
    pcmBits_ = pcmBitsOf(subtype);
    bytesPerFrame_ = bytesPerSample(subtype) * format.channels;
    if (io_.stream()) {
        if (major != SF_FORMAT_FLAC) {
            throw CommandError(ExitStatus::Output,
                               "cannot write " + displayPath +
                                   ": a pipe takes FLAC only (WAV and AIFF headers are finished "
                                   "by seeking back)");
        }
        flacStream_ = std::make_unique<FlacStreamWriter>(io_, displayPath, format.sampleRate,
                                                         format.channels, pcmBits_);
        return;
    }
    const bool mayPassClassicSize =
        !format.lengthKnown || dataBytes(format) > kClassicContainerDataBytes;
    const bool rf64 = (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) && mayPassClassicSize;
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = rf64 ? (SF_FORMAT_RF64 | subtype) : format.format;
    file_ = sf_open_virtual(DescriptorIo::callbacks(), SFM_WRITE, &info, &io_);
    if (!file_) {
        fail(sf_strerror(nullptr));
    }
    if (rf64) {
        // Stays a WAV file when the result turns out to fit.
        sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    } else if (hasClassicSizes(major)) {
        byteLimit_ = kClassicContainerDataBytes;
    }
    // The PEAK chunk carries the time of writing: without it two renders are the same bytes.
    sf_command(file_, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

AudioWriter::~AudioWriter() {
    if (file_) {
        sf_close(file_);
    }
}

// The system's reason comes first: libsndfile's text for a failed call of ours is only "system
// error" or worse.
void AudioWriter::fail(const std::string& what) {
    const std::string reason = io_.error() != 0 ? std::strerror(io_.error()) : what;
    throw CommandError(ExitStatus::Output, "cannot write " + path_ + ": " + reason);
}

template <typename Sample> void AudioWriter::writeFrames(const Sample* frames, std::size_t count) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * bytesPerFrame_;
    if (byteLimit_ && bytesWritten_ + bytes > byteLimit_) {
        throw CommandError(ExitStatus::Output,
                           "cannot write " + path_ +
                               ": the container holds at most 4 GiB (use .wav, written as RF64 "
                               "past 4 GiB, or .flac)");
    }
    const sf_count_t n = static_cast<sf_count_t>(count);
    bool done = true;
    if (pcmBits_ != 0) {
        const std::size_t samples = count * static_cast<std::size_t>(channels_);
        words_.resize(samples);
        for (std::size_t i = 0; i < samples; ++i) {
            words_[i] = pcmWord(static_cast<double>(frames[i]), pcmBits_);
        }
        done = flacStream_ ? flacStream_->write(words_.data(), count)
                           : sf_writef_int(file_, words_.data(), n) == n;
    } else if constexpr (sizeof(Sample) == sizeof(float)) {
        done = sf_writef_float(file_, frames, n) == n;
    } else {
        done = sf_writef_double(file_, frames, n) == n;
    }
    if (!done) {
        fail(flacStream_ ? flacStream_->state() : std::string(sf_strerror(file_)));
    }
    bytesWritten_ += bytes;
}

void AudioWriter::write(const float* frames, std::size_t count) {
    writeFrames(frames, count);
}

void AudioWriter::write(const double* frames, std::size_t count) {
    writeFrames(frames, count);
}

void AudioWriter::close() {
    if (flacStream_) {
        const bool finished = flacStream_->finish();
        const std::string state = flacStream_->state();
        flacStream_.reset();
        if (!finished || io_.error() != 0) {
            fail(state);
        }
        return;
    }
    // sf_close writes what libsndfile still holds: the last FLAC frame, the header's sizes. Its
    // result does not tell when those writes failed; the descriptor's record does.
    const int result = sf_close(file_);
    file_ = nullptr;
    if (io_.error() != 0 || result != 0) {
        fail(result > 0 ? sf_error_number(result) : "libsndfile could not finish the file");
    }
}

// Refuses a render up front when its length is known; an AIFF of unknown length passes here and
// meets the limit in writeFrames.
void checkContainerHolds(const std::string& outputPath, const AudioFormat& output) {
    if ((output.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF && output.lengthKnown &&
        dataBytes(output) > kClassicContainerDataBytes) {
        throw CommandError(ExitStatus::Output,
                           "cannot write " + outputPath + ": AIFF holds at most 4 GiB and this " +
                               "render needs " + std::to_string(dataBytes(output)) +
                               " bytes (use .wav, written as RF64 past 4 GiB, or .flac)");
    }
}

bool hasOutputExtension(const std::string& path) {
    return containerOfExtension(lowerExtension(path)) != 0;
}

int outputFormatFor(const std::string& outputPath, int inputFormat, SampleFormat asked,
                    Precision precision) {
    const int inputMajor = inputFormat & SF_FORMAT_TYPEMASK;
    const std::string ext = lowerExtension(outputPath);
    const int named = containerOfExtension(ext);
    int major = inputMajor;
    if (outputPath == "-") {
        major = SF_FORMAT_FLAC; // a pipe takes no container whose header is finished by seeking
    } else if (named == SF_FORMAT_WAV) {
        // A .wav is a RIFF WAV (the extensible form where the input is one), never Wave64; the
        // writer makes it RF64 where it may pass 4 GiB.
        major = inputMajor == SF_FORMAT_WAVEX ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
    } else if (named != 0) {
        major = named;
    } else if (!ext.empty()) {
        throw CommandError(ExitStatus::Usage, "cannot write ." + ext + " files: " + outputPath +
                                                  " (use .wav, .aif, .aiff or .flac)");
    }
    int subtype = 0;
    switch (asked) {
    case SampleFormat::Float:
        subtype = SF_FORMAT_FLOAT;
        break;
    case SampleFormat::Double:
        subtype = SF_FORMAT_DOUBLE;
        break;
    case SampleFormat::Pcm16:
        subtype = SF_FORMAT_PCM_16;
        break;
    case SampleFormat::Pcm24:
        subtype = SF_FORMAT_PCM_24;
        break;
    case SampleFormat::Pcm32:
        subtype = SF_FORMAT_PCM_32;
        break;
    case SampleFormat::Automatic:
        if (major == SF_FORMAT_FLAC) {
            const int inputSubtype = inputFormat & SF_FORMAT_SUBMASK;
            subtype = isPcm(inputSubtype) && inputSubtype != SF_FORMAT_PCM_32 &&
                              inputSubtype != SF_FORMAT_PCM_U8
                          ? inputSubtype
                          : SF_FORMAT_PCM_24;
        } else {
            subtype = precision == Precision::Double ? SF_FORMAT_DOUBLE : SF_FORMAT_FLOAT;
        }
        break;
    }
    SF_INFO probe{};
    probe.samplerate = 48000;
    probe.channels = 1;
    probe.format = major | subtype;
    if (!sf_format_check(&probe)) {
        throw CommandError(ExitStatus::Usage, "cannot write " + describeFormat(major | subtype) +
                                                  " files: " + outputPath);
    }
    return major | subtype;
}

std::string describeFormat(int format) {
    std::string container;
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
        container = "WAV";
        break;
    case SF_FORMAT_WAVEX:
        container = "WAVEX";
        break;
    case SF_FORMAT_RF64:
        container = "RF64";
        break;
    case SF_FORMAT_W64:
        container = "W64";
        break;
    case SF_FORMAT_AIFF:
        container = "AIFF";
        break;
    case SF_FORMAT_FLAC:
        container = "FLAC";
        break;
    default:
        container = "audio";
    }
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
        return container + " float";
    case SF_FORMAT_DOUBLE:
        return container + " double";
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return container + " 8-bit";
    case SF_FORMAT_PCM_16:
        return container + " 16-bit";
    case SF_FORMAT_PCM_24:
        return container + " 24-bit";
    case SF_FORMAT_PCM_32:
        return container + " 32-bit";
    default:
        return container;
    }
}

} // namespace tovrane::tools
