/*
 * Turns the argument list into a CommandLine record and supplies the help texts. parseCommandLine
 * picks the command from the first argument; that command's parser builds a table of option rules,
 * and walkArguments matches the remaining arguments against it, each rule's callback storing its
 * value straight into the options record. Checks that involve more than one option run after the
 * walk, because options may come in any order. A request for help skips those checks, so a record
 * with helpRequested set may be incomplete. A refused argument ends in usageError, whose exception
 * leaves the caller without a record.
 */
#include "command_line.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>

#include "command_error.h"
#include "factory_presets.h"

namespace tovrane::tools {

namespace {

// Being noreturn, this can stand as the last statement of a function that returns a value, as in
// parsePluginKind and parsePreset. The thrown status makes the command exit with 2.
[[noreturn]] void usageError(const std::string& message) {
    throw CommandError(ExitStatus::Usage, message + " (see --help)");
}

std::string rangeText(const ParameterInfo& p) {
    char text[64];
    // %g keeps six significant digits and drops trailing zeros, so bounds of -60 and 0 read "-60
    // to 0". Two such numbers and the " to " fit well within the 64 bytes.
    std::snprintf(text, sizeof text, "%g to %g", static_cast<double>(p.minimum),
                  static_cast<double>(p.maximum));
    return text;
}

// The factory presets' names as a list for messages: "default, gentle, firm or heavy".
std::string presetNameList() {
    std::string list;
    const std::size_t count = std::size(kFactoryPresets);
    for (std::size_t i = 0; i < count; ++i) {
        // The test for the first name comes before the one for the last, so a single name gets no
        // separator. With four names the separators are none, ", ", ", " and " or ".
        list += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + kFactoryPresets[i].name;
    }
    return list;
}

// Any finite number in the parameter's range; one too small for a double (strtod's underflow,
// e.g. 1e-310) is as good as zero, so only a value that is not finite is refused.
float parseParameter(const ParameterInfo& p, const std::string& text) {
    const std::string option = std::string("--") + p.option;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "3dB" leaves end at the "d" and is
    // refused. Empty text needs its own test, because there end already points at the terminator.
    // The finite test refuses "nan" and "inf", which strtod accepts, and "1e999", which overflows
    // to infinity.
    if (text.empty() || *end != '\0' || !std::isfinite(value)) {
        usageError(option + " needs a number from " + rangeText(p) + ", not '" + text + "'");
    }
    if (value < p.minimum || value > p.maximum) {
        usageError(option + " must be from " + rangeText(p) + ", not " + text);
    }
    return static_cast<float>(value);
}

// Returns a value from low to high, both included, so a caller whose high fits a narrower type can
// cast the result without loss, as --seed does with UINT_MAX.
unsigned long parseUnsigned(const std::string& option, const std::string& text, unsigned long low,
                            unsigned long high) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    // Digits only: strtoul itself would skip leading spaces and accept a sign, and would turn "-1"
    // into a huge positive number instead of failing.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        usageError(option + " needs a whole number from " + range + ", not '" + text + "'");
    }
    // strtoul sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would look like an overflow here.
    errno = 0;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    // An overflowing number comes back as ULONG_MAX. Where long has 32 bits that equals UINT_MAX,
    // which --seed allows, so the range test alone would let it through.
    if (errno == ERANGE || value < low || value > high) {
        usageError(option + " must be from " + range + ", not " + text);
    }
    return value;
}

// Matches the exact, case-sensitive option text of the plug-in table. The refusal lists the names
// from that same table, so a kind added there is accepted and named without a change here.
PluginKind parsePluginKind(const std::string& text) {
    for (const PluginKindInfo& k : kPluginKinds) {
        if (text == k.option) {
            return k.kind;
        }
    }
    usageError("--plugin must be " + pluginKindList([](const PluginKindInfo&) { return true; }) +
               ", not '" + text + "'");
}

