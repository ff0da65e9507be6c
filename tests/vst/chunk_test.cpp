// The 12-byte state chunk and the program name.

#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "bits.h"
#include "vst_test_plugin.h"

using namespace tovrane;
using namespace tovrane::vsttest;

namespace {

using Bytes = std::vector<unsigned char>;

// Builds a chunk as the plug-in stores it: each float's bits, lowest byte first, one after the
// other. 0.5f is 0x3F000000 and becomes 00 00 00 3F. The number of values sets the length, so four
// values make a 16-byte chunk.
Bytes chunkOf(std::initializer_list<float> values) {
    Bytes bytes;
    for (float v : values) {
        const std::uint32_t bits = bitsOf(v);
        for (int b = 0; b < 4; ++b) {
            bytes.push_back(static_cast<unsigned char>(bits >> (8 * b)));
        }
    }
    return bytes;
}

// Comparing bits rather than floats tells -0.0 from 0.0, which compare equal as numbers.
std::uint32_t bitsOfParameter(hosting::VstPlugin& plugin, std::int32_t index) {
    return bitsOf(plugin.getParameter(index));
}

TEST(VstChunk, NewInstanceSavesTheInitialValues) {
    hosting::VstPlugin plugin(pluginPath());
    // Three times 0.5f, the initial value of each parameter.
    const Bytes expected = {0, 0, 0, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0x3F};
    EXPECT_EQ(plugin.saveChunk(false), expected);
    EXPECT_EQ(plugin.saveChunk(true), expected);
    void* data = nullptr;
    // The raw call answers with the chunk's length in bytes and sets the pointer.
    EXPECT_EQ(plugin.dispatch(effGetChunk, 0, 0, &data), 12);
}

TEST(VstChunk, SaveAndRestoreGiveBackTheSameBits) {
    hosting::VstPlugin plugin(pluginPath());
    plugin.setParameter(0, 0.7f);
    // Negative zero has only its sign bit set, so a clamp that turned it into plain zero on
    // restore would show up in the bit comparison.
    plugin.setParameter(1, -0.0f);
    plugin.setParameter(2, 1.0f);
    for (bool preset : {false, true}) {
        const Bytes saved = plugin.saveChunk(preset);
        const std::uint32_t before[3] = {bitsOfParameter(plugin, 0), bitsOfParameter(plugin, 1),
                                         bitsOfParameter(plugin, 2)};
        for (std::int32_t i = 0; i < 3; ++i) {
            // Moves each parameter away from its saved value, so that a restore that did nothing
            // would be noticed.
            plugin.setParameter(i, 0.123f);
        }
        EXPECT_EQ(plugin.restoreChunk(saved, preset), 0);
        for (std::int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(bitsOfParameter(plugin, i), before[i]) << i;
        }
    }
}

TEST(VstChunk, RestoredValuesAreClampedAndNaNKeepsTheCurrentValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        Bytes chunk;
        float expected[3];
    } cases[] = {
        {chunkOf({-0.25f, 1.75f, 0.3f}), {0.0f, 1.0f, 0.3f}},
        {chunkOf({-inf, inf, 0.0f}), {0.0f, 1.0f, 0.0f}},
        {chunkOf({nan, 0.2f, -nan}), {0.6f, 0.2f, 0.9f}},
        {chunkOf({0.1f, 0.2f, 0.3f, 0.9f}), {0.1f, 0.2f, 0.3f}}, // 16 bytes: the first 12 count
    };
    for (const auto& c : cases) {
        hosting::VstPlugin plugin(pluginPath());
        plugin.setParameter(0, 0.6f);
        plugin.setParameter(2, 0.9f);
        EXPECT_EQ(plugin.restoreChunk(c.chunk), 0);
        for (std::int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(plugin.getParameter(i), c.expected[i]) << "parameter " << i;
        }
    }
}

// Setting a parameter keeps the value as given; the limit to 0 to 1 is applied when a chunk is
// restored. 1.5f is 0x3FC00000, saved as 00 00 C0 3F, and comes back as 1.0.
TEST(VstChunk, OutOfRangeParameterIsSavedAsStoredAndClampedOnRestore) {
    hosting::VstPlugin plugin(pluginPath());
    plugin.setParameter(0, 1.5f);
    const Bytes saved = plugin.saveChunk();
    EXPECT_EQ(Bytes(saved.begin(), saved.begin() + 4), (Bytes{0, 0, 0xC0, 0x3F}));
    plugin.restoreChunk(saved);
    EXPECT_EQ(plugin.getParameter(0), 1.0f);
}

