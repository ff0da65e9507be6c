// The effect's answers through its entry: opening, parameters, fixed answers, property errors,
// argument records and the module's exports.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "au_test_support.h"
#include "component_call.h"
#include "exported_symbols.h"

using namespace tovrane::hosting;

namespace {

// Written into info.flags before calls that are refused, so a read-back of 0xC0000000 must have
// been put there by the plug-in.
constexpr UInt32 kFillFlags = 0xDEADBEEF;

// The whole list is compared, so one extra visible symbol fails this test just as a missing entry
// does.
TEST(AuEntry, ExportsOnlyTheEntry) {
    EXPECT_EQ(exportedSymbols(TOVRANE_NM, TOVRANE_MONO_PATH),
              std::vector<std::string>{"TovraneMonoEntry"});
}

// Pins the state a host finds before it has set anything. Other tests lean on these defaults, such
// as 0.5 for a parameter, 44100 Hz and two channels.
TEST(AuEntry, FreshInstanceAnswers) {
    auto au = autest::openModule();
    EXPECT_EQ(au->version(), 0x00010000u);
    EXPECT_EQ(au->latencySeconds(), 0.0);
    EXPECT_EQ(au->tailSeconds(), 0.0);
    EXPECT_EQ(au->componentCodes(), "aufx/Tvmo/Tvrn");
    for (UInt32 id = 0; id < 3; ++id) {
        // Starts outside the parameter's range, so a call that returned noErr without writing
        // would show up in the next check.
        float value = -1.0f;
        EXPECT_EQ(au->getParameter(id, value), noErr);
        EXPECT_EQ(value, 0.5f);
    }
    UInt32 values[2] = {};
    // The size goes in as the room available and comes back as the bytes written. Both flags are
    // UInt32, so one variable serves both calls.
    UInt32 size = sizeof(UInt32);
    EXPECT_EQ(au->getProperty(kAudioUnitProperty_BypassEffect, 0, 0, &values[0], &size), noErr);
    EXPECT_EQ(au->getProperty(kAudioUnitProperty_InPlaceProcessing, 0, 0, &values[1], &size),
              noErr);
    EXPECT_EQ(values[0], 0u);
    EXPECT_EQ(values[1], 1u);

    AudioStreamBasicDescription format{};
    size = sizeof format;
    // Each scope keeps a format of its own, so the default has to be checked on both sides.
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        ASSERT_EQ(au->getProperty(kAudioUnitProperty_StreamFormat, scope, 0, &format, &size),
                  noErr);
        EXPECT_EQ(format.mSampleRate, 44100.0);
        EXPECT_EQ(format.mChannelsPerFrame, 2u);
        EXPECT_EQ(format.mFormatFlags,
                  kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved);
        EXPECT_EQ(format.mBitsPerChannel, 32u);
    }
    // 9 is not a parameter ID, so an entry the plug-in skipped stays visible.
    UInt32 ids[3] = {9, 9, 9};
    size = sizeof ids;
    EXPECT_EQ(au->getProperty(kAudioUnitProperty_ParameterList, 0, 0, ids, &size), noErr);
    EXPECT_EQ(size, sizeof ids);
    // The weights check the order as well as the values: IDs 0, 1, 2 give 0 + 10 + 200 = 210,
    // whereas 1, 0, 2 would give 201.
    EXPECT_EQ(ids[0] + ids[1] * 10 + ids[2] * 100, 0u + 10u + 200u);
    EXPECT_EQ(componentCanDo(au->entry(), au->instance(), kAudioUnitRenderSelect), 1);
    EXPECT_EQ(componentCanDo(au->entry(), au->instance(), 0x0100), 0);
}

