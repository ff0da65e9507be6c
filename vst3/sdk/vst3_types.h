#pragma once

// The scalar types, result codes, calling convention and 16-byte identifiers of the VST3 binary
// interface, written from its published facts. Everything here crosses the module boundary, so
// the sizes are checked below.

#include <cstddef>
#include <cstdint>

// Every interface method and the module's exported entry use this convention. It only changes
// anything on 32-bit Windows; x86-64 has one convention, which GCC uses either way.
#if defined(_WIN32)
#define PLUGIN_API __stdcall
#else
#define PLUGIN_API
#endif

// Windows hosts lay identifiers out as COM GUIDs and use COM's result codes; other systems use
// the plain byte order and small result codes.
#if defined(_WIN32)
#define TOVRANE_VST3_COM_LAYOUT 1
#else
#define TOVRANE_VST3_COM_LAYOUT 0
#endif

namespace vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using FIDString = const char8*; // a class or interface identifier passed as 16 bytes
using String128 = TChar[128];
using CString = const char8*;

using ParamID = uint32;
using ParamValue = double;
using SampleRate = double;
using TSamples = int64;
using TQuarterNotes = double;
using Sample32 = float;
using Sample64 = double;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using AttrID = const char8*;

#if TOVRANE_VST3_COM_LAYOUT
constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = kResultOk;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
constexpr tresult kNoInterface = -1;
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = kResultOk;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;
#endif

// A class or interface identifier as it travels: 16 bytes.
using TUID = char8[16];

struct Uid {
    char8 bytes[16];
};

// The identifier published as the four 32-bit words of its GUID text
// "AAAAAAAA-BBBB-BBBB-CCCC-CCCCDDDDDDDD". In the COM layout the first word and the two halves of
// the second are stored least significant byte first (the GUID's Data1, Data2, Data3); every
// other byte, and every byte of the plain layout, in the text's order.
constexpr Uid makeUid(uint32 a, uint32 b, uint32 c, uint32 d) {
    const auto byte = [](uint32 word, int shift) {
        return static_cast<char8>(static_cast<uint8>(word >> shift));
    };
#if TOVRANE_VST3_COM_LAYOUT
    return Uid{{byte(a, 0), byte(a, 8), byte(a, 16), byte(a, 24), byte(b, 16), byte(b, 24),
                byte(b, 0), byte(b, 8), byte(c, 24), byte(c, 16), byte(c, 8), byte(c, 0),
                byte(d, 24), byte(d, 16), byte(d, 8), byte(d, 0)}};
#else
    return Uid{{byte(a, 24), byte(a, 16), byte(a, 8), byte(a, 0), byte(b, 24), byte(b, 16),
                byte(b, 8), byte(b, 0), byte(c, 24), byte(c, 16), byte(c, 8), byte(c, 0),
                byte(d, 24), byte(d, 16), byte(d, 8), byte(d, 0)}};
#endif
}

// Whether the 16 bytes at id are uid.
inline bool sameUid(const char8* id, const Uid& uid) {
    if (id == nullptr) {
        return false;
    }
    for (int k = 0; k < 16; ++k) {
        if (id[k] != uid.bytes[k]) {
            return false;
        }
    }
    return true;
}

inline void copyUid(const Uid& uid, char8* to) {
    for (int k = 0; k < 16; ++k) {
        to[k] = uid.bytes[k];
    }
}

static_assert(sizeof(Uid) == 16 && sizeof(TUID) == 16, "identifiers are 16 bytes");
static_assert(sizeof(TChar) == 2, "interface text is UTF-16");
static_assert(sizeof(String128) == 256, "String128");

} // namespace vst3
