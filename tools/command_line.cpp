#include "command_line.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "command_error.h"

namespace tovrane::tools {

namespace {

[[noreturn]] void usageError(const std::string& message) {
    throw CommandError(ExitStatus::Usage, message + " (see --help)");
}

float parseParameter(const std::string& option, const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        usageError(option + " needs a number from 0 to 1, not '" + text + "'");
    }
    if (value < 0.0 || value > 1.0) {
        usageError(option + " must be from 0 to 1, not " + text);
    }
    return static_cast<float>(value);
}

unsigned long parseUnsigned(const std::string& option, const std::string& text, unsigned long low,
                            unsigned long high) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        usageError(option + " needs a whole number from " + range + ", not '" + text + "'");
    }
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < low || value > high) {
        usageError(option + " must be from " + range + ", not " + text);
    }
    return value;
}

struct PluginKindNames {
    PluginKind kind;
    const char* name;
    const char* title;
};
const PluginKindNames kPluginKinds[] = {
    {PluginKind::Vst, "vst", "VST"},
    {PluginKind::Au, "au", "Audio Unit"},
    {PluginKind::Lv2, "lv2", "LV2"},
    {PluginKind::Lv2Mono, "lv2-mono", "LV2 mono"},
};

PluginKind parsePluginKind(const std::string& text) {
    for (const PluginKindNames& k : kPluginKinds) {
        if (text == k.name) {
            return k.kind;
        }
    }
    usageError("--plugin must be vst, au, lv2 or lv2-mono, not '" + text + "'");
}

SampleFormat parseSampleFormat(const std::string& text) {
    static const std::pair<const char*, SampleFormat> names[] = {
        {"float", SampleFormat::Float}, {"double", SampleFormat::Double},
        {"pcm16", SampleFormat::Pcm16}, {"pcm24", SampleFormat::Pcm24},
        {"pcm32", SampleFormat::Pcm32},
    };
    for (const auto& [name, format] : names) {
        if (text == name) {
            return format;
        }
    }
    usageError("--sample-format must be float, double, pcm16, pcm24 or pcm32, not '" + text + "'");
}

struct OptionRule {
    const char* longName;
    const char* shortName; // may be null
    std::function<void(const std::string&)> take;
};

// Walks the arguments: options (with a value as "--name value" or "--name=value") go to their
// rule, anything else is a positional argument.
void walkArguments(const std::vector<std::string>& args, std::size_t first,
                   const std::vector<OptionRule>& rules, bool& help,
                   std::vector<std::string>& positional) {
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            help = true;
            continue;
        }
        if (arg == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1,
                              args.end());
            return;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionRule* rule = nullptr;
        for (const OptionRule& r : rules) {
            if (name == r.longName || (r.shortName && name == r.shortName)) {
                rule = &r;
            }
        }
        if (!rule) {
            usageError("unknown option " + name);
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                usageError(name + " needs a value");
            }
            value = args[++i];
        }
        rule->take(value);
    }
}

std::vector<OptionRule> pluginRules(PluginChoice& plugin) {
    return {
        {"--plugin", nullptr, [&](const std::string& v) { plugin.kind = parsePluginKind(v); }},
        {"--plugin-file", nullptr,
         [&](const std::string& v) {
             if (v.empty()) {
                 usageError("--plugin-file needs a path");
             }
             plugin.file = v;
         }},
    };
}

void parseRender(const std::vector<std::string>& args, CommandLine& line) {
    RenderOptions& o = line.render;
    std::vector<OptionRule> rules = pluginRules(o.plugin);
    const std::vector<OptionRule> own = {
        {"--output", "-o", [&](const std::string& v) { o.output = v; }},
        {"--comp", nullptr,
         [&](const std::string& v) { o.settings.comp = parseParameter("--comp", v); }},
        {"--speed", nullptr,
         [&](const std::string& v) { o.settings.speed = parseParameter("--speed", v); }},
        {"--dry-wet", nullptr,
         [&](const std::string& v) { o.settings.dryWet = parseParameter("--dry-wet", v); }},
        {"--precision", nullptr,
         [&](const std::string& v) {
             if (v == "32") {
                 o.precision = Precision::Single;
             } else if (v == "64") {
                 o.precision = Precision::Double;
             } else {
                 usageError("--precision must be 32 or 64, not '" + v + "'");
             }
         }},
        {"--block", nullptr,
         [&](const std::string& v) {
             o.blockFrames = parseUnsigned("--block", v, 1, kMaxBlockFrames);
         }},
        {"--seed", nullptr,
         [&](const std::string& v) {
             o.seed = static_cast<unsigned>(parseUnsigned("--seed", v, 0, UINT_MAX));
         }},
        {"--sample-format", nullptr,
         [&](const std::string& v) { o.sampleFormat = parseSampleFormat(v); }},
        {"--plot", nullptr,
         [&](const std::string& v) {
             if (v.empty()) {
                 usageError("--plot needs a file name");
             }
             o.plot = v;
         }},
    };
    rules.insert(rules.end(), own.begin(), own.end());
    std::vector<std::string> positional;
    walkArguments(args, 1, rules, line.helpRequested, positional);
    if (line.helpRequested) {
        return;
    }
    if (positional.empty()) {
        usageError("render needs an input file");
    }
    if (positional.size() > 1) {
        usageError("render takes one input file, got another: " + positional[1]);
    }
    o.input = positional[0];
    if (o.output.empty()) {
        usageError("render needs an output file: -o OUT");
    }
    if (o.precision == Precision::Double && o.plugin.kind != PluginKind::Vst) {
        usageError(std::string("--precision 64 needs --plugin vst: the ") +
                   pluginKindTitle(o.plugin.kind) + " plug-in processes 32-bit float only");
    }
}

