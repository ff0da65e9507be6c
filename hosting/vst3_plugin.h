#pragma once

// Loads a VST3 plug-in as a host does: the bundle's module for this platform (dlopen and
// ModuleEntry, or LoadLibrary and InitDll), its factory from GetPluginFactory, and an effect
// class as a component with its audio processor and edit controller (the same object or the
// class the component names). Everything goes through the interfaces the module hands out.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vst3_host_objects.h"
#include "vst3_interfaces.h"

namespace tovrane::hosting {

// The symbolic sample size a processor is set up with for Sample (float or double) buffers.
template <typename Sample> constexpr vst3::int32 vst3SampleSize() {
    static_assert(sizeof(Sample) == sizeof(float) || sizeof(Sample) == sizeof(double));
    return sizeof(Sample) == sizeof(float) ? vst3::kSample32 : vst3::kSample64;
}

// The module inside a bundle folder NAME.vst3/ for this platform
// (Contents/x86_64-linux/NAME.so, Contents/x86_64-win/NAME.vst3); any other path as it is.
std::string vst3ModulePath(const std::string& bundleOrModule);

struct Vst3ClassInfo {
    vst3::Uid cid{};
    std::string category;
    std::string name;
    // From the factory's second version; empty (and 0) when it has none.
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;
    vst3::uint32 classFlags = 0;
};

class Vst3Module {
  public:
    // A bundle folder or a module file. Throws HostError naming the path and the step that failed.
    explicit Vst3Module(const std::string& bundleOrModule);
    ~Vst3Module(); // releases the factory, ModuleExit or ExitDll, unloads
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    const std::string& path() const { return path_; }
    vst3::IPluginFactory& factory() { return *factory_; }

    vst3::PFactoryInfo factoryInfo();
    std::vector<Vst3ClassInfo> classes();
    // The first class of the audio module category; throws HostError when there is none.
    Vst3ClassInfo effectClass();

    // createInstance for the interface's ID. Throws HostError with the answer when it fails.
    template <typename Interface> Interface* create(const vst3::Uid& cid) {
        return static_cast<Interface*>(createRaw(cid, Interface::iid));
    }
    void* createRaw(const vst3::Uid& cid, const vst3::Uid& iid);

  private:
    void unload();

    std::string path_;
    void* library_ = nullptr;
    vst3::IPluginFactory* factory_ = nullptr;
    bool entered_ = false; // ModuleEntry or InitDll returned true: call the exit at the end
};

struct Vst3PluginOptions {
    // false: initialize gets a null context, as some hosts and test programs pass.
    bool hostContext = true;
    // Queue and point capacity of the parameter-change lists handed to process.
    int queueCapacity = 16;
    int pointCapacity = 64;
};

// One instance of the module's effect class, initialised, its controller given the component's
// state and our component handler. Main-thread calls unless said otherwise.
class Vst3Plugin {
  public:
    // Loads the module itself; throws HostError.
    explicit Vst3Plugin(const std::string& bundleOrModule, const Vst3PluginOptions& options = {});
    explicit Vst3Plugin(std::shared_ptr<Vst3Module> module, const Vst3PluginOptions& options = {});
    // Stops and deactivates when started, terminates both sides and releases them.
    ~Vst3Plugin();
    Vst3Plugin(const Vst3Plugin&) = delete;
    Vst3Plugin& operator=(const Vst3Plugin&) = delete;

    Vst3Module& module() { return *module_; }
    vst3::IComponent& component() { return *component_; }
    vst3::IAudioProcessor& processor() { return *processor_; }
    // Null when the effect has no controller.
    vst3::IEditController* controller() { return controller_; }
    bool controllerIsComponent() const { return controllerIsComponent_; }
    Vst3ComponentHandler& handler() { return *handler_; }

    // Stereo in and out, then setupProcessing. Throws HostError naming the refused call.
    void setup(vst3::int32 sampleSize, double sampleRate, vst3::int32 maxBlock,
               vst3::int32 processMode = vst3::kRealtime);
    // setActive(true) and setProcessing(true); stop() the reverse. Throw HostError on refusal.
    void start();
    void stop();
    bool started() const { return started_; }

    // A point for the next process call. setParameter is a host's edit: the controller's value
    // and a point at offset 0.
    void addChange(vst3::ParamID id, vst3::int32 offset, vst3::ParamValue value);
    void setParameter(vst3::ParamID id, vst3::ParamValue value);
    Vst3ParameterChanges& inputChanges() { return *inputChanges_; }
    // What the last process call reported.
    Vst3ParameterChanges& outputChanges() { return *outputChanges_; }

    // One call over stereo buffers (in may be out), with the queued changes, which are cleared
    // after it. Audio thread; allocates nothing. Returns the plug-in's answer.
    vst3::tresult process(float* const* in, float* const* out, vst3::int32 frames);
    vst3::tresult process(double* const* in, double* const* out, vst3::int32 frames);
    // The record the calls fill, for callers that hand the plug-in something else.
    vst3::ProcessData& processData() { return data_; }
    vst3::tresult processAsSetUp() { return processor_->process(data_); }

    // The component's getState. Throws HostError when it refuses.
    std::vector<unsigned char> saveState();
    // The component's setState and, when it accepts, the controller's setComponentState, as a
    // host that restores a project does. Returns the component's answer.
    vst3::tresult loadState(const std::vector<unsigned char>& bytes);

    // The controller's parameters; empty without a controller.
    std::vector<vst3::ParameterInfo> parameters();
    std::string valueText(vst3::ParamID id, vst3::ParamValue value);
    vst3::uint32 latency() { return processor_->getLatencySamples(); }

  private:
    void open();
    void close();
    template <typename Sample>
    vst3::tresult processStereo(Sample* const* in, Sample* const* out, vst3::int32 frames);

    std::shared_ptr<Vst3Module> module_;
    Vst3PluginOptions options_;
    std::unique_ptr<Vst3HostApplication> host_;
    std::unique_ptr<Vst3ComponentHandler> handler_;
    std::unique_ptr<Vst3ParameterChanges> inputChanges_;
    std::unique_ptr<Vst3ParameterChanges> outputChanges_;

    vst3::IComponent* component_ = nullptr;
    vst3::IAudioProcessor* processor_ = nullptr;
    vst3::IEditController* controller_ = nullptr;
    bool controllerIsComponent_ = false;
    bool componentInitialized_ = false;
    bool controllerInitialized_ = false;
    vst3::IConnectionPoint* componentPoint_ = nullptr;
    vst3::IConnectionPoint* controllerPoint_ = nullptr;
    bool started_ = false;

    vst3::AudioBusBuffers inputBus_{};
    vst3::AudioBusBuffers outputBus_{};
    vst3::Sample32* in32_[2] = {};
    vst3::Sample32* out32_[2] = {};
    vst3::Sample64* in64_[2] = {};
    vst3::Sample64* out64_[2] = {};
    vst3::ProcessData data_{};
};

} // namespace tovrane::hosting
