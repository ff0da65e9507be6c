// Identity, capabilities, the answers to every other opcode, and the parameters with their text.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vst_test_plugin.h"

using namespace tovrane;
using namespace tovrane::vsttest;

namespace {

// Loads the plug-in binary through hosting::VstPlugin and compares its answers to host queries
// with fixed values: identity, capabilities, opcodes without special handling, programs and
// parameter texts. Each test opens its own instance, so a parameter set in one cannot affect
// another, while the cases inside a test share an instance and run in order. Where the size of a
// written text matters, the opcode is sent by raw dispatch with a GuardedBuffer as the host's
// memory, and the buffer then shows what was written and whether it stayed in bounds. No audio is
// processed here.
constexpr unsigned char kGuard = 0xA5;

// A host buffer of `size` bytes with guard bytes on both sides, prefilled with a marker text.
struct GuardedBuffer {
    // The vector holds pad, buffer, pad. For a size of 9 that is 41 bytes: guards at 0 to 15, the
    // host's bytes at 16 to 24, guards at 25 to 40.
    static constexpr std::size_t kPad = 16;
    std::vector<unsigned char> bytes;
    std::size_t size;
    explicit GuardedBuffer(std::size_t n) : bytes(n + 2 * kPad, kGuard), size(n) {
        // Copies the three letters and their NUL, so size must be at least 4. An untouched buffer
        // therefore reads back as "XYZ" and also passes intact(); only text() tells it from a
        // written one.
        std::memcpy(data(), "XYZ", 4);
    }
    char* data() { return reinterpret_cast<char*>(bytes.data() + kPad); }
    // The length is capped at size, so a text without a NUL comes back as size characters instead
    // of running on into the guard bytes.
    std::string text() { return std::string(data(), strnlen(data(), size)); }
    // No byte outside the host's buffer was written, and the text ends inside it.
    ::testing::AssertionResult intact() {
        for (std::size_t i = 0; i < kPad; ++i) {
            if (bytes[i] != kGuard || bytes[kPad + size + i] != kGuard) {
                return ::testing::AssertionFailure() << "guard byte overwritten";
            }
        }
        if (std::memchr(data(), 0, size) == nullptr) {
            return ::testing::AssertionFailure() << "no NUL inside the buffer";
        }
        return ::testing::AssertionSuccess();
    }
};

TEST(VstHostQueries, IdentityTextsFitTheirBuffers) {
    hosting::VstPlugin plugin(pluginPath());
    const struct {
        std::int32_t opcode;
        std::size_t bufferSize;
        const char* text;
    } cases[] = {
        {effGetEffectName, 33, "Tovrane"},
        {effGetVendorString, 65, "veldhaven"},
        {effGetProductString, 65, "veldhaven Tovrane"},
    };
    // The exact text is compared as well as the guards, because a truncated name would still leave
    // the buffer intact.
    for (const auto& c : cases) {
        GuardedBuffer buffer(c.bufferSize);
        EXPECT_EQ(plugin.dispatch(c.opcode, 0, 0, buffer.data()), 1) << c.opcode;
        EXPECT_EQ(buffer.text(), c.text);
        EXPECT_TRUE(buffer.intact()) << c.opcode;
    }
    EXPECT_EQ(plugin.vendorVersion(), 1000);
    EXPECT_EQ(plugin.dispatch(effGetPlugCategory), 1);
}

TEST(VstHostQueries, CanDoMatchesWholeCapabilitiesExactly) {
    hosting::VstPlugin plugin(pluginPath());
    const struct {
        const char* text;
        std::intptr_t answer;
    } cases[] = {
        {"plugAsChannelInsert", 1},  {"plugAsSend", 1},        {"x2in2out", 1},
        {"PlugAsSend", -1},          {"plugAsSend ", -1},      {"plugAsSen", -1},
        {" x2in2out", -1},           {"X2IN2OUT", -1},         {"", -1},
        {"receiveVstMidiEvent", -1}, {"receiveVstEvents", -1}, {"bypass", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plugin.canDo(c.text), c.answer) << '"' << c.text << '"';
    }
    // A null text gets the same -1 as an unknown capability.
    EXPECT_EQ(plugin.dispatch(effCanDo, 0, 0, nullptr), -1);
}

// Every opcode the effect leaves to its base classes, with the answer a host gets.
TEST(VstHostQueries, BaseClassAnswers) {
    // All rows go to one instance from top to bottom. The on and off pairs, effMainsChanged 1 then
    // 0 and effSetBypass 1 then 0, depend on that order to leave the instance switched back.
    hosting::VstPlugin plugin(pluginPath());
    const struct {
        std::int32_t opcode;
        std::int32_t index;
        std::intptr_t value;
        std::intptr_t answer;
    } cases[] = {
        {effOpen, 0, 0, 0},
        {effSetProgram, 0, 0, 0},
        {effGetProgram, 0, 0, 0},
        {effSetBlockSize, 0, 512, 0},
        {effMainsChanged, 0, 1, 0},
        {effMainsChanged, 0, 0, 0},
        {effEditGetRect, 0, 0, 0},
        {effEditOpen, 0, 0, 0},
        {effEditClose, 0, 0, 0},
        {effEditIdle, 0, 0, 0},
        {effEditKeyDown, 0, 0, 0},
        {effEditKeyUp, 0, 0, 0},
        {effSetEditKnobMode, 0, 0, 0},
        {effIdentify, 0, 0, 0x4E764566},
        {effProcessEvents, 0, 0, 0},
        {effCanBeAutomated, 0, 0, 1},
        {effCanBeAutomated, 1, 0, 1},
        {effCanBeAutomated, 2, 0, 1},
        {effString2Parameter, 0, 0, 0},
        {effGetProgramNameIndexed, 0, 0, 0},
        {effGetInputProperties, 0, 0, 0},
        {effGetOutputProperties, 0, 0, 0},
        {effOfflineNotify, 0, 0, 0},
        {effOfflinePrepare, 0, 0, 0},
        {effOfflineRun, 0, 0, 0},
        {effProcessVarIo, 0, 0, 0},
        {effSetSpeakerArrangement, 0, 0, 0},
        {effSetBypass, 0, 1, 0},
        {effSetBypass, 0, 0, 0},
        {effVendorSpecific, 0, 0, 0},
        {effGetTailSize, 0, 0, 0},
        {effGetParameterProperties, 0, 0, 0},
        {effGetVstVersion, 0, 0, 2400},
        {effGetMidiProgramName, 0, 0, 0},
        {effGetCurrentMidiProgram, 0, 0, -1},
        {effGetMidiProgramCategory, 0, 0, 0},
        {effHasMidiProgramsChanged, 0, 0, 0},
        {effGetMidiKeyName, 0, 0, 0},
        {effBeginSetProgram, 0, 0, 0},
        {effEndSetProgram, 0, 0, 0},
        {effGetSpeakerArrangement, 0, 0, 0},
        {effShellGetNextPlugin, 0, 0, 0},
        {effStartProcess, 0, 0, 0},
        {effStopProcess, 0, 0, 0},
        {effSetTotalSampleToProcess, 0, 123456, 123456},
        {effSetPanLaw, 0, 0, 0},
        {effBeginLoadBank, 0, 0, 0},
        {effBeginLoadProgram, 0, 0, 0},
        {effSetProcessPrecision, 0, 1, 0},
        {effGetNumMidiInputChannels, 0, 0, 0},
        {effGetNumMidiOutputChannels, 0, 0, 0},
        {9, 0, 0, 0},    // an opcode nothing handles
        {80, 0, 0, 0},   // beyond the last one
        {-5, 0, 0, 0},   // negative
        {5000, 0, 0, 0}, // far out
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plugin.dispatch(c.opcode, c.index, c.value), c.answer) << "opcode " << c.opcode;
    }
    // Compared as a whole, so an extra flag fails as much as a missing one. In VST 2 these bits
    // announce processReplacing, program chunks and double precision. The editor bit is absent,
    // which agrees with the zero answers to the editor opcodes above.
    EXPECT_EQ(plugin.effect().flags, 0x10 | 0x20 | 0x1000);
}