SampleFormat parseSampleFormat(const std::string& text) {
    // The message at the end of this function spells these names out by hand, as does the render
    // help, so a new format has to be added in all three places.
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

// Compares the last four characters without regard to case, so "gain.PNG" passes and
// "gain.png.txt" does not.
bool endsWithPng(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string ext = path.substr(path.size() - 4);
    for (char& c : ext) {
        // tolower is defined only for values of unsigned char and EOF; a byte of a UTF-8 name can
        // be negative as a plain char, hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext == ".png";
}

// One option as walkArguments sees it. The names are pointers only, so their text must outlive the
// rule. `take` runs as soon as its option is read, before later arguments are known, so it can
// judge its own value but not how that fits with other options.
struct OptionRule {
    const char* longName;
    const char* shortName; // may be null
    std::function<void(const std::string&)> take;
    bool flag = false; // takes no value; `take` gets an empty one
};

// Walks the arguments: options (with a value as "--name value" or "--name=value") go to their
// rule, anything else is a positional argument.
void walkArguments(const std::vector<std::string>& args, std::size_t first,
                   const std::vector<OptionRule>& rules, bool& help,
                   std::vector<std::string>& positional) {
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            // Help does not stop the walk: the arguments after it are still read, and an unknown
            // option or bad value among them is still a usage error.
            help = true;
            continue;
        }
        if (arg == "--") {
            // Everything after "--" is positional, even "-h" or a name such as "-take.wav". When
            // "--" is the last argument the range is empty and nothing is added.
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1,
                              args.end());
            return;
        }
        // A lone "-" is positional, since it stands for standard input, and so is an empty
        // argument.
        if (arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        // Only long options take an inline value; "-o=x" is looked up whole and refused as
        // unknown. The split is at the first "=", so "--output=a=b.wav" gives the name "--output"
        // and the value "a=b.wav".
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionRule* rule = nullptr;
        // The search runs through the whole table instead of stopping at a match, so if two rules
        // had the same name the later one would be used.
        for (const OptionRule& r : rules) {
            if (name == r.longName || (r.shortName && name == r.shortName)) {
                rule = &r;
            }
        }
        if (!rule) {
            usageError("unknown option " + name);
        }
        if (rule->flag) {
            // A flag given as "--mkdir=yes" is refused rather than having its value dropped.
            // inlineValue is what tells "--mkdir=" from "--mkdir", as the value is empty in both.
            if (inlineValue) {
                usageError(name + " takes no value");
            }
        } else if (!inlineValue) {
            if (i + 1 >= args.size()) {
                usageError(name + " needs a value");
            }
            // The next argument is taken as it stands, even if it starts with "-". That lets "-o
            // -" name standard output and lets a parameter have a negative value. Advancing i
            // keeps the value from being read again as an argument.
            value = args[++i];
        }
        // `take` runs once for each occurrence, so when an option is repeated the last value
        // stays, though the earlier ones must be valid too.
        rule->take(value);
    }
}

const FactoryPreset& parsePreset(const std::string& text) {
    if (const FactoryPreset* preset = findFactoryPreset(text.c_str())) {
        return *preset;
    }
    usageError("--preset must be " + presetNameList() + ", not '" + text + "'");
}

// The callbacks hold a reference to `plugin`, so the caller's record must live until the walk is
// over. The render, info and demo parsers all start from these two rules, which keeps the options
// alike in each command.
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

// Several inputs write into a folder, named with a trailing slash so that the command line alone
// says whether OUT is a file or a folder.
void checkBatchArguments(const RenderOptions& o) {
    // The output's name decides, not the number of inputs: one input with "-o out/" is a batch as
    // well.
    const bool batch = namesBatchFolder(o.output);
    if (o.inputs.size() > 1 && !batch) {
        usageError("render takes one input file unless -o names a folder ending in /, got "
                   "another: " +
                   o.inputs[1]);
    }
    // For a single render only --mkdir is left to refuse; the checks below concern batches alone.
    if (!batch) {
        if (o.makeDirectory) {
            usageError("--mkdir creates the folder of -o DIR/ (ending in /), not " + o.output);
        }
        return;
    }
    for (const std::string& in : o.inputs) {
        // In a batch each output is named after its input, and standard input has no name to use.
        if (in == "-") {
            usageError("standard input (-) has no name to write into " + o.output);
        }
    }
    if (!o.plot.empty()) {
        usageError("--plot draws one render: it takes no folder of outputs");
    }
}

