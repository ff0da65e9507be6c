#pragma once

// A minimal VST3 host for the effect's suite: the bundle's module loaded by hosting/vst3_plugin
// through its exported entry only, a memory stream, parameter-change queues, and a processor set
// up as hosts do it.

#include <cstdlib>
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

// Host objects live on the test's stack: their counts are not kept.
template <typename Interface> class HostObject : public Interface {
  public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (sameUid(iid, FUnknown::iid) || sameUid(iid, Interface::iid)) {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

class MemoryStream final : public HostObject<IBStream> {
  public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<unsigned char> bytes) : bytes(std::move(bytes)) {}
    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override {
        const std::size_t n = std::min<std::size_t>(numBytes, bytes.size() - at);
        std::copy(bytes.begin() + at, bytes.begin() + at + n, static_cast<unsigned char*>(buffer));
        at += n;
        if (numBytesRead != nullptr) {
            *numBytesRead = static_cast<int32>(n);
        }
        return kResultOk;
    }
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
        const auto* p = static_cast<unsigned char*>(buffer);
        bytes.insert(bytes.end(), p, p + numBytes);
        if (numBytesWritten != nullptr) {
            *numBytesWritten = numBytes;
        }
        return kResultOk;
    }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kNotImplemented; }
    tresult PLUGIN_API tell(int64* pos) override {
        *pos = static_cast<int64>(at);
        return kResultOk;
    }
    std::vector<unsigned char> bytes;
    std::size_t at = 0;
};

class Queue final : public HostObject<IParamValueQueue> {
  public:
    Queue(ParamID id, std::vector<std::pair<int32, double>> points)
        : id_(id), points_(std::move(points)) {}
    ParamID PLUGIN_API getParameterId() override { return id_; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32>(points_.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, ParamValue& value) override {
        if (index < 0 || index >= getPointCount()) {
            return kInvalidArgument;
        }
        offset = points_[index].first;
        value = points_[index].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 offset, ParamValue value, int32& index) override {
        index = getPointCount();
        points_.emplace_back(offset, value);
        return kResultOk;
    }
    const std::vector<std::pair<int32, double>>& points() const { return points_; }

  private:
    ParamID id_;
    std::vector<std::pair<int32, double>> points_;
};

class Changes final : public HostObject<IParameterChanges> {
  public:
    // Room for the queues a call adds: their addresses stay put.
    Changes() { queues_.reserve(16); }
    void add(ParamID id, std::vector<std::pair<int32, double>> points) {
        queues_.emplace_back(id, std::move(points));
    }
    int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(queues_.size()); }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override {
        return index >= 0 && index < getParameterCount() ? &queues_[index] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override {
        if (queues_.size() == queues_.capacity()) {
            return nullptr;
        }
        index = getParameterCount();
        queues_.emplace_back(id, std::vector<std::pair<int32, double>>{});
        return &queues_.back();
    }
    Queue* find(ParamID id) {
        for (Queue& q : queues_) {
            if (q.getParameterId() == id) {
                return &q;
            }
        }
        return nullptr;
    }

  private:
    std::vector<Queue> queues_;
};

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
        inBus.numChannels = outBus.numChannels = 2;
        if constexpr (sizeof(Sample) == 4) {
            inBus.channelBuffers32 = in;
            outBus.channelBuffers32 = out;
        } else {
            inBus.channelBuffers64 = in;
            outBus.channelBuffers64 = out;
        }
        ProcessData data{};
        data.symbolicSampleSize = sizeof(Sample) == 4 ? kSample32 : kSample64;
        data.numSamples = frames;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = changes;
        data.outputParameterChanges = outputChanges;
        return processor->process(data);
    }
};

} // namespace tovrane::vst3test
