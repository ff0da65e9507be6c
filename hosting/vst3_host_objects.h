#pragma once

// The objects a VST3 host hands to a plug-in: its application context, the component handler
// the controller reports edits to, a memory stream for saved states and the parameter-change
// lists of a process call.
//
// Each counts its references atomically, as any object crossing the interface must, but is
// owned by the host side that made it and deleted by that owner only: a plug-in that releases
// one more time than it added cannot free host memory.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "vst3_interfaces.h"

namespace tovrane::hosting {

// FUnknown for a host object that answers its own interface (and FUnknown) only.
template <typename Interface> class Vst3HostObject : public Interface {
  public:
    vst3::tresult PLUGIN_API queryInterface(const vst3::TUID iid, void** object) override {
        if (object == nullptr) {
            return vst3::kInvalidArgument;
        }
        if (vst3::sameUid(iid, vst3::FUnknown::iid) || vst3::sameUid(iid, Interface::iid)) {
            *object = static_cast<Interface*>(this);
            addRef();
            return vst3::kResultOk;
        }
        *object = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 PLUGIN_API addRef() override {
        return references_.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    vst3::uint32 PLUGIN_API release() override {
        return references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    }

  protected:
    Vst3HostObject() = default;
    ~Vst3HostObject() = default;

  private:
    std::atomic<vst3::uint32> references_{1};
};

// The context passed to initialize: the host's name, and no objects to make (this host connects
// no processor and controller through messages).
class Vst3HostApplication final : public Vst3HostObject<vst3::IHostApplication> {
  public:
    vst3::tresult PLUGIN_API getName(vst3::String128 name) override;
    vst3::tresult PLUGIN_API createInstance(vst3::TUID cid, vst3::TUID iid, void** object) override;
};

// Records what the controller reports. Any thread: a controller may edit from its own.
class Vst3ComponentHandler final : public Vst3HostObject<vst3::IComponentHandler> {
  public:
    struct Edit {
        vst3::ParamID id;
        vst3::ParamValue value;
    };

    vst3::tresult PLUGIN_API beginEdit(vst3::ParamID id) override;
    vst3::tresult PLUGIN_API performEdit(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult PLUGIN_API endEdit(vst3::ParamID id) override;
    vst3::tresult PLUGIN_API restartComponent(vst3::int32 flags) override;

    std::vector<Edit> edits() const;
    vst3::int32 restartFlags() const { return restartFlags_.load(std::memory_order_relaxed); }

  private:
    mutable std::mutex mutex_;
    std::vector<Edit> edits_;
    std::atomic<vst3::int32> restartFlags_{0};
};

// A growable byte stream with a read and write position, as hosts pass to getState and setState.
// chunkLimit, when not 0, hands out at most that many bytes per read, as hosts that stream from
// disk do.
class Vst3MemoryStream final : public Vst3HostObject<vst3::IBStream> {
  public:
    Vst3MemoryStream() = default;
    explicit Vst3MemoryStream(std::vector<unsigned char> bytes, std::size_t chunkLimit = 0);

    vst3::tresult PLUGIN_API read(void* buffer, vst3::int32 numBytes,
                                  vst3::int32* numBytesRead) override;
    vst3::tresult PLUGIN_API write(void* buffer, vst3::int32 numBytes,
                                   vst3::int32* numBytesWritten) override;
    vst3::tresult PLUGIN_API seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult PLUGIN_API tell(vst3::int64* pos) override;

    const std::vector<unsigned char>& bytes() const { return bytes_; }
    void rewind() { position_ = 0; }

  private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
    std::size_t chunkLimit_ = 0;
};

// The points of one parameter within a block.
class Vst3ParamQueue final : public Vst3HostObject<vst3::IParamValueQueue> {
  public:
    struct Point {
        vst3::int32 offset;
        vst3::ParamValue value;
    };

    vst3::ParamID PLUGIN_API getParameterId() override { return id_; }
    vst3::ParamID id() const { return id_; }
    vst3::int32 PLUGIN_API getPointCount() override;
    vst3::tresult PLUGIN_API getPoint(vst3::int32 index, vst3::int32& sampleOffset,
                                      vst3::ParamValue& value) override;
    vst3::tresult PLUGIN_API addPoint(vst3::int32 sampleOffset, vst3::ParamValue value,
                                      vst3::int32& index) override;

    void reset(vst3::ParamID id);
    void reserve(std::size_t points) { points_.reserve(points); }
    // Appends as given, unsorted and unchecked, for tests that hand a plug-in odd lists.
    void appendRaw(vst3::int32 offset, vst3::ParamValue value) {
        points_.push_back({offset, value});
    }
    const std::vector<Point>& points() const { return points_; }

  private:
    vst3::ParamID id_ = 0;
    std::vector<Point> points_;
};

// The queues of one process call. Storage is reserved up front, so filling and reading the
// lists allocates nothing while the capacity holds: addParameterData refuses beyond it.
class Vst3ParameterChanges final : public Vst3HostObject<vst3::IParameterChanges> {
  public:
    explicit Vst3ParameterChanges(int queueCapacity = 16, int pointCapacity = 64);

    vst3::int32 PLUGIN_API getParameterCount() override { return used_; }
    vst3::IParamValueQueue* PLUGIN_API getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* PLUGIN_API addParameterData(const vst3::ParamID& id,
                                                        vst3::int32& index) override;

    // The queue of id, made if there is none; null when full.
    Vst3ParamQueue* queue(vst3::ParamID id);
    // The queue of id if the list has one, for reading what a plug-in reported.
    const Vst3ParamQueue* find(vst3::ParamID id) const;
    void clear() { used_ = 0; }
    bool empty() const { return used_ == 0; }

  private:
    std::vector<Vst3ParamQueue> queues_;
    vst3::int32 used_ = 0;
};

// Points data at one stereo input and one stereo output bus over the caller's channel arrays,
// frames long; the caller may re-point the arrays' entries between calls. The parameter-change
// lists and the process mode are left as they are.
template <typename Sample>
void setStereoProcessData(vst3::ProcessData& data, vst3::AudioBusBuffers& inputBus,
                          vst3::AudioBusBuffers& outputBus, Sample** inputs, Sample** outputs,
                          vst3::int32 frames) {
    static_assert(sizeof(Sample) == sizeof(vst3::Sample32) ||
                  sizeof(Sample) == sizeof(vst3::Sample64));
    inputBus.numChannels = outputBus.numChannels = 2;
    inputBus.silenceFlags = outputBus.silenceFlags = 0;
    if constexpr (sizeof(Sample) == sizeof(vst3::Sample32)) {
        inputBus.channelBuffers32 = inputs;
        outputBus.channelBuffers32 = outputs;
        data.symbolicSampleSize = vst3::kSample32;
    } else {
        inputBus.channelBuffers64 = inputs;
        outputBus.channelBuffers64 = outputs;
        data.symbolicSampleSize = vst3::kSample64;
    }
    data.numSamples = frames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
}

// UTF-16 interface text as UTF-8 (the texts plug-ins give are nearly always ASCII).
std::string vst3Text(const vst3::TChar* text, std::size_t capacity = 128);
// UTF-8 (ASCII) as interface text, cut to fit, always terminated.
void vst3SetText(const std::string& from, vst3::TChar* to, std::size_t capacity = 128);
// A class ID as 32 hex digits, its bytes in memory order.
std::string vst3UidText(const vst3::Uid& uid);

} // namespace tovrane::hosting
