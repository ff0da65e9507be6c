/*
 * Takes a VST3 plug-in from loading to unloading: the module object opens the shared library, runs
 * its entry function and holds its factory, and the plug-in object creates component, processor
 * and controller from that factory and passes audio blocks to them. Both constructors undo a
 * partial start with the same teardown their destructors use, where null pointers and flags tell
 * how far the start got. Callers run setup, start, process calls and stop in that order; parameter
 * changes queue up between blocks and the next process call consumes them. Refusals that must stop
 * the work become HostError, while process and loadState hand the plug-in's answer back.
 */
#include "vst3_plugin.h"

#include <sys/stat.h>

#include "host_error.h"
#include "shared_library.h"

namespace tovrane::hosting {

using namespace vst3;

namespace {

#if defined(_WIN32)
constexpr const char* kModuleFolder = "/Contents/x86_64-win/";
constexpr const char* kModuleSuffix = ".vst3";
#else
constexpr const char* kModuleFolder = "/Contents/x86_64-linux/";
constexpr const char* kModuleSuffix = ".so";
#endif

// stat follows symbolic links, so a link to a bundle folder counts as a folder. A path that does
// not exist gives false and is then passed on unchanged, so the error comes from opening the
// library.
bool isFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == S_IFDIR;
}

// A code outside the table is shown as its number: 42 becomes "result 42".
std::string resultText(tresult r) {
    const struct {
        tresult value;
        const char* name;
    } names[] = {{kResultOk, "kResultOk"},
                 {kResultFalse, "kResultFalse"},
                 {kNoInterface, "kNoInterface"},
                 {kInvalidArgument, "kInvalidArgument"},
                 {kNotImplemented, "kNotImplemented"},
                 {kInternalError, "kInternalError"},
                 {kNotInitialized, "kNotInitialized"},
                 {kOutOfMemory, "kOutOfMemory"}};
    for (const auto& n : names) {
        if (n.value == r) {
            return n.name;
        }
    }
    return "result " + std::to_string(r);
}

// Throws on anything but kResultOk, kResultFalse included. Calls whose refusal is tolerated, such
// as setProcessing or connect, are therefore made without it.
void check(tresult r, const std::string& what) {
    if (r != kResultOk) {
        throw HostError(what + " answered " + resultText(r));
    }
}

// The array size bounds the search because a plug-in may fill a field to its last byte without a
// terminator: a 4-byte field holding "abcd" gives all four characters, one holding "ab", 0, "x"
// gives "ab".
template <std::size_t N> std::string text8(const char8 (&s)[N]) {
    std::size_t n = 0;
    while (n < N && s[n] != 0) {
        ++n;
    }
    return std::string(s, n);
}

} // namespace

// On Linux the folder "/p/Gain.vst3/" loses its trailing slash, gives the name "Gain.vst3", then
// "Gain", and ends as "/p/Gain.vst3/Contents/x86_64-linux/Gain.so".
std::string vst3ModulePath(const std::string& bundleOrModule) {
    if (!isFolder(bundleOrModule)) {
        return bundleOrModule;
    }
    std::string bundle = bundleOrModule;
    // With a trailing slash left on, the text after the last separator would be empty. The size
    // test keeps the root "/" from shrinking to nothing.
    while (bundle.size() > 1 && bundle.back() == '/') {
        bundle.pop_back();
    }
    const auto slash = bundle.find_last_of("/\\");
    std::string name = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
    // Cuts the last extension only, so "My.Synth.vst3" keeps "My.Synth". A name whose only dot
    // comes first stays whole.
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return bundle + kModuleFolder + name + kModuleSuffix;
}

