#pragma once

// A minimal VST3 host for the effect's suite: the bundle's module loaded by hosting/vst3_plugin
// through its exported entry only, hosting's memory stream and parameter-change lists, and a
// processor set up as hosts do it, step by step so that a test can take any step out of order.

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host_error.h"
#include "vst3_interfaces.h"
#include "vst3_plugin.h"

namespace tovrane::vst3test {

using namespace vst3;

// The bundle's module, loaded by hosting/vst3_plugin as a host loads it.
class Module {
  public:
    Module() {
        try {
            loaded_ = std::make_shared<hosting::Vst3Module>(TOVRANE_VST3_PATH);
        } catch (const hosting::HostError& e) {
            error_ = e.what();
        }
    }
    // The module stays loaded for the program's life: instances may outlive a test's scope.
    IPluginFactory* factory() const { return loaded_ ? &loaded_->factory() : nullptr; }
    const std::shared_ptr<hosting::Vst3Module>& loaded() const { return loaded_; }
    const std::string& error() const { return error_; }

  private:
    std::shared_ptr<hosting::Vst3Module> loaded_;
    std::string error_;
};

inline Module& module() {
    static Module loaded;
    return loaded;
}

using Changes = hosting::Vst3ParameterChanges;
using MemoryStream = hosting::Vst3MemoryStream;

// Appends the points as given, unsorted and with repeats, for the lists a test hands the effect.
inline void addPoints(Changes& changes, ParamID id,
                      std::initializer_list<std::pair<int32, ParamValue>> points) {
    hosting::Vst3ParamQueue* queue = changes.queue(id);
    ASSERT_NE(queue, nullptr) << "more queues than the list holds";
    for (const auto& [offset, value] : points) {
        queue->appendRaw(offset, value);
    }
}

template <typename Interface> Interface* create(const Uid& cid) {
    void* object = nullptr;
    if (module().factory() == nullptr ||
        module().factory()->createInstance(cid.bytes, Interface::iid.bytes, &object) != kResultOk) {
        return nullptr;
    }
    return static_cast<Interface*>(object);
}

// A processor instance with both interfaces; seed draws the noise seeds as for the chains.
struct Instance {
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;

    explicit Instance(const Uid& cid, unsigned seed = 1234) {
        std::srand(seed);
        component = create<IComponent>(cid);
        if (component != nullptr) {
            void* p = nullptr;
            component->queryInterface(IAudioProcessor::iid.bytes, &p);
            processor = static_cast<IAudioProcessor*>(p);
        }
    }
    ~Instance() {
        if (processor != nullptr) {
            processor->release();
        }
        if (component != nullptr) {
            component->release();
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // initialize, stereo, setupProcessing, setActive and setProcessing, as hosts do.
    bool start(int32 sampleSize, double rate = 44100.0, int32 maxBlock = 8192) {
        SpeakerArrangement stereo = SpeakerArr::kStereo;
        ProcessSetup setup{kRealtime, sampleSize, maxBlock, rate};
        return component->initialize(nullptr) == kResultOk &&
               processor->setBusArrangements(&stereo, 1, &stereo, 1) == kResultTrue &&
               processor->setupProcessing(setup) == kResultOk &&
               component->setActive(1) == kResultOk && processor->setProcessing(1) == kResultOk;
    }

    template <typename Sample>
    tresult process(Sample** in, Sample** out, int32 frames, IParameterChanges* changes = nullptr,
                    IParameterChanges* outputChanges = nullptr) {
        AudioBusBuffers inBus{};
        AudioBusBuffers outBus{};
        ProcessData data{};
        hosting::setStereoProcessData(data, inBus, outBus, in, out, frames);
        data.inputParameterChanges = changes;
        data.outputParameterChanges = outputChanges;
        return processor->process(data);
    }
};

} // namespace tovrane::vst3test