// Works in a fixed order: build the rules, walk the arguments, leave if help was asked for, fill
// in the preset, then check what depends on several options. The later checks read fields that the
// walk may set at any point, so they cannot move into the callbacks.
void parseRender(const std::vector<std::string>& args, CommandLine& line) {
    RenderOptions& o = line.render;
    std::vector<OptionRule> rules = pluginRules(o.plugin);
    const std::vector<OptionRule> own = {
        {"--output", "-o", [&](const std::string& v) { o.output = v; }},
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
             // UINT_MAX as the upper bound means the cast to unsigned keeps the value: 4294967296
             // is refused where unsigned has 32 bits, not wrapped to 0.
             o.seed = static_cast<unsigned>(parseUnsigned("--seed", v, 0, UINT_MAX));
         }},
        {"--sample-format", nullptr,
         [&](const std::string& v) { o.sampleFormat = parseSampleFormat(v); }},
        {"--plot", nullptr,
         [&](const std::string& v) {
             if (v.empty()) {
                 usageError("--plot needs a file name");
             }
             if (!endsWithPng(v)) {
                 usageError("--plot writes PNG images: name a .png file, not '" + v + "'");
             }
             o.plot = v;
         }},
        {"--jobs", "-j",
         [&](const std::string& v) {
             o.jobs = static_cast<unsigned>(parseUnsigned("--jobs", v, 1, kMaxJobs));
         }},
        {"--mkdir", nullptr, [&](const std::string&) { o.makeDirectory = true; }, true},
    };
    rules.insert(rules.end(), own.begin(), own.end());
    // A preset gives the values the parameter options leave, wherever it stands among them.
    const FactoryPreset* preset = nullptr;
    // Marks the parameters named on the command line. Comparing values with the defaults would not
    // do: an option that happens to give the default value must still win over the preset.
    bool given[kParamCount] = {};
    rules.push_back({"--preset", nullptr, [&](const std::string& v) { preset = &parsePreset(v); }});
    // Owns the text that the parameter rules point to. It has its full size from the start because
    // growing it could move the strings and leave earlier c_str() pointers dangling; for the same
    // reason it must not be changed before the walk ends.
    std::vector<std::string> optionNames(kParamCount);
    for (int i = 0; i < kParamCount; ++i) {
        // A copy made for each pass, which the callback captures by value. Capturing i by
        // reference would leave the callbacks referring to a loop variable that is gone by the
        // time they run.
        const ParameterIndex index = static_cast<ParameterIndex>(i);
        optionNames[static_cast<std::size_t>(i)] = std::string("--") + kParameters[i].option;
        rules.push_back({optionNames[static_cast<std::size_t>(i)].c_str(), nullptr,
                         [&o, &given, index](const std::string& v) {
                             o.settings[index] = parseParameter(kParameters[index], v);
                             given[index] = true;
                         }});
    }
    std::vector<std::string> positional;
    // Starts at 1 because args[0] is the command's own name; the info and demo parsers do the
    // same.
    walkArguments(args, 1, rules, line.helpRequested, positional);
    // Leaves before the checks for missing arguments, so that "render --help" works without an
    // input or an output.
    if (line.helpRequested) {
        return;
    }
    // Runs after the walk so that order does not matter: "--dry-wet 0 --preset firm" and "--preset
    // firm --dry-wet 0" both keep 0 and take the other values from the preset. Without a preset
    // the loop does not run and the settings stay as the options left them.
    for (int i = 0; preset != nullptr && i < kParamCount; ++i) {
        if (!given[i]) {
            o.settings.values[static_cast<std::size_t>(i)] = preset->values[i];
        }
    }
    if (positional.empty()) {
        usageError("render needs an input file");
    }
    o.inputs = positional;
    // `input` repeats the first entry of `inputs`, so the two have to be kept in step. The check
    // for an empty list above is what makes positional[0] valid.
    o.input = positional[0];
    // Also catches an output given as an empty value, as in "--output=".
    if (o.output.empty()) {
        usageError("render needs an output file: -o OUT");
    }
    checkBatchArguments(o);
    const PluginKindInfo& kind = pluginKindInfo(o.plugin.kind);
    // Checked here and not in the --precision callback because --plugin may come later on the line
    // and change the answer. The message builds its list from the same hasDoublePath field, so the
    // advice agrees with the test.
    if (o.precision == Precision::Double && !kind.hasDoublePath) {
        usageError(
            "--precision 64 needs " +
            pluginKindList([](const PluginKindInfo& k) { return k.hasDoublePath; }, "--plugin ") +
            ": the " + kind.title + " plug-in processes 32-bit float only");
    }
}

// The rules are a temporary that lasts until walkArguments returns, which is enough because
// nothing keeps them. Info reads no audio file, so a positional argument is refused unless help
// was asked for.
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
    // Names the second directory, the first one that is too many. With none given, the directory
    // keeps the value the record was created with.
    if (positional.size() > 1) {
        usageError("demo takes one directory, got another: " + positional[1]);
    }
    if (!positional.empty()) {
        line.demo.directory = positional[0];
    }
}

} // namespace

