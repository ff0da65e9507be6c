#pragma once

// What the user asked for on the command line, parsed and checked before any file is touched.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "parameter_table.h"

namespace tovrane::tools {

enum class PluginKind { Vst, Au, Lv2, Lv2Mono, Vst3 };

// What the command knows of each plug-in format before loading one; a new backend is a row here
// and one in plugin_backends.cpp.
struct PluginKindInfo {
    PluginKind kind;
    const char* option;  // the --plugin value
    const char* title;   // in messages and plot titles
    bool linkedChannels; // one envelope for all channels, else one per channel
    bool hasDoublePath;  // takes --precision 64
    int maxChannels;     // 0: any count
    bool bundle;         // a bundle folder, found by its manifest, rather than one binary
};

inline constexpr PluginKindInfo kPluginKinds[] = {
    {PluginKind::Vst, "vst", "VST", true, true, 2, false},
    {PluginKind::Au, "au", "Audio Unit", false, false, 0, false},
    {PluginKind::Lv2, "lv2", "LV2", true, false, 2, true},
    {PluginKind::Lv2Mono, "lv2-mono", "LV2 mono", false, false, 0, true},
    {PluginKind::Vst3, "vst3", "VST3", true, true, 2, true},
};

const PluginKindInfo& pluginKindInfo(PluginKind kind);
// The --plugin values of the kinds `keep` accepts, each after `prefix`, as a list for messages:
// "vst, au or lv2".
std::string pluginKindList(bool (*keep)(const PluginKindInfo&), const std::string& prefix = "");
enum class Precision { Single, Double };
// Sample format of the written file; Automatic picks a float format where the container has one.
enum class SampleFormat { Automatic, Float, Double, Pcm16, Pcm24, Pcm32 };

// The C library generator starts as if seeded with 1, so that is the default: renders without
// --seed are reproducible too. glibc treats a seed of 0 as 1, so 0 and 1 give the same output.
constexpr unsigned kDefaultSeed = 1;
constexpr std::size_t kDefaultBlockFrames = 1024;
constexpr std::size_t kMaxBlockFrames = 65536;
constexpr unsigned long kMaxJobs = 1024;

constexpr std::array<float, kParamCount> defaultParameterValues() {
    std::array<float, kParamCount> values{};
    for (int i = 0; i < kParamCount; ++i) {
        values[static_cast<std::size_t>(i)] = kParameters[i].defaultValue;
    }
    return values;
}

// Parameter values in the host range, in the parameter table's order; a fresh plug-in's defaults
// unless the command line says otherwise.
struct EffectSettings {
    std::array<float, kParamCount> values = defaultParameterValues();
    float operator[](ParameterIndex i) const { return values[static_cast<std::size_t>(i)]; }
    float& operator[](ParameterIndex i) { return values[static_cast<std::size_t>(i)]; }
};

struct PluginChoice {
    PluginKind kind = PluginKind::Vst;
    std::string file; // empty: the binary built beside this executable
};

struct RenderOptions {
    std::string input;  // "-": standard input; the first of `inputs`
    std::string output; // "-": standard output; ending in '/': the folder of a batch
    std::string plot;   // empty: no plot
    EffectSettings settings;
    PluginChoice plugin;
    Precision precision = Precision::Single;
    SampleFormat sampleFormat = SampleFormat::Automatic;
    std::size_t blockFrames = kDefaultBlockFrames;
    unsigned seed = kDefaultSeed;

    // A batch (-o DIR/): every input named, in order; files rendered at once (0: one per
    // processor); whether a missing DIR is made.
    std::vector<std::string> inputs;
    unsigned jobs = 0;
    bool makeDirectory = false;
};

struct InfoOptions {
    PluginChoice plugin;
};

struct DemoOptions {
    std::string directory = "demo-out";
    PluginChoice plugin;
};

enum class Command { Help, Render, Info, Demo };

struct CommandLine {
    Command command = Command::Help;
    bool helpRequested = false; // print the command's help and stop
    RenderOptions render;
    InfoOptions info;
    DemoOptions demo;
};

// Whether -o OUT names the folder of a batch: it ends in a slash.
inline bool namesBatchFolder(const std::string& output) {
    return !output.empty() && output.back() == '/';
}

// Arguments without the program name. Throws CommandError (usage status) with one line naming
// the offending argument.
CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string helpText(Command command);

} // namespace tovrane::tools
