/*
 * Fills one folder with a synthesised drum loop and, for each factory preset, a rendered WAV and
 * its plot. runDemo makes the folder, checks the demo names in it, and only then starts writing.
 * As files come into place, the manifest is rewritten with a stamp for each demo name. The next
 * run compares those stamps with the disk, so the order of check, write and record is what
 * protects a user's own files.
 */
#include "demo_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "audio_file.h"
#include "command_error.h"
#include "factory_presets.h"
#include "make_folders.h"
#include "pending_output.h"
#include "render_command.h"
#include "test_signals.h"

namespace tovrane::tools {

namespace {

// What the demo wrote last time, so that a later demo replaces those files and nothing else.
constexpr const char* kManifestName = ".tovrane-demo-files";

// The check and the manifest both go by this list, so it must hold the same names that runDemo
// builds; a file written under another name would be neither checked nor recorded.
std::vector<std::string> demoFileNames() {
    std::vector<std::string> names = {"input.wav"};
    for (const FactoryPreset& demo : kFactoryPresets) {
        names.push_back(std::string(demo.name) + ".wav");
        names.push_back(std::string(demo.name) + ".png");
    }
    return names;
}

// A file as the demo left it: which file, how long, when last changed.
std::string fileStamp(const std::string& path) {
    struct stat info {};
    // lstat stamps a symbolic link as the link itself, not its target. An empty result stands for
    // "no such file" to the callers.
    if (lstat(path.c_str(), &info) != 0) {
        return {};
    }
    char stamp[128];
    // The nanoseconds are padded to nine digits, so 12 s and 5 ns reads "12.000000005".
    std::snprintf(stamp, sizeof stamp, "%llu %llu %lld %lld.%09ld",
                  static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino),
                  static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
                  info.st_mtim.tv_nsec);
    return stamp;
}

// Lines "stamp<TAB>name".
std::map<std::string, std::string> readManifest(const std::string& dir) {
    std::map<std::string, std::string> stamps;
    // Without a manifest the stream fails to open and the map stays empty, so any file already
    // holding a demo name is refused.
    std::ifstream in(dir + "/" + kManifestName);
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        if (tab != std::string::npos) {
            // The stamp holds digits, spaces and a dot, so the first tab is the separator. If a
            // name is listed twice, the later line wins.
            stamps[line.substr(tab + 1)] = line.substr(0, tab);
        }
    }
    return stamps;
}

// Refuses before anything is written when a file of a demo name is there that the demo did not
// write, or that changed since.
void checkOnlyDemoFilesAreReplaced(const std::string& dir) {
    const auto stamps = readManifest(dir);
    for (const std::string& name : demoFileNames()) {
        const std::string path = dir + "/" + name;
        const std::string now = fileStamp(path);
        if (now.empty()) {
            continue;
        }
        const auto known = stamps.find(name);
        // A name listed with an empty stamp is refused too, since the stamp of an existing file is
        // not empty.
        if (known == stamps.end() || known->second != now) {
            throw CommandError(ExitStatus::Output,
                               "cannot write " + path +
                                   ": a file of that name is there that the demo did not write "
                                   "(move it, or give the demo another directory)");
        }
    }
}

void writeManifest(const std::string& dir) {
    const std::string path = dir + "/" + kManifestName;
    PendingOutput pending(path);
    std::string text;
    for (const std::string& name : demoFileNames()) {
        // A demo file not written yet gets an empty stamp, so its line starts with the tab.
        text += fileStamp(dir + "/" + name) + "\t" + name + "\n";
    }
    if (::write(pending.fd(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw CommandError(ExitStatus::Output,
                           "cannot write " + path + ": " + std::strerror(errno));
    }
    pending.commit();
}

// Called each time a demo file is in place, so that the list never misses one the demo wrote:
// once the check has passed, every file of a demo name there is the demo's. A file that cannot
// be listed is taken away again.
void recordWritten(const std::string& dir, const std::string& path) {
    try {
        writeManifest(dir);
    } catch (...) {
        // Left in place, the file would have no matching stamp and the next demo would refuse to
        // replace it.
        unlink(path.c_str());
        throw;
    }
}

void makeDirectories(const std::string& path) {
    std::string failed;
    if (const int error = makeFolders(path, failed)) {
        throw CommandError(ExitStatus::Output,
                           "cannot create " + failed + ": " + std::strerror(error));
    }
    struct stat info {};
    // stat follows links, so a link to a directory is accepted, while a plain file at the path is
    // refused.
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw CommandError(ExitStatus::Output, "cannot use " + path + " as a directory");
    }
}

void writeDemoInput(const std::string& dir, const std::string& path) {
    const std::vector<float> loop = signals::makeDrumLoop(kDemoSampleRate, kDemoSeconds);
    PendingOutput pending(path);
    AudioFormat format;
    format.sampleRate = static_cast<int>(kDemoSampleRate);
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    AudioWriter writer(pending.fd(), path, format);
    writer.write(loop.data(), loop.size());
    writer.close();
    // The guard lives to the end of the function and so spans both the commit and the recording. A
    // run stopped between the two would leave input.wav in place without its stamp.
    const DeferredSignals deferred;
    pending.commit();
    recordWritten(dir, path);
}

} // namespace

int runDemo(const DemoOptions& options) {
    installInterruptCleanup();
    std::string dir = options.directory;
    // Turns "out//" into "out", so that the joined paths have one slash; a lone "/" is kept.
    while (dir.size() > 1 && dir.back() == '/') {
        dir.pop_back();
    }
    makeDirectories(dir);
    checkOnlyDemoFilesAreReplaced(dir);
    const std::string input = dir + "/input.wav";
    writeDemoInput(dir, input);
    std::printf("demo input: %s (a drum loop, %.0f s at %.0f Hz, quiet and loud bars)\n",
                input.c_str(), kDemoSeconds, kDemoSampleRate);
    for (const FactoryPreset& demo : kFactoryPresets) {
        RenderOptions render;
        render.input = input;
        render.output = dir + "/" + demo.name + ".wav";
        render.plot = dir + "/" + demo.name + ".png";
        // Preset values stand in the parameter table's order, the same order that settings.values
        // uses.
        std::copy(std::begin(demo.values), std::end(demo.values), render.settings.values.begin());
        render.plugin = options.plugin;
        // The callback records rendered files just as writeDemoInput records the input, so a demo
        // that stops half way can still be run again over what it left.
        const RenderReport report = renderWithPlugin(
            render, false, [&](const std::string& path) { recordWritten(dir, path); });
        std::printf("%s, %s: %s\n  %s\n  plot: %s\n", render.output.c_str(), demo.what,
                    describeSettings(render).c_str(), summaryLine(report).c_str(),
                    render.plot.c_str());
        printWarnings(report);
    }
    std::printf("demo files are in %s/\n", dir.c_str());
    return 0;
}

} // namespace tovrane::tools