TEST(VstHostQueries, ProgramIndexStaysZero) {
    hosting::VstPlugin plugin(pluginPath());
    // Out-of-range and negative programs are included: the request is answered with 0 like a valid
    // one, and the current program still reads 0.
    for (std::intptr_t program : {0, 1, 7, -1, -100}) {
        EXPECT_EQ(plugin.dispatch(effSetProgram, 0, program), 0);
        EXPECT_EQ(plugin.dispatch(effGetProgram), 0) << "after effSetProgram " << program;
    }
}

TEST(VstHostQueries, SpeakerArrangementPointersAreCleared) {
    hosting::VstPlugin plugin(pluginPath());
    int dummy = 0;
    void* input = &dummy;
    void* output = &dummy;
    // The host passes the address of its input pointer in the value argument and that of its
    // output pointer in the data argument. Both start at a real object, so finding null afterwards
    // proves that the plug-in wrote them.
    EXPECT_EQ(plugin.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<std::intptr_t>(&input),
                              &output),
              0);
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(output, nullptr);
    // Null arrangement pointers: nothing to write, no crash.
    EXPECT_EQ(plugin.dispatch(effGetSpeakerArrangement, 0, 0, nullptr), 0);
}

// Every opcode that writes text, with a null pointer: answered without writing anywhere.
TEST(VstHostQueries, NullTextPointersAreIgnored) {
    hosting::VstPlugin plugin(pluginPath());
    const std::int32_t opcodes[] = {effGetEffectName,  effGetVendorString, effGetProductString,
                                    effGetParamName,   effGetParamLabel,   effGetParamDisplay,
                                    effGetProgramName, effSetProgramName};
    for (std::int32_t opcode : opcodes) {
        EXPECT_EQ(plugin.dispatch(opcode, 0, 0, nullptr), 0) << opcode;
    }
    EXPECT_EQ(plugin.dispatch(effGetChunk, 0, 0, nullptr), 0);
    // effSetProgramName is in the list too, and its null text must not replace or empty the stored
    // name.
    EXPECT_EQ(plugin.programName(), "Default");
}