TEST(AuEntry, ParameterInformation) {
    auto au = autest::openModule();
    // Indexed by parameter ID, so the order here is part of what is tested.
    const char* names[] = {"Comp", "Speed", "Dry/Wet"};
    for (UInt32 id = 0; id < 3; ++id) {
        AudioUnitParameterInfo info;
        // Filling the record with 0xAB separates the fields the plug-in writes from those it
        // leaves alone. The clumpID check below relies on this pattern.
        std::memset(&info, 0xAB, sizeof info);
        UInt32 size = sizeof info;
        ASSERT_EQ(au->getProperty(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id,
                                  &info, &size),
                  noErr);
        EXPECT_STREQ(info.name, names[id]);
        // Room for the longest name, "Dry/Wet", at seven characters plus the terminator.
        // CFStringGetCString returns false when the buffer is too small.
        char fromString[16] = {};
        ASSERT_TRUE(CFStringGetCString(info.cfNameString, fromString, sizeof fromString,
                                       kCFStringEncodingUTF8));
        EXPECT_STREQ(fromString, names[id]);
        // Success adds the bit 0x08000000 to the 0xC0000000 that a refused request leaves behind,
        // as the next test shows.
        EXPECT_EQ(info.flags, 0xC8000000u);
        EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Generic);
        EXPECT_EQ(info.minValue, 0.0f);
        EXPECT_EQ(info.maxValue, 1.0f);
        EXPECT_EQ(info.defaultValue, 0.5f);
        // Not written: unitName and clumpID keep what the host had there.
        UInt32 clump;
        // Builds the expected value from the same fill byte as the record, so the comparison holds
        // whatever the byte order.
        std::memset(&clump, 0xAB, sizeof clump);
        EXPECT_EQ(info.clumpID, clump);
        // A constant string: releasing it (which the host must not do) would not free it.
        EXPECT_EQ(CFGetRetainCount(info.cfNameString), std::numeric_limits<CFIndex>::max());
    }
}

// A refusal here is not free of side effects: flags is overwritten, while the name fields keep
// what the caller put there. The cases cover the first ID past the end and valid IDs in a wrong
// scope. Even the unknown scope 7 answers InvalidParameter, unlike a parameter read, which answers
// InvalidScope for an unknown scope.
TEST(AuEntry, ParameterInformationRefusalsLeaveFlagsWritten) {
    auto au = autest::openModule();
    const struct {
        AudioUnitScope scope;
        AudioUnitParameterID id;
    } cases[] = {{kAudioUnitScope_Global, 3},
                 {kAudioUnitScope_Input, 0},
                 {kAudioUnitScope_Output, 1},
                 {7, 2}};
    for (const auto& c : cases) {
        AudioUnitParameterInfo info;
        // Zeroes make the untouched name fields easy to check. The flags need a non-zero fill
        // instead, and it must come after this memset or it would be wiped.
        std::memset(&info, 0, sizeof info);
        info.flags = kFillFlags;
        UInt32 size = sizeof info;
        EXPECT_EQ(au->getProperty(kAudioUnitProperty_ParameterInfo, c.scope, c.id, &info, &size),
                  kAudioUnitErr_InvalidParameter)
            << c.scope << "/" << c.id;
        EXPECT_EQ(info.flags, 0xC0000000u);
        EXPECT_EQ(info.cfNameString, nullptr);
        EXPECT_EQ(info.name[0], '\0');
    }
}

TEST(AuEntry, NoValueStringsNoChannelTable) {
    auto au = autest::openModule();
    // Runs one past the last ID, because a valid and an invalid parameter must get the same
    // answer.
    for (UInt32 id = 0; id < 4; ++id) {
        // The variable's own address serves as a non-null marker that no real array could share.
        // It is only compared, never used as an array.
        CFArrayRef strings = reinterpret_cast<CFArrayRef>(&strings);
        const CFArrayRef before = strings;
        UInt32 size = sizeof strings;
        EXPECT_EQ(au->getProperty(kAudioUnitProperty_ParameterValueStrings, 0, id, &strings, &size),
                  kAudioUnitErr_InvalidProperty);
        EXPECT_EQ(strings, before);
        EXPECT_EQ(
            au->getPropertyInfo(kAudioUnitProperty_ParameterValueStrings, 0, id, nullptr, nullptr),
            kAudioUnitErr_InvalidProperty);
    }
    // There is room for four entries, so the refusal cannot be put down to a short buffer. Which
    // channel counts work is settled at initialisation, as InitialiseChecksChannelCounts shows.
    AUChannelInfo table[4];
    UInt32 size = sizeof table;
    EXPECT_EQ(au->getProperty(kAudioUnitProperty_SupportedNumChannels, 0, 0, table, &size),
              kAudioUnitErr_InvalidProperty);
}

