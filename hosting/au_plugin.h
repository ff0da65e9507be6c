#pragma once

// Loads the Audio Unit module as a host does: reads its registration, opens the module, finds the
// entry the registration names and drives one instance through component calls only.

#include <cstdint>
#include <string>
#include <vector>

#include "AudioUnit.h"
#include "component_call.h"

namespace tovrane::hosting {

class AuPlugin {
  public:
    // dlopen, find the entry, open an instance. Throws HostError.
    explicit AuPlugin(const std::string& modulePath);
    ~AuPlugin(); // close selector, then unload
    AuPlugin(const AuPlugin&) = delete;
    AuPlugin& operator=(const AuPlugin&) = delete;

    // Both buses, Float32, non-interleaved (or interleaved with the second form).
    OSStatus setStreamFormat(double sampleRate, std::uint32_t channels);
    OSStatus setStreamFormat(const AudioStreamBasicDescription& format);
    OSStatus initialize();
    OSStatus uninitialize();
    OSStatus reset();
    OSStatus setParameter(std::uint32_t id, float value);
    OSStatus getParameter(std::uint32_t id, float& value);
    struct ParameterInfo {
        std::string name;
        float minValue, maxValue, defaultValue;
        std::uint32_t flags, unit;
    };
    OSStatus parameterInfo(std::uint32_t id, ParameterInfo& info);

    // Renders frames of `channels` separate Float32 buffers (in may equal out: in place). The
    // input reaches the unit through the render callback, pointed at the caller's buffers.
    OSStatus render(const float* const* in, float* const* out, std::uint32_t frames);

    // Lower level: the input callback copies from source (or points the unit at its buffers when
    // byReference) and adds inputFlags; renderList then renders into io as given. Both inline,
    // since render() makes them for every block.
    void setInput(const AudioBufferList* source, AudioUnitRenderActionFlags inputFlags = 0,
                  bool byReference = false) {
        inputSource_ = source;
        inputFlags_ = inputFlags;
        inputByReference_ = byReference;
    }
    OSStatus renderList(AudioUnitRenderActionFlags& flags, AudioBufferList& io,
                        std::uint32_t frames) {
        const OSStatus result =
            audioUnitRender(entry_, &instance_, &flags, &timeStamp_, 0, frames, &io);
        timeStamp_.mSampleTime += frames;
        return result;
    }
    OSStatus connectInput(bool connected); // installs or removes the render callback
    // The first input buffer the unit last rendered from (after the callback ran).
    const void* lastInputData() const { return lastInputData_; }

    OSStatus getPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32* size, Boolean* writable);
    OSStatus getProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         void* data, UInt32* size);
    OSStatus setProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                         const void* data, UInt32 size);
    OSStatus setUInt32Property(AudioUnitPropertyID id, UInt32 value);
    OSStatus scheduleParameters(const AudioUnitParameterEvent* events, UInt32 count);
    OSStatus saveState(CFPropertyListRef& state); // the caller releases state
    OSStatus restoreState(CFPropertyListRef state);

    std::uint32_t version(); // version selector
    double latencySeconds();
    double tailSeconds();
    std::string componentCodes(); // type/subtype/manufacturer, e.g. "aufx/Tvmo/Tvrn"
    const ComponentDescription& description() const { return instance_.description; }

    ComponentEntry entry() const { return entry_; }
    ComponentInstance instance() { return &instance_; }

  private:
    static OSStatus inputCallback(void* refCon, AudioUnitRenderActionFlags* ioActionFlags,
                                  const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                  UInt32 inNumberFrames, AudioBufferList* ioData);
    // The callback's copying form, apart from it so that the by-reference form stays short.
    static void copyInput(const AudioBufferList& source, AudioBufferList& ioData, UInt32 buffers,
                          UInt32 bytesPerChannel);
    double globalFloat64(AudioUnitPropertyID id);
    // Sizes the lists render() passes for channels_ buffers; done whenever channels_ changes.
    void shapeRenderLists();

    void* module_ = nullptr;
    ComponentEntry entry_ = nullptr;
    ComponentInstanceRecord instance_{};
    const AudioBufferList* inputSource_ = nullptr;
    AudioUnitRenderActionFlags inputFlags_ = 0;
    bool inputByReference_ = false;
    const void* lastInputData_ = nullptr;
    std::uint32_t channels_ = 2;
    std::vector<AudioBuffer> inputList_;  // render()'s input list
    std::vector<AudioBuffer> outputList_; // render()'s output list
    AudioTimeStamp timeStamp_{};
};

// A buffer list over separate channel buffers, in storage that list() keeps valid.
class ChannelBufferList {
  public:
    ChannelBufferList(std::uint32_t buffers, std::uint32_t channelsPerBuffer, std::uint32_t frames,
                      float* const* data);
    AudioBufferList& list() { return *reinterpret_cast<AudioBufferList*>(storage_.data()); }

  private:
    std::vector<AudioBuffer> storage_;
};

} // namespace tovrane::hosting
