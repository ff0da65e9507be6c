#pragma once

// Scalar types and result codes of the Mac programming interfaces, with their published names and
// values, for building Audio Unit code on a system that does not provide them.

#include <cstdint>

typedef std::uint8_t UInt8;
typedef std::int8_t SInt8;
typedef std::uint16_t UInt16;
typedef std::int16_t SInt16;
typedef std::uint32_t UInt32;
typedef std::int32_t SInt32;
typedef std::uint64_t UInt64;
typedef std::int64_t SInt64;
typedef float Float32;
typedef double Float64;
typedef unsigned char Boolean;
typedef SInt32 OSStatus;
typedef SInt16 OSErr;
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
typedef char* Ptr;
typedef Ptr* Handle;

enum : OSStatus {
    noErr = 0,
    paramErr = -50,
    memFullErr = -108,
    unimpErr = -4,
};
