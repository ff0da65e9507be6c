// The module's entry: GetPluginFactory and its factory of the two classes, and the load and
// unload calls (ModuleEntry and ModuleExit on Linux, InitDll and ExitDll on Windows).

#include <cstring>
#include <new>

#include "class_ids.h"
#include "controller.h"
#include "plugin_factory.h"
#include "processor.h"
#include "text16.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#define TOVRANE_EXPORT
#else
#define TOVRANE_EXPORT __attribute__((visibility("default")))
#endif

namespace tovrane::vst3fx {

namespace {

using namespace vst3;

template <std::size_t N> void copyText(char8 (&to)[N], const char* from) {
    std::strncpy(to, from, N - 1);
    to[N - 1] = 0;
}

template <std::size_t N> void copyText(char16 (&to)[N], const char* from) {
    toText16(from, to, static_cast<int>(N));
}

struct ClassFacts {
    const Uid& uid;
    const char* category;
    const char* name;
    uint32 flags;
    const char* subCategories;
};

const ClassFacts kClasses[] = {
    {kProcessorUid, kVstAudioEffectClass, kEffectName, kDistributable, kSubCategories},
    {kControllerUid, kVstComponentControllerClass, kEffectName, 0, ""},
};
constexpr int32 kClassCount = 2;

template <typename Info> void fillCommon(const ClassFacts& facts, Info& info) {
    std::memset(&info, 0, sizeof info);
    copyUid(facts.uid, info.cid);
    info.cardinality = PClassInfo::kManyInstances;
    copyText(info.category, facts.category);
    copyText(info.name, facts.name);
}

template <typename Info> void fillVersioned(const ClassFacts& facts, Info& info) {
    fillCommon(facts, info);
    info.classFlags = facts.flags;
    copyText(info.subCategories, facts.subCategories);
    copyText(info.vendor, kVendor);
    copyText(info.version, kVersion);
    copyText(info.sdkVersion, kVstVersionString);
}

// One factory for the module's lifetime; it is never deleted, so its count is not kept. It
// touches no instance, so none of its calls races with any instance's audio call.
class Factory final : public IPluginFactory3 {
  public:
    // Any thread, may race with the audio call: a constant answer.
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (object == nullptr) {
            return kInvalidArgument;
        }
        if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginFactory::iid) ||
            sameUid(iid, IPluginFactory2::iid) || sameUid(iid, IPluginFactory3::iid)) {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // Any thread, may race with the audio call: no count is kept.
    uint32 PLUGIN_API addRef() override { return 1; }
    // Any thread, may race with the audio call: no count is kept.
    uint32 PLUGIN_API release() override { return 1; }

    // Any thread, may race with the audio call: a constant answer.
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr) {
            return kInvalidArgument;
        }
        std::memset(info, 0, sizeof *info);
        copyText(info->vendor, kVendor);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    // Any thread, may race with the audio call: a constant answer.
    int32 PLUGIN_API countClasses() override { return kClassCount; }
    // Any thread, may race with the audio call: a constant answer.
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        if (info == nullptr || index < 0 || index >= kClassCount) {
            return kInvalidArgument;
        }
        fillCommon(kClasses[index], *info);
        return kResultOk;
    }
    // Any thread, may race with the audio call of other instances: it touches only the new one.
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** object) override {
        if (object == nullptr) {
            return kInvalidArgument;
        }
        *object = nullptr;
        FUnknown* made = nullptr;
        if (sameUid(cid, kProcessorUid)) {
            made = static_cast<IComponent*>(new (std::nothrow) Processor());
        } else if (sameUid(cid, kControllerUid)) {
            made = static_cast<IEditController*>(new (std::nothrow) Controller());
        } else {
            return kNoInterface;
        }
        if (made == nullptr) {
            return kOutOfMemory;
        }
        const tresult result = made->queryInterface(iid, object);
        made->release();
        return result;
    }
    // Any thread, may race with the audio call: a constant answer.
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (info == nullptr || index < 0 || index >= kClassCount) {
            return kInvalidArgument;
        }
        fillVersioned(kClasses[index], *info);
        return kResultOk;
    }
    // Any thread, may race with the audio call: a constant answer.
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (info == nullptr || index < 0 || index >= kClassCount) {
            return kInvalidArgument;
        }
        fillVersioned(kClasses[index], *info);
        return kResultOk;
    }
    // Any thread, may race with the audio call: the context is not kept, touches nothing.
    tresult PLUGIN_API setHostContext(FUnknown* /*context*/) override { return kResultOk; }
};

Factory factory;

} // namespace

} // namespace tovrane::vst3fx

// Any thread, any time, may race with the audio call: the factory is one static object.
extern "C" TOVRANE_EXPORT vst3::IPluginFactory* PLUGIN_API GetPluginFactory() {
    return &tovrane::vst3fx::factory;
}

#if defined(_WIN32)
// The loader's thread, right after loading, before any other call: races with nothing.
extern "C" bool InitDll() {
    return true;
}
// The loader's thread, after the last instance is released, before unloading: races with nothing.
extern "C" bool ExitDll() {
    return true;
}
// The system's loader, at load and unload, with no instance alive: races with nothing.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
#else
// The loader's thread, right after loading, before any other call: races with nothing.
extern "C" TOVRANE_EXPORT bool ModuleEntry(void* /*sharedLibraryHandle*/) {
    return true;
}
// The loader's thread, after the last instance is released, before unloading: races with nothing.
extern "C" TOVRANE_EXPORT bool ModuleExit() {
    return true;
}
#endif
