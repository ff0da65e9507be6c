#pragma once

// The COM-style base every interface derives from, the byte stream the host hands over for
// state, and the initialisation interface of every class a factory makes.
//
// Interfaces are classes of pure virtual methods in their published order, with no data and no
// virtual destructor, so each object starts with a pointer to a table of exactly those methods:
// the order is the binary interface (tests/vst3 checks each method's slot).

#include "vst3_types.h"

namespace vst3 {

class FUnknown {
  public:
    virtual tresult PLUGIN_API queryInterface(const TUID iid, void** object) = 0;
    virtual uint32 PLUGIN_API addRef() = 0;
    virtual uint32 PLUGIN_API release() = 0;

    static constexpr Uid iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

// Seek modes of IBStream::seek.
enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

class IBStream : public FUnknown {
  public:
    virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult PLUGIN_API tell(int64* pos) = 0;

    static constexpr Uid iid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
};

class IPluginBase : public FUnknown {
  public:
    // context is the host's object (IHostApplication and others, asked with queryInterface).
    virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
    virtual tresult PLUGIN_API terminate() = 0;

    static constexpr Uid iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

static_assert(sizeof(FUnknown) == sizeof(void*), "an interface is one table pointer");

} // namespace vst3
