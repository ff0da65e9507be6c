#pragma once

// What the user asked for on the command line, parsed and checked before any file is touched.

#include <cstddef>
#include <string>
#include <vector>

namespace tovrane::tools {

enum class PluginKind { Vst, Au, Lv2, Lv2Mono };
enum class Precision { Single, Double };
// Sample format of the written file; Automatic picks a float format where the container has one.
enum class SampleFormat { Automatic, Float, Double, Pcm16, Pcm24, Pcm32 };

// The C library generator starts as if seeded with 1, so that is the default: renders without
// --seed are reproducible too.
constexpr unsigned kDefaultSeed = 1;
constexpr std::size_t kDefaultBlockFrames = 1024;
constexpr std::size_t kMaxBlockFrames = 65536;

// Parameter values in the host range 0 to 1; the plug-ins start at 0.5 each.
struct EffectSettings {
    float comp = 0.5f;
    float speed = 0.5f;
    float dryWet = 0.5f;
};

struct PluginChoice {
    PluginKind kind = PluginKind::Vst;
    std::string file; // empty: the binary built beside this executable
};

struct RenderOptions {
    std::string input;
    std::string output;
    std::string plot; // empty: no plot
    EffectSettings settings;
    PluginChoice plugin;
    Precision precision = Precision::Single;
    SampleFormat sampleFormat = SampleFormat::Automatic;
    std::size_t blockFrames = kDefaultBlockFrames;
    unsigned seed = kDefaultSeed;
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

// Arguments without the program name. Throws CommandError (usage status) with one line naming
// the offending argument.
CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string helpText(Command command);

const char* pluginKindName(PluginKind kind);
// The plug-in format as messages name it: "VST", "Audio Unit", "LV2", "LV2 mono".
const char* pluginKindTitle(PluginKind kind);

} // namespace tovrane::tools
