// The library's entry: VSTPluginMain (also exported as main) and, on Windows, DllMain. The host
// calls it from one thread, before any call to the instance it makes.

#include "tovrane.h"
#include "vst_calls.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#define TOVRANE_EXPORT
#else
#define TOVRANE_EXPORT __attribute__((visibility("default")))
#endif

// Made in tovrane.cpp, beside the effect's members.
extern template class VstCalls<Tovrane>;

extern "C" TOVRANE_EXPORT AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
    if (audioMaster == nullptr ||
        audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    try {
        return VstCalls<Tovrane>::create();
    } catch (...) {
        return nullptr;
    }
}

#if defined(_WIN32)
// The second export name comes from the module definition file.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
#else
// C++ does not allow a function called main that returns a pointer, so the second export is the
// same entry under the assembler name "main".
extern "C" TOVRANE_EXPORT AEffect* vstMainEntry(audioMasterCallback audioMaster) __asm__("main");
extern "C" AEffect* vstMainEntry(audioMasterCallback audioMaster) {
    return VSTPluginMain(audioMaster);
}
#endif