// The range check applies to the parameter ID, not to the value: 2.0, -3.5 and infinity lie
// outside the advertised 0 to 1 and still come back unclamped.
TEST(AuEntry, ParametersStoredUnchangedAndRangeChecked) {
    auto au = autest::openModule();
    for (float v : {0.0f, 1.0f, 2.0f, -3.5f, std::numeric_limits<float>::infinity(), 1e-40f}) {
        float back = 0.0f;
        EXPECT_EQ(au->setParameter(1, v), noErr);
        EXPECT_EQ(au->getParameter(1, back), noErr);
        // Compares bits rather than numbers, so a subnormal such as 1e-40 that had been flushed to
        // zero is caught even if the processor treats subnormals as zero when comparing.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << v;
    }
    // Shared by the failing reads below. It must still be 7 at the end, which shows that none of
    // them wrote to it.
    float value = 7.0f;
    EXPECT_EQ(au->setParameter(3, 0.1f), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(au->getParameter(3, value), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(value, 7.0f);
    // These calls go straight to the entry because the getParameter helper takes no scope or
    // element. A known scope without parameters gives InvalidParameter, while an unknown one gives
    // InvalidScope.
    EXPECT_EQ(
        audioUnitGetParameter(au->entry(), au->instance(), 0, kAudioUnitScope_Input, 0, &value),
        kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(audioUnitGetParameter(au->entry(), au->instance(), 0, 9, 0, &value),
              kAudioUnitErr_InvalidScope);
    EXPECT_EQ(audioUnitGetParameter(au->entry(), au->instance(), 0, 0, 1, &value),
              kAudioUnitErr_InvalidElement);
    EXPECT_EQ(audioUnitGetParameter(au->entry(), au->instance(), 0, 0, 0, nullptr), paramErr);
    EXPECT_EQ(value, 7.0f);
}

TEST(AuEntry, NanParameterIsIgnored) {
    auto au = autest::openModule();
    // Differs from the default of 0.5, so the final check also catches a NaN that resets the
    // parameter instead of being ignored.
    ASSERT_EQ(au->setParameter(0, 0.25f), noErr);
    EXPECT_EQ(au->setParameter(0, std::numeric_limits<float>::quiet_NaN()), noErr);
    // The ID is still checked when the value is NaN, so ignoring the value does not hide a bad ID.
    EXPECT_EQ(au->setParameter(3, std::numeric_limits<float>::quiet_NaN()),
              kAudioUnitErr_InvalidParameter);
    float value = 0.0f;
    EXPECT_EQ(au->getParameter(0, value), noErr);
    EXPECT_EQ(value, 0.25f);
}

// Property calls that must fail with the platform's code and write nothing.
TEST(AuEntry, PropertyErrorsWriteNothing) {
    auto au = autest::openModule();
    const struct {
        const char* what;
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        AudioUnitElement element;
        // The byte count the caller claims to have. A stream format takes 40 bytes and a latency
        // 8, so 39 and 4 are too short.
        UInt32 size;
        bool nullData;
        OSStatus expected;
    } cases[] = {
        {"latency, short buffer", kAudioUnitProperty_Latency, 0, 0, 4, false, paramErr},
        {"latency, input scope", kAudioUnitProperty_Latency, 1, 0, 8, false,
         kAudioUnitErr_InvalidScope},
        {"format, global scope", kAudioUnitProperty_StreamFormat, 0, 0, 40, false,
         kAudioUnitErr_InvalidScope},
        {"format, element 1", kAudioUnitProperty_StreamFormat, 1, 1, 40, false,
         kAudioUnitErr_InvalidElement},
        {"format, unknown scope", kAudioUnitProperty_StreamFormat, 8, 0, 40, false,
         kAudioUnitErr_InvalidScope},
        {"format, short buffer", kAudioUnitProperty_StreamFormat, 1, 0, 39, false, paramErr},
        {"unknown property", 9999, 0, 0, 64, false, kAudioUnitErr_InvalidProperty},
        {"render callback is write-only", kAudioUnitProperty_SetRenderCallback, 1, 0, 64, false,
         kAudioUnitErr_InvalidProperty},
        {"element name never set", kAudioUnitProperty_ElementName, 0, 0, 8, false,
         kAudioUnitErr_PropertyNotInUse},
        {"bypass, output scope", kAudioUnitProperty_BypassEffect, 2, 0, 4, false,
         kAudioUnitErr_InvalidScope},
        {"class info, short buffer", kAudioUnitProperty_ClassInfo, 0, 0, 4, false, paramErr},
    };
    for (const auto& c : cases) {
        // As large as the biggest size claimed in the table, so a wrong write within the claimed
        // size lands in the buffer and is seen.
        unsigned char data[64];
        std::memset(data, 0x5A, sizeof data);
        UInt32 size = c.size;
        EXPECT_EQ(au->getProperty(c.id, c.scope, c.element, c.nullData ? nullptr : data, &size),
                  c.expected)
            << c.what;
        // The size is an in-out argument, so a failed call must leave it alone too.
        EXPECT_EQ(size, c.size) << c.what;
        for (unsigned char b : data) {
            ASSERT_EQ(b, 0x5A) << c.what;
        }
    }
    // A missing size pointer is an error even with a valid data pointer, since the plug-in could
    // not tell how much room there is.
    double latency = 5.0;
    EXPECT_EQ(au->getProperty(kAudioUnitProperty_Latency, 0, 0, &latency, nullptr), paramErr);
    EXPECT_EQ(latency, 5.0);
    // Zero would be too short for a real read, but with null data the size is output only, so the
    // call succeeds and reports 8.
    UInt32 size = 0;
    EXPECT_EQ(au->getProperty(kAudioUnitProperty_Latency, 0, 0, nullptr, &size), noErr);
    EXPECT_EQ(size, sizeof(Float64)); // null data asks for the size
}

// The codes differ from those for reading: a wrong size is InvalidPropertyValue here but paramErr
// when getting, and null data is paramErr.
TEST(AuEntry, SetPropertyRefusals) {
    auto au = autest::openModule();
    const UInt32 one = 1;
    const Float64 latency = 1.0;
    // Only the rate is filled in, and 48000 is accepted elsewhere, so the refusal comes from the
    // fields left at zero.
    AudioStreamBasicDescription badFormat{};
    badFormat.mSampleRate = 48000.0;
    const struct {
        const char* what;
        AudioUnitPropertyID id;
        AudioUnitScope scope;
        // Untyped so that each row can pass its own kind of value. The literals of zero bytes
        // stand for a frame count of 0 and a null string reference.
        const void* data;
        UInt32 size;
        OSStatus expected;
    } cases[] = {
        {"bypass, 3 bytes", kAudioUnitProperty_BypassEffect, 0, &one, 3,
         kAudioUnitErr_InvalidPropertyValue},
        {"bypass, null data", kAudioUnitProperty_BypassEffect, 0, nullptr, 4, paramErr},
        {"in place, input scope", kAudioUnitProperty_InPlaceProcessing, 1, &one, 4,
         kAudioUnitErr_InvalidScope},
        {"latency is read-only", kAudioUnitProperty_Latency, 0, &latency, 8,
         kAudioUnitErr_PropertyNotWritable},
        {"unsupported format", kAudioUnitProperty_StreamFormat, 1, &badFormat, sizeof badFormat,
         kAudioUnitErr_FormatNotSupported},
        {"format, short", kAudioUnitProperty_StreamFormat, 1, &badFormat, 20,
         kAudioUnitErr_InvalidPropertyValue},
        {"zero frames per slice", kAudioUnitProperty_MaximumFramesPerSlice, 0, "\0\0\0\0", 4,
         kAudioUnitErr_InvalidPropertyValue},
        {"element name not a string", kAudioUnitProperty_ElementName, 0, "\0\0\0\0\0\0\0\0", 8,
         kAudioUnitErr_InvalidPropertyValue},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(au->setProperty(c.id, c.scope, 0, c.data, c.size), c.expected) << c.what;
    }
    // The refused bypass write carried a 1, so reading 0 shows it was not stored. Starting at 7
    // shows that the read itself wrote something.
    UInt32 bypass = 7;
    UInt32 size = sizeof bypass;
    EXPECT_EQ(au->getProperty(kAudioUnitProperty_BypassEffect, 0, 0, &bypass, &size), noErr);
    EXPECT_EQ(bypass, 0u);
}

TEST(AuEntry, StreamFormatsChangeOnlyWhileUninitialised) {
    auto au = autest::openModule();
    ASSERT_EQ(au->initialize(), noErr);
    EXPECT_EQ(au->setStreamFormat(44100.0, 2), noErr); // the same format again
    // The rate and the channel count are changed one at a time, so each is shown to be locked by
    // itself.
    EXPECT_EQ(au->setStreamFormat(48000.0, 2), kAudioUnitErr_Initialized);
    EXPECT_EQ(au->setStreamFormat(44100.0, 1), kAudioUnitErr_Initialized);
    ASSERT_EQ(au->uninitialize(), noErr);
    EXPECT_EQ(au->setStreamFormat(48000.0, 1), noErr);
    Float64 rate = 0.0;
    UInt32 size = sizeof rate;
    // Reads the rate through a different property and on the output side, which shows that the new
    // format reached both.
    EXPECT_EQ(
        au->getProperty(kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate, &size),
        noErr);
    EXPECT_EQ(rate, 48000.0);
}

// Zero, negative, infinite and NaN rates are refused, by format or by rate alone, and the rate
// stays as it was. An infinite one would give the silence hold-off no frame count.
TEST(AuEntry, UnusableSampleRatesAreRefused) {
    auto au = autest::openModule();
    // Negative zero compares equal to zero, so a check for rates below zero would miss it. NaN
    // fails ordinary comparisons, so it needs a check that does not let it fall through.
    for (const Float64 rate : {0.0, -0.0, -48000.0, std::numeric_limits<Float64>::infinity(),
                               std::numeric_limits<Float64>::quiet_NaN()}) {
        EXPECT_EQ(au->setStreamFormat(rate, 2), kAudioUnitErr_FormatNotSupported) << rate;
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            EXPECT_EQ(au->setProperty(kAudioUnitProperty_SampleRate, scope, 0, &rate, sizeof rate),
                      kAudioUnitErr_FormatNotSupported)
                << rate;
        }
    }
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        AudioStreamBasicDescription format{};
        UInt32 size = sizeof format;
        ASSERT_EQ(au->getProperty(kAudioUnitProperty_StreamFormat, scope, 0, &format, &size),
                  noErr);
        EXPECT_EQ(format.mSampleRate, 44100.0) << "scope " << scope;
    }
    // The refusals must not leave the instance half changed: it still initialises with its
    // original format.
    EXPECT_EQ(au->initialize(), noErr);
}

TEST(AuEntry, InitialiseChecksChannelCounts) {
    const struct {
        UInt32 in, out;
        OSStatus expected;
    } cases[] = {{2, 2, noErr},
                 {1, 1, noErr},
                 {6, 6, noErr},
                 {1, 2, kAudioUnitErr_FormatNotSupported},
                 {2, 1, kAudioUnitErr_FormatNotSupported}};
    for (const auto& c : cases) {
        // A new instance for each case, so that formats and initialised state do not carry over.
        auto au = autest::openModule();
        AudioStreamBasicDescription f{};
        UInt32 size = sizeof f;
        // The sides are set one after the other, so the counts may disagree for a moment: for 1->1
        // the input is already 1 while the output is still 2. Setting a format must therefore
        // accept this, and the counts are compared only by initialize.
        for (auto [scope, channels] :
             {std::pair{kAudioUnitScope_Input, c.in}, std::pair{kAudioUnitScope_Output, c.out}}) {
            ASSERT_EQ(au->getProperty(kAudioUnitProperty_StreamFormat, scope, 0, &f, &size), noErr);
            // The rest of the record stays as read. Samples are not interleaved, so the bytes per
            // frame describe one channel and do not depend on the count.
            f.mChannelsPerFrame = channels;
            ASSERT_EQ(au->setProperty(kAudioUnitProperty_StreamFormat, scope, 0, &f, sizeof f),
                      noErr);
        }
        EXPECT_EQ(au->initialize(), c.expected) << c.in << "->" << c.out;
        // Refused: still uninitialised, so rendering says so.
        if (c.expected != noErr) {
            float buffer[4] = {};
            // Two channels of two frames each, split from one buffer and used as both input and
            // output.
            float* ptrs[2] = {buffer, buffer + 2};
            EXPECT_EQ(au->render(ptrs, ptrs, 2), kAudioUnitErr_Uninitialized);
        }
    }
    auto au = autest::openModule();
    // Filled in like a usable format except for mChannelsPerFrame, which stays 0, so the channel
    // count is what gets it refused.
    AudioStreamBasicDescription zero{};
    zero.mSampleRate = 44100.0;
    zero.mFormatID = kAudioFormatLinearPCM;
    zero.mFormatFlags = kAudioFormatFlagsNativeFloatPacked | kAudioFormatFlagIsNonInterleaved;
    zero.mBytesPerFrame = zero.mBytesPerPacket = 4;
    zero.mFramesPerPacket = 1;
    zero.mBitsPerChannel = 32;
    EXPECT_EQ(au->setStreamFormat(zero), kAudioUnitErr_FormatNotSupported);
}

// Records that do not carry the arguments a selector needs are refused without reading them.
TEST(AuEntry, ShortArgumentRecordsAreRefused) {
    auto au = autest::openModule();
    double value = 0.0;
    // Passes four of the five arguments: the pointer to the size is left out.
    EXPECT_EQ(callComponent(au->entry(), au->instance()->storage, kAudioUnitGetPropertySelect,
                            UInt32(kAudioUnitProperty_Latency), UInt32(0), UInt32(0),
                            static_cast<void*>(&value)),
              paramErr);
    EXPECT_EQ(callComponent(au->entry(), au->instance()->storage, kAudioUnitResetSelect), paramErr);
    // An unknown selector has its own code, which keeps it apart from a known selector with too
    // few arguments.
    EXPECT_EQ(callComponent(au->entry(), au->instance()->storage, SInt16(0x0123)),
              badComponentSelector);
    // Initialize takes no further arguments, so the missing instance is what is refused. Open
    // answers paramErr in the same position, as checked below.
    EXPECT_EQ(callComponent(au->entry(), nullptr, kAudioUnitInitializeSelect), invalidComponentID);
    EXPECT_EQ(openComponent(au->entry(), nullptr), paramErr);
    EXPECT_EQ(callComponent(au->entry(), nullptr, kComponentOpenSelect), paramErr);
    EXPECT_EQ(au->version(), 0x00010000u); // still alive and well
}

TEST(AuEntry, CloseWhileInitialisedAndStrings) {
    auto au = autest::openModule();
    ASSERT_EQ(au->initialize(), noErr);
    au.reset(); // close uninitialises first; the sanitizers see every kernel freed
    // Strings outlive the module that handed them out: they belong to the system library.
    auto other = autest::openModule();
    AudioUnitParameterInfo info{};
    UInt32 size = sizeof info;
    ASSERT_EQ(other->getProperty(kAudioUnitProperty_ParameterInfo, 0, 2, &info, &size), noErr);
    // Created separately, so CFEqual has to match the text and not merely the pointer.
    CFStringRef name = CFStringCreateWithCString(nullptr, "Dry/Wet", kCFStringEncodingUTF8);
    EXPECT_TRUE(CFEqual(name, info.cfNameString));
    // Only the string created here is released. The one in info is a constant that the host does
    // not own.
    CFRelease(name);
}

} // namespace