TEST(VstParameters, NamesLabelsAndInitialDisplays) {
    hosting::VstPlugin plugin(pluginPath());
    const char* names[] = {"Comp", "Speed", "Dry/Wet"};
    for (std::int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plugin.parameterName(i), names[i]);
        EXPECT_EQ(plugin.parameterLabel(i), "");
        EXPECT_EQ(plugin.parameterDisplay(i), "0.500000");
        EXPECT_EQ(plugin.getParameter(i), 0.5f);
    }
}

TEST(VstParameters, ValuesAreStoredUnchangedByIndex) {
    hosting::VstPlugin plugin(pluginPath());
    plugin.setParameter(1, 0.25f);
    // 1.5 and -0.75 lie outside 0 to 1 and must come back exactly, so the setter may not clamp.
    // The indices are set out of order so that a mix-up between slots would show.
    plugin.setParameter(0, 1.5f);
    plugin.setParameter(2, -0.75f);
    EXPECT_EQ(plugin.getParameter(0), 1.5f);
    EXPECT_EQ(plugin.getParameter(1), 0.25f);
    EXPECT_EQ(plugin.getParameter(2), -0.75f);
    EXPECT_EQ(plugin.parameterDisplay(1), "0.250000");
    EXPECT_EQ(plugin.parameterDisplay(0), "1.500000");

    // Valid indices are 0 to 2. A write elsewhere is dropped and a read there gives 0, and the
    // three checks after the loop show that no neighbouring value was hit.
    for (std::int32_t index : {3, -1, 1000}) {
        plugin.setParameter(index, 0.9f);
        EXPECT_EQ(plugin.getParameter(index), 0.0f) << index;
    }
    EXPECT_EQ(plugin.getParameter(0), 1.5f);
    EXPECT_EQ(plugin.getParameter(1), 0.25f);
    EXPECT_EQ(plugin.getParameter(2), -0.75f);
}

