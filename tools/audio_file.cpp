#include "audio_file.h"

#include <algorithm>
#include <cctype>
#include <sndfile.h>
#include <unistd.h>

#include "command_error.h"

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

bool isWaveFamily(int major) {
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64 ||
           major == SF_FORMAT_W64;
}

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

bool isPcm(int subtype) {
    return subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8 ||
           subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_24 ||
           subtype == SF_FORMAT_PCM_32;
}

} // namespace

AudioReader::AudioReader(const std::string& path) : path_(path) {
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (!file_) {
        throw CommandError(ExitStatus::Input, "cannot read " + path + ": " + sf_strerror(nullptr));
    }
    if (!isReadableContainer(info.format & SF_FORMAT_TYPEMASK)) {
        sf_close(file_);
        file_ = nullptr;
        throw CommandError(ExitStatus::Input,
                           "cannot read " + path + ": not a WAV, AIFF or FLAC file");
    }
    format_ = {info.samplerate, info.channels, info.format, static_cast<std::int64_t>(info.frames)};
}

AudioReader::~AudioReader() {
    if (file_) {
        sf_close(file_);
    }
}

std::size_t AudioReader::read(float* frames, std::size_t count) {
    return static_cast<std::size_t>(sf_readf_float(file_, frames, static_cast<sf_count_t>(count)));
}

std::size_t AudioReader::read(double* frames, std::size_t count) {
    return static_cast<std::size_t>(sf_readf_double(file_, frames, static_cast<sf_count_t>(count)));
}

AudioWriter::AudioWriter(int fd, const std::string& displayPath, const AudioFormat& format)
    : path_(displayPath) {
    SF_INFO info{};
    info.samplerate = format.sampleRate;
    info.channels = format.channels;
    info.format = format.format;
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (!file_) {
        ::close(fd);
        throw CommandError(ExitStatus::Output,
                           "cannot write " + displayPath + ": " + sf_strerror(nullptr));
    }
    // Samples beyond full scale saturate in integer formats instead of wrapping around.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

AudioWriter::~AudioWriter() {
    if (file_) {
        sf_close(file_);
    }
}

void AudioWriter::write(const float* frames, std::size_t count) {
    const sf_count_t n = static_cast<sf_count_t>(count);
    if (sf_writef_float(file_, frames, n) != n) {
        throw CommandError(ExitStatus::Output, "cannot write " + path_ + ": " + sf_strerror(file_));
    }
}

void AudioWriter::write(const double* frames, std::size_t count) {
    const sf_count_t n = static_cast<sf_count_t>(count);
    if (sf_writef_double(file_, frames, n) != n) {
        throw CommandError(ExitStatus::Output, "cannot write " + path_ + ": " + sf_strerror(file_));
    }
}

void AudioWriter::close() {
    sf_write_sync(file_);
    const int result = sf_close(file_);
    file_ = nullptr;
    if (result != 0) {
        throw CommandError(ExitStatus::Output,
                           "cannot write " + path_ + ": " + sf_error_number(result));
    }
}

int outputFormatFor(const std::string& outputPath, int inputFormat, SampleFormat asked,
                    Precision precision) {
    const int inputMajor = inputFormat & SF_FORMAT_TYPEMASK;
    const std::string ext = lowerExtension(outputPath);
    int major = inputMajor;
    if (ext == "wav") {
        major = isWaveFamily(inputMajor) ? inputMajor : SF_FORMAT_WAV;
    } else if (ext == "aif" || ext == "aiff") {
        major = SF_FORMAT_AIFF;
    } else if (ext == "flac") {
        major = SF_FORMAT_FLAC;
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
