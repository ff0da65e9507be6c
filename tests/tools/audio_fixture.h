/*
 * Ties test files to C++ scope: constructing a ScratchDirectory creates a uniquely named
 * directory, file() builds paths inside it, and destruction empties and removes it. The writer and
 * reader accept any path, move interleaved float or double samples through libsndfile and close
 * their handle before returning, so a written file can be read back at once. Failures are reported
 * to GoogleTest, so the helpers belong inside a running test.
 */
#pragma once

// Small fixtures for the tool tests: a scratch directory removed afterwards, and audio files
// written and read back with libsndfile.

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <sndfile.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace tovrane::tools::testing {

class ScratchDirectory {
  public:
    ScratchDirectory() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovrane-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in pattern's own buffer and returns a pointer into it, so
        // the name is copied to path_ before pattern goes out of scope.
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = made ? made : std::filesystem::temp_directory_path().string();
    }
    ~ScratchDirectory() {
        // entries() returns a finished list, so nothing is deleted while the directory is still
        // being read.
        for (const std::string& name : entries()) {
            const std::string path = path_ + "/" + name;
            // unlink refuses a directory, so rmdir takes over for that entry; it succeeds only on
            // an empty one, as the clean-up goes a single level deep.
            if (unlink(path.c_str()) != 0) {
                rmdir(path.c_str());
            }
        }
        rmdir(path_.c_str());
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

    // Every name in the directory, hidden files included.
    std::vector<std::string> entries() const { return entriesOf(path_); }
    static std::vector<std::string> entriesOf(const std::string& path) {
        std::vector<std::string> names;
        // A directory that cannot be opened gives an empty list, the same as an empty one. Names
        // come in readdir's order, which is not sorted.
        if (DIR* d = opendir(path.c_str())) {
            while (const dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") {
                    names.push_back(name);
                }
            }
            closedir(d);
        }
        return names;
    }

  private:
    std::string path_;
};

template <typename Sample> struct AudioFileContents {
    // Zeroed because sf_open expects format 0 when it opens a file for reading, and then fills in
    // the rest.
    SF_INFO info{};
    std::vector<Sample> samples; // interleaved
};

template <typename Sample>
void writeAudioFile(const std::string& path, int format, int rate, int channels,
                    const std::vector<Sample>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // ASSERT leaves only this function, so the calling test goes on after a failed open.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    // libsndfile counts frames, not samples: 6 values in 2 channels are 3 frames.
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    if constexpr (sizeof(Sample) == sizeof(float)) {
        EXPECT_EQ(sf_writef_float(f, interleaved.data(), frames), frames);
    } else {
        EXPECT_EQ(sf_writef_double(f, interleaved.data(), frames), frames);
    }
    sf_close(f);
}

template <typename Sample> AudioFileContents<Sample> readAudioFile(const std::string& path) {
    AudioFileContents<Sample> c;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &c.info);
    if (!f) {
        // ASSERT needs a void function, so a failed open is recorded here and the caller gets
        // empty samples.
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return c;
    }
    c.samples.resize(static_cast<std::size_t>(c.info.frames * c.info.channels));
    if constexpr (sizeof(Sample) == sizeof(float)) {
        sf_readf_float(f, c.samples.data(), c.info.frames);
    } else {
        sf_readf_double(f, c.samples.data(), c.info.frames);
    }
    sf_close(f);
    return c;
}

inline bool fileExists(const std::string& path) {
    // F_OK asks for existence alone, so a directory or an unreadable file counts too.
    return access(path.c_str(), F_OK) == 0;
}

} // namespace tovrane::tools::testing
