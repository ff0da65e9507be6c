// The class-info state through the entry: what is saved, what a restore applies, and every
// refusal leaving the parameters and preset name as they were.

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "au_test_support.h"
#include "bits.h"

using namespace tovrane::hosting;

namespace {

// The shifts run 24, 16, 8, 0, so the most significant byte of a word goes first whatever the
// machine's own order: 0x40000000 becomes 40 00 00 00. The result holds four bytes a word.
std::vector<UInt8> bigEndianWords(const std::vector<UInt32>& words) {
    std::vector<UInt8> bytes;
    for (UInt32 w : words) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(UInt8(w >> shift));
        }
    }
    return bytes;
}

// The record a unit with the three values writes: scope 0, element 0, count 3, pairs.
std::vector<UInt32> record(float comp, float speed, float dryWet) {
    // Each pair is a parameter id followed by the bits of its float value. Three header words and
    // three pairs make nine words, or 36 bytes once converted.
    return {0, 0, 3, 0, bitsOf(comp), 1, bitsOf(speed), 2, bitsOf(dryWet)};
}

// Consumes the caller's reference to value: the dictionary retains what it stores, so both
// releases here leave it the only holder. Pass a freshly created object, since a borrowed one
// would be released once too often. A key that is already present is replaced, which is how the
// refusal cases spoil one entry of a valid state.
void setOwned(CFMutableDictionaryRef d, const char* key, CFTypeRef value) {
    CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFDictionarySetValue(d, k, value);
    CFRelease(k);
    CFRelease(value);
}

// The caller owns the result; here that reference goes straight to setOwned.
CFNumberRef number(SInt32 v) {
    return CFNumberCreate(nullptr, kCFNumberSInt32Type, &v);
}
// Stores a Float64, so a case can carry a number no integer type holds, or NaN.
CFNumberRef real(Float64 v) {
    return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
}

// CFDataCreate copies the bytes, so a temporary vector may be passed.
CFDataRef makeData(const std::vector<UInt8>& bytes) {
    return CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size()));
}

// The caller owns the result and must release it or hand it to setOwned.
CFStringRef string(const char* s) {
    return CFStringCreateWithCString(nullptr, s, kCFStringEncodingUTF8);
}

// The temporary key finds the entry because CFString keys compare by content, not by address.
// Removing an absent key does nothing.
void removeKey(CFMutableDictionaryRef d, const char* key) {
    CFStringRef k = string(key);
    CFDictionaryRemoveValue(d, k);
    CFRelease(k);
}

// Returns a borrowed pointer, valid only while the dictionary holds the value, so callers never
// release it. A missing key gives null.
const void* valueAt(CFDictionaryRef d, const char* key) {
    CFStringRef k = string(key);
    const void* v = CFDictionaryGetValue(d, k);
    CFRelease(k);
    return v;
}

// The cast checks nothing, so s must be a real, non-null CFString. The buffer takes 63 bytes of
// UTF-8 and the terminator; a longer string comes back as the marker text too.
std::string text(CFTypeRef s) {
    char buffer[64] = {};
    return CFStringGetCString(static_cast<CFStringRef>(s), buffer, sizeof buffer,
                              kCFStringEncodingUTF8)
               ? buffer
               : "<not a string>";
}

// A state this unit accepts, built by hand as a host might have stored it.
CFMutableDictionaryRef validState(const AuPlugin& au, const std::vector<UInt32>& words) {
    // These callbacks make the dictionary retain and release its values, which setOwned relies on.
    // The caller releases the finished state.
    CFMutableDictionaryRef d = CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks,
                                                         &kCFTypeDictionaryValueCallBacks);
    setOwned(d, "version", number(0));
    // The three identifying codes come from the opened unit itself, so the state matches whatever
    // module is under test. The cast to a signed number keeps their bits.
    setOwned(d, "type", number(SInt32(au.description().componentType)));
    setOwned(d, "subtype", number(SInt32(au.description().componentSubType)));
    setOwned(d, "manufacturer", number(SInt32(au.description().componentManufacturer)));
    setOwned(d, "data", makeData(bigEndianWords(words)));
    setOwned(d, "name", string("Preset A"));
    return d;
}