Vst3Module::Vst3Module(const std::string& bundleOrModule) : path_(vst3ModulePath(bundleOrModule)) {
    std::string error;
    library_ = openLibrary(path_, error);
    if (library_ == nullptr) {
        throw HostError("cannot load VST3 module " + path_ + ": " + error);
    }
    // The destructor does not run for an object whose constructor throws, so each failure from
    // here on has to unload the library itself.
    try {
#if defined(_WIN32)
        // InitDll is optional on Windows.
        if (auto init = reinterpret_cast<InitDllProc>(findSymbol(library_, "InitDll"))) {
            if (!init()) {
                throw HostError("InitDll of " + path_ + " returned false");
            }
            entered_ = true;
        }
#else
        auto entry = reinterpret_cast<ModuleEntryProc>(findSymbol(library_, "ModuleEntry"));
        // Unlike InitDll in the other branch, this entry function is required.
        if (entry == nullptr) {
            throw HostError(path_ + " exports no ModuleEntry");
        }
        if (!entry(library_)) {
            throw HostError("ModuleEntry of " + path_ + " returned false");
        }
        // Set only after the entry function returned true, so that unload calls the exit function
        // only for an entry that succeeded.
        entered_ = true;
#endif
        auto getFactory =
            reinterpret_cast<GetFactoryProc>(findSymbol(library_, "GetPluginFactory"));
        if (getFactory == nullptr) {
            throw HostError(path_ + " exports no GetPluginFactory");
        }
        // The reference that comes with the returned pointer is ours, and unload releases it.
        factory_ = getFactory();
        if (factory_ == nullptr) {
            throw HostError("GetPluginFactory of " + path_ + " returned no factory");
        }
    } catch (...) {
        unload();
        throw;
    }
}

Vst3Module::~Vst3Module() {
    unload();
}

// The factory's code lives in the library, so the factory goes first, then the exit function runs,
// and only then is the library closed. Each step clears its own mark, which lets this run after a
// partial load and makes a second call do nothing.
void Vst3Module::unload() {
    if (factory_ != nullptr) {
        factory_->release();
        factory_ = nullptr;
    }
    if (library_ == nullptr) {
        return;
    }
    if (entered_) {
#if defined(_WIN32)
        if (auto exit = reinterpret_cast<ExitDllProc>(findSymbol(library_, "ExitDll"))) {
            exit();
        }
#else
        if (auto exit = reinterpret_cast<ModuleExitProc>(findSymbol(library_, "ModuleExit"))) {
            exit();
        }
#endif
        entered_ = false;
    }
    closeLibrary(library_);
    library_ = nullptr;
}

PFactoryInfo Vst3Module::factoryInfo() {
    PFactoryInfo info{};
    check(factory_->getFactoryInfo(&info), "getFactoryInfo of " + path_);
    return info;
}

std::vector<Vst3ClassInfo> Vst3Module::classes() {
    std::vector<Vst3ClassInfo> list;
    void* object = nullptr;
    IPluginFactory2* factory2 = nullptr;
    // A successful query adds a reference, which is released after the loop.
    if (factory_->queryInterface(IPluginFactory2::iid.bytes, &object) == kResultOk) {
        factory2 = static_cast<IPluginFactory2*>(object);
    }
    const int32 count = factory_->countClasses();
    for (int32 k = 0; k < count; ++k) {
        Vst3ClassInfo c;
        PClassInfo2 info2{};
        // The choice is made for each class: when the newer call fails for one index, that class
        // falls back to the basic record and its remaining fields stay empty.
        if (factory2 != nullptr && factory2->getClassInfo2(k, &info2) == kResultOk) {
            std::copy(info2.cid, info2.cid + 16, c.cid.bytes);
            c.category = text8(info2.category);
            c.name = text8(info2.name);
            c.subCategories = text8(info2.subCategories);
            c.vendor = text8(info2.vendor);
            c.version = text8(info2.version);
            c.sdkVersion = text8(info2.sdkVersion);
            c.classFlags = info2.classFlags;
        } else {
            PClassInfo info{};
            if (factory_->getClassInfo(k, &info) != kResultOk) {
                // A class that answers neither call is left out, so a position in the list can
                // differ from the factory's index.
                continue;
            }
            std::copy(info.cid, info.cid + 16, c.cid.bytes);
            c.category = text8(info.category);
            c.name = text8(info.name);
        }
        list.push_back(c);
    }
    if (factory2 != nullptr) {
        factory2->release();
    }
    return list;
}

