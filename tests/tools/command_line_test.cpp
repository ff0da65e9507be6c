/*
 * Checks how a command line, given as a list of words, becomes the options of one command, or a
 * CommandError when it can't. The accepting tests read the parsed fields back, covering explicit
 * values, defaults, batches, presets and help. The refusing test runs a table of bad lines and
 * looks at the exit status and the message. No command is run here, so the files named in the
 * lines need not exist.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include "command_error.h"

namespace tovrane::tools {
namespace {

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> words;
    std::size_t from = 0;
    while (from < line.size()) {
        // At the last word find gives npos, and npos - from is still a huge count, which substr
        // cuts to the end of the string. Two spaces in a row would give an empty word, and there
        // is no quoting, so a test value can't contain a space.
        const auto space = line.find(' ', from);
        words.push_back(line.substr(from, space - from));
        from = space == std::string::npos ? line.size() : space + 1;
    }
    return words;
}

TEST(CommandLine, RenderTakesEveryOption) {
    // Both spellings of a value appear, "--comp 0.25" and "--speed=1". The three parameter values
    // have exact float forms, so plain equality holds, and the seed is the largest 32-bit value.
    const CommandLine c = parseCommandLine(
        split("render in.wav -o out.flac --comp 0.25 --speed=1 --dry-wet 0 --plugin vst "
              "--precision 64 --block 37 --seed 4294967295 --plot p.png --sample-format pcm24 "
              "--plugin-file x.so"));
    ASSERT_EQ(c.command, Command::Render);
    const RenderOptions& r = c.render;
    EXPECT_EQ(r.input, "in.wav");
    EXPECT_EQ(r.output, "out.flac");
    EXPECT_EQ(r.settings[kParamComp], 0.25f);
    EXPECT_EQ(r.settings[kParamSpeed], 1.0f);
    EXPECT_EQ(r.settings[kParamDryWet], 0.0f);
    EXPECT_EQ(r.precision, Precision::Double);
    EXPECT_EQ(r.blockFrames, 37u);
    EXPECT_EQ(r.seed, 4294967295u);
    EXPECT_EQ(r.plot, "p.png");
    EXPECT_EQ(r.sampleFormat, SampleFormat::Pcm24);
    EXPECT_EQ(r.plugin.file, "x.so");
}

TEST(CommandLine, RenderDefaultsMatchAFreshPlugin) {
    const RenderOptions r = parseCommandLine(split("render a.aiff -o b.wav")).render;
    // Comparing with the parameter table rather than with literals keeps this test valid when a
    // default changes.
    for (int i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(r.settings[static_cast<ParameterIndex>(i)], kParameters[i].defaultValue);
    }
    EXPECT_EQ(r.plugin.kind, PluginKind::Vst);
    EXPECT_TRUE(r.plugin.file.empty());
    EXPECT_EQ(r.precision, Precision::Single);
    EXPECT_EQ(r.seed, kDefaultSeed);
    EXPECT_EQ(r.blockFrames, kDefaultBlockFrames);
}

TEST(CommandLine, RenderTakesABatch) {
    const RenderOptions r =
        parseCommandLine(split("render a.wav takes -o out/ --mkdir -j 3 -- -b.flac")).render;
    // The word after "--" is taken as a file although it starts with a dash. The order of the line
    // is kept, and input repeats the first entry of inputs.
    EXPECT_EQ(r.inputs, (std::vector<std::string>{"a.wav", "takes", "-b.flac"}));
    EXPECT_EQ(r.input, "a.wav");
    EXPECT_EQ(r.output, "out/");
    EXPECT_EQ(r.jobs, 3u);
    EXPECT_TRUE(r.makeDirectory);
    // 0 can't come from the option itself, since --jobs 0 is refused, so it can stand for "not
    // given".
    EXPECT_EQ(parseCommandLine(split("render a.wav -o out/")).render.jobs, 0u) << "the default";
}

TEST(CommandLine, OtherCommands) {
    EXPECT_EQ(parseCommandLine(split("info --plugin au")).info.plugin.kind, PluginKind::Au);
    EXPECT_EQ(parseCommandLine(split("info --plugin lv2-mono")).info.plugin.kind,
              PluginKind::Lv2Mono);
    EXPECT_EQ(parseCommandLine(split("demo")).demo.directory, "demo-out");
    EXPECT_EQ(parseCommandLine(split("demo there --plugin au")).demo.directory, "there");
    // Help wins over missing arguments: "render --help" names neither input nor output and still
    // parses without an error.
    for (const char* line : {"--help", "render --help", "info -h", "demo --help", "render -h x"}) {
        EXPECT_TRUE(parseCommandLine(split(line)).helpRequested) << line;
    }
    EXPECT_TRUE(parseCommandLine({}).helpRequested);
}

TEST(CommandLine, ParameterValuesAcrossTheirRange) {
    // The edges of float conversion: 1e-310 is too small for a float and becomes 0, while 1e-40
    // survives as a subnormal. Since -0.0f equals 0.0f, the "-0" row shows that the value is
    // accepted but not which sign it keeps.
    const struct {
        const char* text;
        float value;
    } cases[] = {
        {"0", 0.0f},  {"1", 1.0f},       {"1e-310", 0.0f},
        {"-0", 0.0f}, {"1e-40", 1e-40f}, {"0x1p-2", 0.25f},
    };
    for (const auto& c : cases) {
        // Each text goes through every parameter's own option, so a parameter added to the table
        // is covered without a new row.
        for (int i = 0; i < kParamCount; ++i) {
            const std::string line =
                std::string("render a.wav -o b.wav --") + kParameters[i].option + " " + c.text;
            const RenderOptions r = parseCommandLine(split(line)).render;
            EXPECT_EQ(r.settings[static_cast<ParameterIndex>(i)], c.value) << line;
        }
    }
    // A lone dash is accepted as input and as the value of -o, not read as an option, and the .PNG
    // ending passes in capitals.
    EXPECT_EQ(parseCommandLine(split("render - -o - --plot P.PNG")).render.input, "-");
    EXPECT_EQ(parseCommandLine(split("render -o b.wav -- -in.wav")).render.input, "-in.wav");
}

// A preset gives every value no parameter option gives, before or after it on the line.
TEST(CommandLine, PresetGivesTheValuesTheOptionsLeave) {
    // In "--comp 0.3 --preset firm" the preset comes later, yet comp stays 0.3, while speed 0.9
    // and dryWet 1 come from firm. Of two presets the last one counts.
    const struct {
        const char* options;
        float comp, speed, dryWet;
    } cases[] = {
        {"--preset heavy", 0.9f, 0.2f, 1.0f},
        {"--preset=gentle", 0.1f, 0.7f, 1.0f},
        {"--comp 0.3 --preset firm", 0.3f, 0.9f, 1.0f},
        {"--preset firm --dry-wet 0.25", 0.15f, 0.9f, 0.25f},
        {"--preset heavy --preset default", 0.5f, 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        const RenderOptions r =
            parseCommandLine(split(std::string("render a.wav -o b.wav ") + c.options)).render;
        EXPECT_EQ(r.settings[kParamComp], c.comp) << c.options;
        EXPECT_EQ(r.settings[kParamSpeed], c.speed) << c.options;
        EXPECT_EQ(r.settings[kParamDryWet], c.dryWet) << c.options;
    }
}

TEST(CommandLine, RefusesBadArgumentsWithOneClearLine) {
    // Each message is a part that must occur in the error, not its full text. The number rows
    // separate two kinds of refusal: 4294967296, one past the largest seed, and a number too long
    // for 64 bits both get the range message, while "-4" for --block and 1e999 for --comp are
    // refused as not being usable numbers.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"mix a.wav", "unknown command 'mix'"},
        {"render a.wav", "render needs an output file"},
        {"render -o b.wav", "render needs an input file"},
        {"render a.wav c.wav -o b.wav", "render takes one input file"},
        {"render a.wav -o", "-o needs a value"},
        {"render a.wav -o b.wav --loud", "unknown option --loud"},
        {"render a.wav -o b.wav --comp 1.5", "--comp must be from 0 to 1, not 1.5"},
        {"render a.wav -o b.wav --speed -0.1", "--speed must be from 0 to 1"},
        {"render a.wav -o b.wav --dry-wet half", "--dry-wet needs a number from 0 to 1"},
        {"render a.wav -o b.wav --comp nan", "--comp needs a number"},
        {"render a.wav -o b.wav --comp 0.5x", "--comp needs a number"},
        {"render a.wav -o b.wav --plugin ladspa",
         "--plugin must be vst, au, lv2, lv2-mono or vst3"},
        {"render a.wav -o b.wav --precision 16", "--precision must be 32 or 64"},
        {"render a.wav -o b.wav --precision 64 --plugin au", "--precision 64 needs --plugin vst"},
        {"render a.wav -o b.wav --block 0", "--block must be from 1 to 65536"},
        {"render a.wav -o b.wav --block 65537", "--block must be from 1 to 65536"},
        {"render a.wav -o b.wav --block -4", "--block needs a whole number"},
        {"render a.wav -o b.wav --seed 4294967296", "--seed must be from 0 to 4294967295"},
        {"render a.wav -o b.wav --seed 99999999999999999999999", "--seed must be from 0"},
        {"render a.wav -o b.wav --sample-format mp3", "--sample-format must be float"},
        {"render a.wav -o b.wav --plot p.svg", "--plot writes PNG images"},
        {"render a.wav -o b.wav --plot p", "--plot writes PNG images"},
        {"render a.wav -o b.wav --comp 1e999", "--comp needs a number"},
        {"render a.wav -o b.wav --preset loud",
         "--preset must be default, gentle, firm or heavy, not 'loud'"},
        {"render a.wav c.wav -o out", "unless -o names a folder ending in /"},
        {"render a.wav -o b.wav --mkdir", "--mkdir creates the folder of -o DIR/"},
        {"render a.wav -o out/ --mkdir=yes", "--mkdir takes no value"},
        {"render a.wav - -o out/", "standard input (-) has no name"},
        {"render a.wav b.wav -o out/ --plot p.png", "--plot draws one render"},
        {"render a.wav -o out/ --jobs 0", "--jobs must be from 1 to 1024"},
        {"render a.wav -o out/ -j many", "--jobs needs a whole number"},
        {"info extra", "info takes no file argument"},
        {"demo a b", "demo takes one directory"},
    };
    for (const auto& c : cases) {
        try {
            parseCommandLine(split(c.line));
            // Reached only when the parser returns. An exception of another type isn't caught
            // below and fails the test through the framework.
            ADD_FAILURE() << c.line << " was accepted";
        } catch (const CommandError& e) {
            EXPECT_EQ(e.status(), ExitStatus::Usage) << c.line;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.line << " gave: " << e.what();
            // The message has to stay on one line, without even a newline at its end.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << c.line;
        }
    }
}

} // namespace
} // namespace tovrane::tools