// Throws a CommandError for a bad command line. The caller should look at helpRequested before
// using the options, since "render --help" returns Command::Render with its inputs and output
// unchecked.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    // An empty list must be tested first, as the other tests read args[0]. A bare "tovrane" is
    // thus a request for help and not an error.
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

// `keep` is a plain function pointer, so a lambda passed here cannot capture anything. The prefix
// goes before each name: two kept kinds with "--plugin " give a text like "--plugin vst or
// --plugin vst3". If none is kept the result is empty.
std::string pluginKindList(bool (*keep)(const PluginKindInfo&), const std::string& prefix) {
    // The kept names are collected first because " or " belongs before the last of them, and which
    // one that is cannot be told while filtering.
    std::vector<std::string> names;
    for (const PluginKindInfo& k : kPluginKinds) {
        if (keep(k)) {
            names.push_back(prefix + k.option);
        }
    }
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    }
    return list;
}

// Returns a reference into the table, not a copy. A kind without an entry gets the first entry, so
// callers need no failure case.
const PluginKindInfo& pluginKindInfo(PluginKind kind) {
    for (const PluginKindInfo& k : kPluginKinds) {
        if (k.kind == kind) {
            return k;
        }
    }
    return kPluginKinds[0];
}

namespace {

std::string parameterHelpLines() {
    std::string lines;
    for (const ParameterInfo& p : kParameters) {
        char line[128];
        // The option and its "X" are padded to 21 characters, so the description starts at column
        // 26, in line with the handwritten options of the render help. snprintf cuts the text at
        // 127 characters; a longer line would lose its end and the newline, so option and
        // parameter names must stay short.
        std::snprintf(line, sizeof line, "  --%-21s %s, %s (default %g)\n",
                      (std::string(p.option) + " X").c_str(), p.name, rangeText(p).c_str(),
                      static_cast<double>(p.defaultValue));
        lines += line;
    }
    return lines;
}

// The raw text is split in two places to insert the parameter lines and the preset names from
// their tables. The rest is fixed text: limits and defaults such as the range of --block have to
// be changed here by hand when the parser's change.
std::string renderHelp() {
    return R"(usage: tovrane render IN -o OUT [options]
       tovrane render IN... -o DIR/ [--jobs N] [--mkdir] [options]

Renders an audio file (WAV, AIFF or FLAC) through the compressor plug-in, loaded as a host loads it.
IN may be - for standard input (a stream, WAV or AIFF; its length is what arrives); a header
whose length is a placeholder (0, or near the 32-bit largest) is read past, to the end of the
stream or file. -- ends the options, so that a file whose name starts with - can follow. With
-o DIR/ (ending in /) it renders every IN, and the .wav, .aif, .aiff and .flac files of every IN
that is a folder, into DIR under the input's name (see "Batches" below).

  -o, --output OUT        file to write; its extension (.wav, .aif/.aiff, .flac) names the format,
                          none keeps the input's; - is standard output, as FLAC (the report
                          then goes to standard error). Written to a temporary file
                          OUT.tovrane-partial-XXXXXX beside OUT (the name shortened where the
                          file system needs it) and renamed at the end; a failed or
                          interrupted render leaves nothing. A symlink's target is written. A
                          device or FIFO (-o /dev/null) is written directly; a pipe takes FLAC
                          only, as a stream. A failed write, sync or close, also at the very
                          end, is a failure (exit 4) that keeps the old file. OUT is refused
                          when it is the input or the plot, a directory, a block device,
                          read-only, or a file with other hard links.
)" + parameterHelpLines() +
           R"(  --preset NAME           the values of a factory preset (tovrane info lists them) where no
                          option above gives its own: )" +
           presetNameList() + R"(
  --plugin vst|au|lv2|lv2-mono|vst3
                          vst (default): stereo, one envelope for both channels; a mono file is
                          fed to both inputs and the left output is written. au: any channel
                          count, one independent kernel per channel. lv2: the LV2 bundle's
                          stereo plug-in, as vst; lv2-mono: its mono plug-in, one instance per
                          channel. vst3: the VST3 bundle's effect, as vst.
  --plugin-file PATH      the plug-in binary (for lv2 and vst3: the bundle folder) to load,
                          exactly that file (a name without a slash is in the working directory;
                          default: the one built beside tovrane)
  --precision 32|64       64 uses the plug-in's 64-bit process path (vst and vst3; default 32)
  --sample-format F       float, double, pcm16, pcm24 or pcm32 (default: float, or double with
                          --precision 64; FLAC holds no float, so it keeps the input's PCM width)
  --block N               frames per process call, 1 to 65536 (default 1024)
  --seed N                seeds the C library generator before the plug-in is created, so the
                          plug-in's noise is the same on every run (default 1; the C library
                          treats 0 as 1, so both give the same output)
  --plot FILE.png         draws input and output waveforms and the wet path's gain over time
                          (one render only)
  -j, --jobs N            a batch renders N files at once (default: one per processor this
                          process may run on)
  --mkdir                 a batch makes DIR, and its missing parents, when it does not exist