Vst3ClassInfo Vst3Module::effectClass() {
    for (const Vst3ClassInfo& c : classes()) {
        if (c.category == kVstAudioEffectClass) {
            return c;
        }
    }
    throw HostError(path_ + " has no class of category \"" + kVstAudioEffectClass + "\"");
}

// Success with a null object counts as failure too, so callers need no null test. The returned
// reference belongs to the caller.
void* Vst3Module::createRaw(const Uid& cid, const Uid& iid) {
    void* object = nullptr;
    const tresult r = factory_->createInstance(cid.bytes, iid.bytes, &object);
    if (r != kResultOk || object == nullptr) {
        throw HostError("createInstance of class " + vst3UidText(cid) + " in " + path_ +
                        " answered " + resultText(r));
    }
    return object;
}

Vst3Plugin::Vst3Plugin(const std::string& bundleOrModule, const Vst3PluginOptions& options)
    : Vst3Plugin(std::make_shared<Vst3Module>(bundleOrModule), options) {}

Vst3Plugin::Vst3Plugin(std::shared_ptr<Vst3Module> module, const Vst3PluginOptions& options)
    : module_(std::move(module)), options_(options), host_(std::make_unique<Vst3HostApplication>()),
      handler_(std::make_unique<Vst3ComponentHandler>()),
      inputChanges_(
          std::make_unique<Vst3ParameterChanges>(options.queueCapacity, options.pointCapacity)),
      outputChanges_(
          std::make_unique<Vst3ParameterChanges>(options.queueCapacity, options.pointCapacity)) {
    // As in the module, no destructor follows a throwing constructor, so close undoes whichever
    // steps of open were completed.
    try {
        open();
    } catch (...) {
        close();
        throw;
    }
}

// close runs while the members still exist, so the handler and the module's code are there for the
// plug-in's last calls.
Vst3Plugin::~Vst3Plugin() {
    close();
}

// The order hosts follow: the component first, then its controller, connected when both offer
// connection points, given our handler and then the component's state.
void Vst3Plugin::open() {
    const Vst3ClassInfo effect = module_->effectClass();
    const std::string& path = module_->path();
    component_ = module_->create<IComponent>(effect.cid);
    void* object = nullptr;
    // The processor is a second interface of the component, with a reference of its own that close
    // releases separately.
    if (component_->queryInterface(IAudioProcessor::iid.bytes, &object) != kResultOk ||
        object == nullptr) {
        throw HostError("the component of " + path + " is no IAudioProcessor");
    }
    processor_ = static_cast<IAudioProcessor*>(object);
    FUnknown* context = options_.hostContext ? host_.get() : nullptr;
    check(component_->initialize(context), "the component's initialize in " + path);
    // The flag follows the check, so a component that refused initialize is released without
    // terminate.
    componentInitialized_ = true;

    // Still holds the processor's pointer, which must not pass for a controller if the query
    // leaves it untouched.
    object = nullptr;
    if (component_->queryInterface(IEditController::iid.bytes, &object) == kResultOk &&
        object != nullptr) {
        controller_ = static_cast<IEditController*>(object);
        // One object serves as both sides and has been initialised above. controllerInitialized_
        // stays false so that close does not terminate it twice.
        controllerIsComponent_ = true;
    } else {
        TUID controllerId{};
        // A component that names no controller class is accepted, but one that names a class the
        // factory cannot create makes open throw.
        if (component_->getControllerClassId(controllerId) == kResultOk) {
            Uid cid{};
            std::copy(controllerId, controllerId + 16, cid.bytes);
            controller_ = module_->create<IEditController>(cid);
            check(controller_->initialize(context), "the controller's initialize in " + path);
            controllerInitialized_ = true;
        }
    }
    if (controller_ == nullptr) {
        return;
    }
    if (!controllerIsComponent_) {
        void* a = nullptr;
        void* b = nullptr;
        // The second query runs only if the first succeeds, so a may hold a reference while b has
        // none. The else branch gives back whatever was obtained.
        if (component_->queryInterface(IConnectionPoint::iid.bytes, &a) == kResultOk &&
            controller_->queryInterface(IConnectionPoint::iid.bytes, &b) == kResultOk) {
            componentPoint_ = static_cast<IConnectionPoint*>(a);
            controllerPoint_ = static_cast<IConnectionPoint*>(b);
            componentPoint_->connect(controllerPoint_);
            controllerPoint_->connect(componentPoint_);
        } else {
            if (a != nullptr) {
                static_cast<IConnectionPoint*>(a)->release();
            }
            if (b != nullptr) {
                static_cast<IConnectionPoint*>(b)->release();
            }
        }
    }
    controller_->setComponentHandler(handler_.get());
    Vst3MemoryStream state;
    if (component_->getState(&state) == kResultOk) {
        // Writing left the position at the end of the state; the controller has to read from the
        // first byte.
        state.rewind();
        controller_->setComponentState(&state);
    }
}

