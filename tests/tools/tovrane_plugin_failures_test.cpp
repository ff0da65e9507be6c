// The built tovrane on LV2 bundles that cannot load: each failure names its cause, for a render
// and for info, which loads the binary too (exit status 5, one line).

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "command_fixture.h"

namespace tovrane::tools {
namespace {

using namespace testing;

// Breaks a copied plug-in bundle in one way per table row and holds the command to one exact shape
// of failure. Each row pairs a function that damages the copy with the pieces of message expected
// on standard error, so a new kind of failure needs only a new row. The damage is done once per
// row; then both plug-in names are tried on it, each with render and with info. dropLines serves
// the row that edits the Turtle by line.
const std::string kBundle = TOVRANE_LV2_BUNDLE_DIR;

// Every line of the Turtle that holds `text`, taken out.
void dropLines(const std::string& path, const std::string& text) {
    std::string turtle = readWhole(path);
    ASSERT_NE(turtle.find(text), std::string::npos) << text;
    for (auto at = turtle.find(text); at != std::string::npos; at = turtle.find(text)) {
        // On the first line rfind gives npos, and npos + 1 wraps to 0, the start of the text. With
        // the text x in "a\nbx\nc\n", at is 3, start is 2 and the newline is at 4, so three
        // characters go and "a\nc\n" is left.
        const auto start = turtle.rfind('\n', at) + 1;
        turtle.erase(start, turtle.find('\n', at) + 1 - start);
    }
    writeText(path, turtle);
}

TEST(TovraneLv2Failure, EachLoadFailureNamesItsCause) {
    const struct {
        const char* what;
        std::function<void(const std::string& bundle)> damage;
        std::vector<const char*> message;
    } cases[] = {
        {"no binary",
         [](const std::string& b) { unlink((b + "/tovrane.so").c_str()); },
         {"cannot load ", "/tovrane.so: No such file or directory"}},
        {"a 32-bit binary",
         [](const std::string& b) {
             std::string elf = readWhole(b + "/tovrane.so");
             // Only the class byte changes: the magic number before it stays valid, so the loader
             // gets as far as comparing the class.
             elf[4] = 1; // ELFCLASS32
             writeText(b + "/tovrane.so", elf);
         },
         {"cannot load ", "wrong ELF class: ELFCLASS32"}},
        {"a text file",
         [](const std::string& b) {
             // Longer than the 64 bytes of a 64-bit ELF header, so that the loader complains of
             // the contents and not of a file that is too short.
             writeText(b + "/tovrane.so", std::string(200, 't') + " is not a library\n");
         },
         {"cannot load ", "invalid ELF header"}},
        {"a library without lv2_descriptor",
         [](const std::string& b) { writeText(b + "/tovrane.so", readWhole(kVstBinary)); },
         {"/tovrane.so is not an LV2 library: it exports no lv2_descriptor"}},
        {"a truncated Turtle",
         [](const std::string& b) {
             const std::string turtle = readWhole(b + "/tovrane.ttl");
             writeText(b + "/tovrane.ttl", turtle.substr(0, turtle.size() / 2));
         },
         {"the description in ", " is damaged: lilv says: ", "tovrane.ttl:"}},
        {"a port without its index",
         [](const std::string& b) { dropLines(b + "/tovrane.ttl", "lv2:index 2 ;"); },
         {"is damaged: lilv says: ", "port index is not an integer"}},
    };
    ScratchDirectory dir;
    writeBurst(dir.file("in.wav"));
    for (const auto& c : cases) {
        const std::string bundle = dir.file("damaged.lv2");
        // The cases share one directory name, so the damage of the case before has to go first.
        std::filesystem::remove_all(bundle);
        std::filesystem::copy(kBundle, bundle, std::filesystem::copy_options::recursive);
        c.damage(bundle);
        for (const char* plugin : {"lv2", "lv2-mono"}) {
            for (const bool info : {false, true}) {
                const std::vector<std::string> args =
                    info ? std::vector<std::string>{"info", "--plugin", plugin, "--plugin-file",
                                                    "damaged.lv2"}
                         : std::vector<std::string>{"render",        "in.wav",     "-o",
                                                    "out.wav",       "--plugin",   plugin,
                                                    "--plugin-file", "damaged.lv2"};
                const std::string what = std::string(c.what) + ", " + args[0] + " " + plugin;
                const auto run = runProcess(kTovrane, args, dir.path());
                EXPECT_EQ(run.exitStatus, 5) << what << ": " << run.err;
                EXPECT_TRUE(run.out.empty()) << what << ": " << run.out;
                EXPECT_EQ(run.err.rfind("tovrane: ", 0), 0u) << what << ": " << run.err;
                // The first newline is also the last character: exactly one line. Empty output
                // would pass here, with npos on both sides, but fails the prefix check above.
                EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": " << run.err;
                for (const char* part : c.message) {
                    EXPECT_NE(run.err.find(part), std::string::npos) << what << ": " << run.err;
                }
                EXPECT_EQ(run.err.find("refused to instantiate"), std::string::npos) << what;
                EXPECT_FALSE(fileExists(dir.file("out.wav"))) << what;
            }
        }
    }
}

} // namespace
} // namespace tovrane::tools