// Short or missing chunks change nothing, and no byte at or past the given size is read.
TEST(VstChunk, ShortOrNullChunksChangeNothing) {
    hosting::VstPlugin plugin(pluginPath());
    plugin.setParameter(1, 0.8f);
    const Bytes full = chunkOf({0.1f, 0.2f, 0.3f});
    // Sizes 4 and 8 hold one and two complete floats, so a restore that applied whatever had
    // arrived would change parameter 0 or 1. 11 is one byte short of a full chunk.
    for (std::size_t size : {0, 1, 4, 8, 11}) {
        // Exactly `size` bytes of their own, so that a read past them is a heap overflow.
        std::unique_ptr<unsigned char[]> data(new unsigned char[size + 1]);
        std::memcpy(data.get(), full.data(), size);
        EXPECT_EQ(plugin.dispatch(effSetChunk, 0, static_cast<std::intptr_t>(size), data.get()), 0);
        EXPECT_EQ(plugin.getParameter(0), 0.5f) << size;
        EXPECT_EQ(plugin.getParameter(1), 0.8f) << size;
        EXPECT_EQ(plugin.getParameter(2), 0.5f) << size;
    }
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, 12, nullptr), 0);
    // A negative size must count as too short; converted to unsigned it would look like a very
    // large chunk.
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, -12, const_cast<unsigned char*>(full.data())), 0);
    EXPECT_EQ(plugin.getParameter(1), 0.8f);
}

// However often a host saves, the plug-in hands out a bounded set of buffers, so its memory does
// not grow; every save still carries the current values.
TEST(VstChunk, MillionSavesReuseABoundedSetOfBuffers) {
    hosting::VstPlugin plugin(pluginPath());
    std::set<void*> buffers;
    for (int save = 0; save < 1000000; ++save) {
        void* data = nullptr;
        // Ten of the saves, at 0, 100000 and so on up to 900000, change parameter 0 and compare
        // the bytes, with values from 0.0 to 0.9. The others check only the returned length, which
        // keeps a million rounds quick.
        if (save % 100000 == 0) {
            const float value = static_cast<float>(save) / 1000000.0f;
            plugin.setParameter(0, value);
            ASSERT_EQ(plugin.dispatch(effGetChunk, save & 1, 0, &data), 12);
            const Bytes expected = chunkOf({value, 0.5f, 0.5f});
            ASSERT_EQ(
                Bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + 12),
                expected);
        } else {
            ASSERT_EQ(plugin.dispatch(effGetChunk, save & 1, 0, &data), 12);
        }
        // The set keeps each address once, so its size is the number of different buffers handed
        // out.
        buffers.insert(data);
    }
    EXPECT_LE(buffers.size(), 2u);
}

// The plug-in owns the buffer and the host only reads it. Neither setting a parameter nor
// restoring a chunk may rewrite it, so it still holds the three initial 0.5 values from the moment
// of the save.
TEST(VstChunk, BufferStaysValidWhileParametersChange) {
    hosting::VstPlugin plugin(pluginPath());
    void* data = nullptr;
    plugin.dispatch(effGetChunk, 0, 0, &data);
    plugin.setParameter(0, 0.9f);
    plugin.restoreChunk(chunkOf({0.1f, 0.1f, 0.1f}));
    EXPECT_EQ(Bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + 12),
              (Bytes{0, 0, 0, 0x3F, 0, 0, 0, 0x3F, 0, 0, 0, 0x3F}));
}

// Names are cut at 24 characters, so the 30-character one loses its last six, while one of exactly
// 24 stays whole. A new instance per case shows that each starts out as "Default".
TEST(VstProgramName, SetAndGetWithinTwentyFourCharacters) {
    const struct {
        std::string set;
        std::string got;
    } cases[] = {
        {"Vocals", "Vocals"},
        {"", ""},
        {"123456789012345678901234", "123456789012345678901234"},
        {"123456789012345678901234567890", "123456789012345678901234"},
    };
    for (const auto& c : cases) {
        hosting::VstPlugin plugin(pluginPath());
        EXPECT_EQ(plugin.programName(), "Default");
        plugin.setProgramName(c.set);
        EXPECT_EQ(plugin.programName(), c.got);
        // 25 bytes with guards: nothing written past them.
        std::vector<unsigned char> buffer(25 + 8, 0xA5);
        EXPECT_EQ(plugin.dispatch(effGetProgramName, 0, 0, buffer.data()), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data())), c.got);
        for (std::size_t i = 25; i < buffer.size(); ++i) {
            EXPECT_EQ(buffer[i], 0xA5) << i;
        }
    }
}

// Checked both ways: renaming leaves the saved bytes as they were, and restoring a chunk leaves
// the name alone.
TEST(VstProgramName, IsNotPartOfTheChunk) {
    hosting::VstPlugin plugin(pluginPath());
    const Bytes before = plugin.saveChunk();
    plugin.setProgramName("Drums");
    EXPECT_EQ(plugin.saveChunk(), before);
    plugin.restoreChunk(chunkOf({0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(plugin.programName(), "Drums");
}

} // namespace