// Undoes open in reverse and ignores the plug-in's answers, since it runs from the destructor and
// while another exception is being handled.
void Vst3Plugin::close() {
    if (started_) {
        processor_->setProcessing(0);
        component_->setActive(0);
        started_ = false;
    }
    if (componentPoint_ != nullptr) {
        componentPoint_->disconnect(controllerPoint_);
        controllerPoint_->disconnect(componentPoint_);
        componentPoint_->release();
        controllerPoint_->release();
        componentPoint_ = controllerPoint_ = nullptr;
    }
    if (controller_ != nullptr) {
        // The handler is deleted with this object, so the controller must drop it before the
        // references go.
        controller_->setComponentHandler(nullptr);
        if (controllerInitialized_) {
            controller_->terminate();
            controllerInitialized_ = false;
        }
        controller_->release();
        controller_ = nullptr;
    }
    if (componentInitialized_) {
        component_->terminate();
        componentInitialized_ = false;
    }
    if (processor_ != nullptr) {
        processor_->release();
        processor_ = nullptr;
    }
    if (component_ != nullptr) {
        component_->release();
        component_ = nullptr;
    }
}

// Call it before start: VST3 expects setupProcessing while the component is inactive.
void Vst3Plugin::setup(int32 sampleSize, double sampleRate, int32 maxBlock, int32 processMode) {
    SpeakerArrangement in = SpeakerArr::kStereo;
    SpeakerArrangement out = SpeakerArr::kStereo;
    check(processor_->setBusArrangements(&in, 1, &out, 1), "setBusArrangements(stereo, stereo)");
    if (processor_->canProcessSampleSize(sampleSize) != kResultTrue) {
        throw HostError(std::string("the plug-in cannot process ") +
                        (sampleSize == kSample64 ? "64" : "32") + "-bit samples");
    }
    ProcessSetup setup{processMode, sampleSize, maxBlock, sampleRate};
    check(processor_->setupProcessing(setup), "setupProcessing at " + std::to_string(sampleRate) +
                                                  " Hz, blocks up to " + std::to_string(maxBlock));
    // The stereo process calls leave the mode as it is, so it is recorded here. The sample size
    // serves callers of processAsSetUp; the stereo calls write it again for their own buffers.
    data_.processMode = processMode;
    data_.symbolicSampleSize = sampleSize;
}

void Vst3Plugin::start() {
    check(component_->setActive(1), "setActive(true)");
    // Set as soon as the component is active, so close deactivates it even if stop is never
    // called.
    started_ = true;
    // Optional for the plug-in: a refusal here means it does not care.
    processor_->setProcessing(1);
}

void Vst3Plugin::stop() {
    if (!started_) {
        return;
    }
    processor_->setProcessing(0);
    // Cleared before the check, so when setActive is refused and this throws, close does not
    // repeat the two calls.
    started_ = false;
    check(component_->setActive(0), "setActive(false)");
}