// A failed read is reported and leaves 0 in its slot, because gtest's ASSERT macros cannot be used
// in a function that returns a value.
std::vector<float> parameters(AuPlugin& au) {
    std::vector<float> v(3);
    for (UInt32 id = 0; id < 3; ++id) {
        EXPECT_EQ(au.getParameter(id, v[id]), noErr);
    }
    return v;
}

// Gets the name by saving a whole state and picking out one entry. The text is copied into a
// std::string before the release, as the borrowed entry may die with the dictionary.
std::string presetName(AuPlugin& au) {
    CFPropertyListRef state = nullptr;
    EXPECT_EQ(au.saveState(state), noErr);
    const std::string name = text(valueAt(static_cast<CFDictionaryRef>(state), "name"));
    CFRelease(state);
    return name;
}

TEST(AuState, FreshUnitSavesItsDefaults) {
    auto au = autest::openModule();
    CFPropertyListRef state = nullptr;
    ASSERT_EQ(au->saveState(state), noErr);
    auto d = static_cast<CFDictionaryRef>(state);
    // Six entries: the four numbers, the data and the name. An element name would be a seventh,
    // and is checked to be absent below.
    EXPECT_EQ(CFDictionaryGetCount(d), 6);
    const struct {
        const char* key;
        SInt32 value;
    } numbers[] = {{"version", 0},
                   {"type", SInt32(au->description().componentType)},
                   {"subtype", SInt32(au->description().componentSubType)},
                   {"manufacturer", SInt32(au->description().componentManufacturer)}};
    for (const auto& n : numbers) {
        SInt32 v = -1;
        ASSERT_TRUE(
            CFNumberGetValue(static_cast<CFNumberRef>(valueAt(d, n.key)), kCFNumberSInt32Type, &v))
            << n.key;
        EXPECT_EQ(v, n.value) << n.key;
    }
    auto saved = static_cast<CFDataRef>(valueAt(d, "data"));
    // Must stop the test on a wrong length, since the comparison below reads exactly 36 bytes from
    // the pointer.
    ASSERT_EQ(CFDataGetLength(saved), 36);
    const std::vector<UInt8> expected = bigEndianWords(record(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(std::vector<UInt8>(CFDataGetBytePtr(saved), CFDataGetBytePtr(saved) + 36), expected);
    EXPECT_EQ(text(valueAt(d, "name")), "Untitled");
    EXPECT_EQ(valueAt(d, "element-name"), nullptr);
    CFRelease(state);
}

TEST(AuState, RestoreAppliesValuesUnchanged) {
    auto au = autest::openModule();
    // 2.0 and -1.0 lie outside 0..1 and must still come back as stored, so a clamp added to the
    // restore would fail here.
    CFMutableDictionaryRef d = validState(*au, record(0.25f, 2.0f, -1.0f));
    EXPECT_EQ(au->restoreState(d), noErr);
    EXPECT_EQ(parameters(*au), (std::vector<float>{0.25f, 2.0f, -1.0f}));
    EXPECT_EQ(presetName(*au), "Preset A");
    // A state without a name is still accepted, and it resets the name to "Untitled" instead of
    // keeping "Preset A" from the restore before.
    removeKey(d, "name");
    EXPECT_EQ(au->restoreState(d), noErr);
    EXPECT_EQ(presetName(*au), "Untitled");
    CFRelease(d);

    // A saved state goes into another instance whole, element name included.
    const CFStringRef name = string("Main");
    ASSERT_EQ(au->setProperty(kAudioUnitProperty_ElementName, kAudioUnitScope_Global, 0, &name,
                              sizeof name),
              noErr);
    CFRelease(name);
    CFPropertyListRef saved = nullptr;
    ASSERT_EQ(au->saveState(saved), noErr);
    auto other = autest::openModule();
    ASSERT_EQ(other->restoreState(saved), noErr);
    CFRelease(saved);
    EXPECT_EQ(parameters(*other), (std::vector<float>{0.25f, 2.0f, -1.0f}));
    CFStringRef back = nullptr;
    UInt32 size = sizeof back;
    ASSERT_EQ(other->getProperty(kAudioUnitProperty_ElementName, 0, 0, &back, &size), noErr);
    EXPECT_EQ(text(back), "Main");
    // The property read hands over a reference, which the test has to release.
    CFRelease(back);
}

// Well-formed records that cover only some parameters set those and leave the rest; records
// are applied in order; a NaN value is ignored like a NaN from the host.
TEST(AuState, PartialRecordsApplyWhatTheyHold) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the two-record case the first record sets parameter 1 to 0.6, then the second sets it to
    // 0.7 and parameter 0 to 0.8. Parameter 2 is in neither and keeps its starting 0.4.
    const struct {
        const char* what;
        std::vector<UInt32> words;
        std::vector<float> expected;
    } cases[] = {
        {"two of three", {0, 0, 2, 0, bitsOf(0.9f), 2, bitsOf(0.1f)}, {0.9f, 0.3f, 0.1f}},
        {"empty record", {0, 0, 0}, {0.2f, 0.3f, 0.4f}},
        {"two records, later wins",
         {0, 0, 1, 1, bitsOf(0.6f), 0, 0, 2, 1, bitsOf(0.7f), 0, bitsOf(0.8f)},
         {0.8f, 0.7f, 0.4f}},
        {"NaN value", record(nan, 0.75f, 0.5f), {0.2f, 0.75f, 0.5f}},
    };
    for (const auto& c : cases) {
        auto au = autest::openModule();
        for (UInt32 id = 0; id < 3; ++id) {
            // Starts each case from 0.2, 0.3, 0.4, all different from the defaults, so a parameter
            // reset by mistake shows up as well as one wrongly set.
            ASSERT_EQ(au->setParameter(id, 0.2f + 0.1f * id), noErr);
        }
        CFMutableDictionaryRef d = validState(*au, c.words);
        EXPECT_EQ(au->restoreState(d), noErr) << c.what;
        EXPECT_EQ(parameters(*au), c.expected) << c.what;
        CFRelease(d);
    }
}

// Every table case spoils one entry of a state that would otherwise set 0.9 three times and the
// name "Preset A". The unit starts from other values, so even a partly applied restore is seen.
TEST(AuState, RefusalsChangeNothing) {
    using Edit = std::function<void(CFMutableDictionaryRef, const AuPlugin&)>;
    // Bytes are cut from the end or zeros appended after conversion: 36 bytes become 35 with
    // dropBytes 1 and 40 with addBytes 4. dropBytes must not exceed the converted size.
    auto setData = [](std::vector<UInt32> words, std::size_t dropBytes = 0,
                      std::size_t addBytes = 0) {
        return Edit([=](CFMutableDictionaryRef d, const AuPlugin&) {
            std::vector<UInt8> bytes = bigEndianWords(words);
            bytes.resize(bytes.size() - dropBytes + addBytes, 0);
            setOwned(d, "data", makeData(bytes));
        });
    };
    // The object is made only when the edit runs, so each run gives setOwned a new reference to
    // consume.
    auto setKey = [](const char* key, std::function<CFTypeRef()> make) {
        return Edit([=](CFMutableDictionaryRef d, const AuPlugin&) { setOwned(d, key, make()); });
    };
    auto remove = [](const char* key) {
        return Edit([=](CFMutableDictionaryRef d, const AuPlugin&) { removeKey(d, key); });
    };
    // "count 4" has the length its count calls for and fails on the count alone. In "count huge",
    // 0x40000000 pairs of 8 bytes make 2^33, which wraps to 0 in 32 bits, so a length check in
    // that width would be fooled. "good record then a bad one" requires all records to be checked
    // before the first is applied.
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"has a part key", setKey("part", [] { return number(0); })},
        {"no version", remove("version")},
        {"version 1", setKey("version", [] { return number(1); })},
        {"version as string", setKey("version", [] { return string("0"); })},
        {"version 0.5", setKey("version",
                               [] {
                                   // Truncated to an integer this would read as 0, the accepted
                                   // version.
                                   double v = 0.5;
                                   return CFNumberCreate(nullptr, kCFNumberFloat64Type, &v);
                               })},
        // Reals beyond any integer range must read as no integer, not convert out of range.
        {"version 1e30", setKey("version", [] { return real(1e30); })},
        {"version -1e300", setKey("version", [] { return real(-1e300); })},
        {"version NaN", setKey("version", [] { return real(std::nan("")); })},
        {"subtype 2^63", setKey("subtype", [] { return real(9223372036854775808.0); })},
        {"other subtype", setKey("subtype", [] { return number(0x41424344); })},
        {"no subtype", remove("subtype")},
        {"other manufacturer", setKey("manufacturer", [] { return number(1); })},
        {"no manufacturer", remove("manufacturer")},
        {"no data", remove("data")},
        {"data as string", setKey("data", [] { return string("data"); })},
        {"data empty", setData({})},
        {"data one byte short", setData(record(0.9f, 0.9f, 0.9f), 1)},
        {"data header only, count 3", setData({0, 0, 3})},
        {"data cut inside header", setData({0, 0})},
        {"data with trailing bytes", setData(record(0.9f, 0.9f, 0.9f), 0, 4)},
        {"data with odd trailing byte", setData(record(0.9f, 0.9f, 0.9f), 0, 1)},
        {"count 4", setData({0, 0, 4, 0, 0, 1, 0, 2, 0, 2, 0})},
        {"count huge", setData({0, 0, 0x40000000u, 0, 0})},
        {"unknown parameter", setData({0, 0, 3, 0, 0, 1, 0, 3, 0})},
        {"input scope", setData({1, 0, 1, 0, 0})},
        {"unknown scope", setData({9, 0, 1, 0, 0})},
        {"element 1", setData({0, 1, 1, 0, 0})},
        {"good record then a bad one", setData({0, 0, 1, 0, bitsOf(0.9f), 0, 0, 1, 5, 0})},
        {"name as number", setKey("name", [] { return number(3); })},
        {"element names not a dictionary", setKey("element-name", [] { return string("x"); })},
    };
    for (const auto& c : cases) {
        auto au = autest::openModule();
        for (UInt32 id = 0; id < 3; ++id) {
            // The products must round to the same floats as the literals 0.1f, 0.2f and 0.3f,
            // because the check below compares exactly.
            ASSERT_EQ(au->setParameter(id, 0.1f * (id + 1)), noErr);
        }
        CFMutableDictionaryRef d = validState(*au, record(0.9f, 0.9f, 0.9f));
        c.edit(d, *au);
        EXPECT_EQ(au->restoreState(d), kAudioUnitErr_InvalidPropertyValue) << c.what;
        EXPECT_EQ(parameters(*au), (std::vector<float>{0.1f, 0.2f, 0.3f})) << c.what;
        EXPECT_EQ(presetName(*au), "Untitled") << c.what;
        CFRelease(d);
    }
    // Values that are no dictionary at all are refused as well. The last call passes 3 bytes,
    // fewer than a reference takes, so the size has to be checked before the bytes are read as a
    // pointer.
    auto au = autest::openModule();
    CFStringRef notADictionary = string("state");
    EXPECT_EQ(au->restoreState(notADictionary), kAudioUnitErr_InvalidPropertyValue);
    CFRelease(notADictionary);
    EXPECT_EQ(au->restoreState(nullptr), kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(au->setProperty(kAudioUnitProperty_ClassInfo, 0, 0, "\0\0\0", 3),
              kAudioUnitErr_InvalidPropertyValue);
}

} // namespace