WAV outputs that would pass 4 GiB are written as RF64; AIFF outputs cannot, and are refused
before the render. PCM is read and written with one scale, 2^(bits-1), rounding to nearest
(halves away from zero) on the way out, so a dry render (--dry-wet 0) gives the input back one
sample later: 16-bit PCM on either path, 24 and 32-bit with --precision 64 (the 32-bit path's
dither moves a float by up to one unit in its last place, half a 24-bit step above -6 dBFS).
Beyond full scale saturates; NaN is written as 0 and +inf and -inf as full scale.

The summary line gives duration, peak and RMS levels of input and output in dBFS (over all
channels; nan or +inf where the samples hold them), the range of the wet path's gain (the gain
stage's factor with make-up, in dB), the time from opening the input to the audio written
(loading the plug-in included, the plot not) and the realtime factor. Warnings go to standard
error: non-finite samples in or out, and an input shorter than its header promised (what could
be read is rendered and the exit status stays 0).

Batches: each file is rendered as a single render renders it, in a process of its own, with the
same seed, so a batch gives the same bytes with any --jobs. Folders give their files in name
order (hidden files left out; other files and subfolders are skipped, each named on standard
error). Nothing is written when two inputs would write one output (a/x.wav and b/x.wav), an
output would be an input, or DIR is missing (unless --mkdir) or not a writable folder. One
summary line per file as it ends (a failure on standard error, and the others go on), a
progress line on a terminal (files, frames against the total, time left) and a closing line:
rendered, failed, skipped. A terminating signal (Ctrl-C) stops the renders running, keeps every
finished output, leaves no partial one, names the files not done and ends tovrane by that signal.

Exit status: 0 done, 2 bad command line (also: two of IN, OUT and the plot are one file; a batch:
two inputs with one output, or an output that is an input), 3 input unusable, 4 output cannot be
written (also standard output; a batch: DIR missing or not a writable folder), 5 plug-in missing
or failing, 6 a batch in which one or more files failed (the others are written).
)";
}

} // namespace

// Gives the text for one command. Command::Help leaves the switch and gets the general list of
// commands at the end.
std::string helpText(Command command) {
    switch (command) {
    case Command::Render:
        return renderHelp();
    case Command::Info:
        return R"(usage: tovrane info [--plugin vst|au|lv2|lv2-mono|vst3] [--plugin-file PATH]

Prints what a host sees of the plug-in, read through its binary interface: names, vendor,
version, unique ID or component codes, inputs and outputs, latency, flags, and every parameter
with its name, range, value and display text; then the factory presets (render --preset NAME,
and the LV2 bundle's presets). A plug-in whose binary does not load, or an LV2 bundle whose
description is damaged, fails with the cause (exit status 5).
)";
    case Command::Demo:
        return R"(usage: tovrane demo [DIR] [--plugin vst|au|lv2|lv2-mono|vst3] [--plugin-file PATH]

Generates a drum loop with quiet and loud passages (8 seconds at 48 kHz), renders it through the
plug-in at a few settings and writes the input, the outputs and a plot of each render into DIR
(default demo-out/). It replaces only files it wrote itself (listed in DIR/.tovrane-demo-files):
any other file of a demo name there stops it before it writes anything. Each file is listed as
it is put in place, so a demo that fails half way leaves a folder the next one takes.
)";
    case Command::Help:
        break;
    }
    return R"(usage: tovrane COMMAND [options]

  render IN -o OUT       render an audio file through the compressor plug-in
  render IN... -o DIR/   render many files, or folders of them, into DIR
  info                   show what a host sees of the plug-in
  demo [DIR]             render a built-in drum loop at a few settings, with plots

tovrane COMMAND --help describes each command.
)";
}

} // namespace tovrane::tools