// Points of one parameter share a queue. With the default capacity of 16, it is the 17th different
// parameter before a process call that throws, not the 17th point.
void Vst3Plugin::addChange(ParamID id, int32 offset, ParamValue value) {
    Vst3ParamQueue* queue = inputChanges_->queue(id);
    int32 index = 0;
    if (queue == nullptr || queue->addPoint(offset, value, index) != kResultOk) {
        throw HostError("more parameter changes in one block than the host's lists hold");
    }
}

// Controller and processor do not learn of a host's edit from each other, so each is told: the
// controller now, the processor with the next block.
void Vst3Plugin::setParameter(ParamID id, ParamValue value) {
    if (controller_ != nullptr) {
        controller_->setParamNormalized(id, value);
    }
    addChange(id, 0, value);
}

// The channel pointers are copied into members because the bus records need a modifiable pointer
// array, and data_ keeps pointing at it after the call returns.
template <typename Sample>
tresult Vst3Plugin::processStereo(Sample* const* in, Sample* const* out, int32 frames) {
    if constexpr (sizeof(Sample) == sizeof(Sample32)) {
        in32_[0] = in[0];
        in32_[1] = in[1];
        out32_[0] = out[0];
        out32_[1] = out[1];
        setStereoProcessData(data_, inputBus_, outputBus_, in32_, out32_, frames);
    } else {
        in64_[0] = in[0];
        in64_[1] = in[1];
        out64_[0] = out[0];
        out64_[1] = out[1];
        setStereoProcessData(data_, inputBus_, outputBus_, in64_, out64_, frames);
    }
    // Set on every call because processData lets callers put other lists in the record.
    data_.inputParameterChanges = inputChanges_.get();
    // Cleared before the call, not after, so the plug-in's reports stay readable until the next
    // block.
    outputChanges_->clear();
    data_.outputParameterChanges = outputChanges_.get();
    const tresult r = processor_->process(data_);
    // Cleared whatever the answer, so the changes of a refused block are not sent again with the
    // next one.
    inputChanges_->clear();
    return r;
}

tresult Vst3Plugin::process(float* const* in, float* const* out, int32 frames) {
    return processStereo(in, out, frames);
}

tresult Vst3Plugin::process(double* const* in, double* const* out, int32 frames) {
    return processStereo(in, out, frames);
}

std::vector<unsigned char> Vst3Plugin::saveState() {
    Vst3MemoryStream stream;
    check(component_->getState(&stream), "getState of " + module_->path());
    return stream.bytes();
}

tresult Vst3Plugin::loadState(const std::vector<unsigned char>& bytes) {
    Vst3MemoryStream stream(bytes);
    const tresult r = component_->setState(&stream);
    if (r == kResultOk && controller_ != nullptr) {
        // The component has moved the first stream's position by reading, so the controller gets a
        // fresh one that starts at 0. The controller's own answer does not affect the result.
        Vst3MemoryStream again(bytes);
        controller_->setComponentState(&again);
    }
    return r;
}

std::vector<ParameterInfo> Vst3Plugin::parameters() {
    std::vector<ParameterInfo> list;
    if (controller_ == nullptr) {
        return list;
    }
    const int32 count = controller_->getParameterCount();
    for (int32 k = 0; k < count; ++k) {
        ParameterInfo info{};
        // Entries the controller refuses are skipped, so a position in the list can differ from
        // the controller's index.
        if (controller_->getParameterInfo(k, info) == kResultOk) {
            list.push_back(info);
        }
    }
    return list;
}

// Gives an empty text both without a controller and when the controller refuses the value.
std::string Vst3Plugin::valueText(ParamID id, ParamValue value) {
    String128 text{};
    if (controller_ == nullptr ||
        controller_->getParamStringByValue(id, value, text) != kResultOk) {
        return "";
    }
    // A plug-in may fill all 128 units without a terminator; ending the text here limits it to
    // 127.
    text[127] = 0;
    return vst3Text(text);
}

} // namespace tovrane::hosting