void parseInfo(const std::vector<std::string>& args, CommandLine& line) {
    std::vector<std::string> positional;
    walkArguments(args, 1, pluginRules(line.info.plugin), line.helpRequested, positional);
    if (!line.helpRequested && !positional.empty()) {
        usageError("info takes no file argument: " + positional[0]);
    }
}

void parseDemo(const std::vector<std::string>& args, CommandLine& line) {
    std::vector<std::string> positional;
    walkArguments(args, 1, pluginRules(line.demo.plugin), line.helpRequested, positional);
    if (line.helpRequested) {
        return;
    }
    if (positional.size() > 1) {
        usageError("demo takes one directory, got another: " + positional[1]);
    }
    if (!positional.empty()) {
        line.demo.directory = positional[0];
    }
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        line.command = Command::Help;
        line.helpRequested = true;
        return line;
    }
    const std::string& name = args[0];
    if (name == "render") {
        line.command = Command::Render;
        parseRender(args, line);
    } else if (name == "info") {
        line.command = Command::Info;
        parseInfo(args, line);
    } else if (name == "demo") {
        line.command = Command::Demo;
        parseDemo(args, line);
    } else {
        usageError("unknown command '" + name + "': use render, info or demo");
    }
    return line;
}

const char* pluginKindName(PluginKind kind) {
    return kPluginKinds[static_cast<int>(kind)].name;
}

const char* pluginKindTitle(PluginKind kind) {
    return kPluginKinds[static_cast<int>(kind)].title;
}

std::string helpText(Command command) {
    switch (command) {
    case Command::Render:
        return R"(usage: tovrane render IN -o OUT [options]

Renders an audio file (WAV, AIFF or FLAC) through the compressor plug-in, loaded as a host loads it.

  -o, --output OUT        file to write; its extension (.wav, .aif/.aiff, .flac) names the format,
                          none keeps the input's. Written to a temporary file beside OUT and
                          renamed at the end, never over the input.
  --comp X                Comp, 0 to 1 (default 0.5)
  --speed X               Speed, 0 to 1 (default 0.5)
  --dry-wet X             Dry/Wet, 0 to 1 (default 0.5)
  --plugin vst|au|lv2|lv2-mono
                          vst (default): stereo, one envelope for both channels; a mono file is
                          fed to both inputs and the left output is written. au: any channel
                          count, one independent kernel per channel. lv2: the LV2 bundle's
                          stereo plug-in, as vst; lv2-mono: its mono plug-in, one instance per
                          channel.
  --plugin-file PATH      the plug-in binary (for lv2: the bundle folder) to load (default: the
                          one built beside tovrane)
  --precision 32|64       64 uses the plug-in's 64-bit process path (vst only; default 32)
  --sample-format F       float, double, pcm16, pcm24 or pcm32 (default: float, or double with
                          --precision 64; FLAC holds no float, so it keeps the input's PCM width)
  --block N               frames per process call, 1 to 65536 (default 1024)
  --seed N                seeds the C library generator before the plug-in is created, so the
                          plug-in's noise is the same on every run (default 1)
  --plot FILE.png         draws input and output waveforms and the gain reduction over time

The summary line gives duration, peak and RMS levels of input and output in dBFS (over all
channels), the largest gain reduction, the time taken and the realtime factor. Gain reduction is
measured over 20 ms windows: input RMS over output RMS in dB, for windows whose input is above
-60 dBFS RMS; with make-up gain it can be negative (the output is louder).

Exit status: 0 done, 2 bad command line, 3 input unusable, 4 output cannot be written,
5 plug-in missing or failing.
)";
    case Command::Info:
        return R"(usage: tovrane info [--plugin vst|au|lv2|lv2-mono] [--plugin-file PATH]

Prints what a host sees of the plug-in, read through its binary interface: names, vendor,
version, unique ID or component codes, inputs and outputs, latency, flags, and every parameter
with its name, range, value and display text.
)";
    case Command::Demo:
        return R"(usage: tovrane demo [DIR] [--plugin vst|au|lv2|lv2-mono] [--plugin-file PATH]

Generates a drum loop with quiet and loud passages (8 seconds at 48 kHz), renders it through the
plug-in at a few settings and writes the input, the outputs and a plot of each render into DIR
(default demo-out/).
)";
    case Command::Help:
        break;
    }
    return R"(usage: tovrane COMMAND [options]

  render IN -o OUT   render an audio file through the compressor plug-in
  info               show what a host sees of the plug-in
  demo [DIR]         render a built-in drum loop at a few settings, with plots

tovrane COMMAND --help describes each command.
)";
}

} // namespace tovrane::tools