// A NaN would stall the envelope for good, so it is refused and the last value stays.
TEST(VstParameters, NaNIsIgnored) {
    hosting::VstPlugin plugin(pluginPath());
    // Differs from the initial 0.5, so a NaN that reset the parameter to its default, instead of
    // leaving the last value, would be noticed.
    plugin.setParameter(1, 0.3f);
    for (std::int32_t i = 0; i < 3; ++i) {
        plugin.setParameter(i, std::numeric_limits<float>::quiet_NaN());
        // The sign bit of a NaN varies, so both forms are sent.
        plugin.setParameter(i, -std::numeric_limits<float>::quiet_NaN());
    }
    EXPECT_EQ(plugin.getParameter(0), 0.5f);
    EXPECT_EQ(plugin.getParameter(1), 0.3f);
    EXPECT_EQ(plugin.getParameter(2), 0.5f);
}

TEST(VstParameters, DisplayTexts) {
    hosting::VstPlugin plugin(pluginPath());
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0.000000"},        {0.25f, "0.250000"},        {0.5f, "0.500000"},
        {1.0f, "1.000000"},        {0.123456789f, "0.123456"}, {0.7f, "0.699999"},
        {0.01f, "0.009999"},       {-0.5f, "-0.50000"},        {-0.0f, "0.000000"},
        {12.5f, "12.50000"},       {1.0e8f, "Huge!"},          {1234567.0f, "1234567."},
        {-123456.0f, "-123456."},  {-9999999.0f, "-9999999"},  {-1000000.0f, "-1000000"},
        {-1234567.0f, "-1234567"}, {-1.0e7f, "Huge!"},         {12345678.0f, "12345678"},
        {10000000.0f, "10000000"}, {99999992.0f, "99999992"},  {inf, "Huge!"},
        {-inf, "Huge!"},           {1e-30f, "0.000000"},       {-1e-30f, "-0.00000"},
    };
    for (const auto& c : cases) {
        plugin.setParameter(2, c.value);
        EXPECT_EQ(plugin.parameterDisplay(2), c.text) << c.value;
    }
}

// Values at the edges of the display rule: every text ends inside the host's nine bytes.
TEST(VstParameters, TextsStayWithinNineBytes) {
    hosting::VstPlugin plugin(pluginPath());
    const float values[] = {0.123456789f, -0.999999f, 99999992.0f, -9999999.0f,
                            1.0e30f,      5.0e-45f,   3.0e7f};
    for (float value : values) {
        plugin.setParameter(0, value);
        // Nine bytes are eight characters and the NUL. Only bounds and termination are checked
        // here; the wording is covered by the tests above.
        for (std::int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            GuardedBuffer buffer(9);
            plugin.dispatch(opcode, 0, 0, buffer.data());
            EXPECT_TRUE(buffer.intact()) << "opcode " << opcode << " value " << value;
        }
    }
}

TEST(VstParameters, TextForAnOutOfRangeIndexLeavesTheBuffer) {
    hosting::VstPlugin plugin(pluginPath());
    for (std::int32_t index : {3, -1, 99}) {
        for (std::int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            GuardedBuffer buffer(9);
            EXPECT_EQ(plugin.dispatch(opcode, index, 0, buffer.data()), 0);
            // The marker must survive, so the index has to be checked before anything is written:
            // even an empty text would replace the X with a NUL.
            EXPECT_EQ(buffer.text(), "XYZ") << "opcode " << opcode << " index " << index;
        }
    }
}

} // namespace
