#pragma once

// Elements of an Audio Unit's scopes: parameter storage, element names, and for the input and
// output buses their stream format, buffers and (input) render callback.

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "AudioUnit.h"

class AUElement {
  public:
    AUElement() = default;
    virtual ~AUElement();
    AUElement(const AUElement&) = delete;
    AUElement& operator=(const AUElement&) = delete;

    // Indexed storage of count values, identifiers 0 to count - 1, each 0.0 at first.
    void UseIndexedParameters(UInt32 count);
    UInt32 GetNumberOfParameters() const { return mParameterCount; }
    bool HasParameter(AudioUnitParameterID id) const { return id < mParameterCount; }
    // Both throw kAudioUnitErr_InvalidParameter for an identifier without a slot.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID id) const;
    void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value);
    // For the render path: the caller has checked the identifier.
    AudioUnitParameterValue GetParameterUnchecked(AudioUnitParameterID id) const {
        return mParameters[id].load(std::memory_order_relaxed);
    }

    // The host-given name, or null; the element keeps its own reference.
    CFStringRef GetName() const { return mName; }
    void SetName(CFStringRef name);

  private:
    std::unique_ptr<std::atomic<AudioUnitParameterValue>[]> mParameters;
    UInt32 mParameterCount = 0;
    CFStringRef mName = nullptr;
};

// A bus: 32-bit float linear PCM, packed, separate buffers per channel unless interleaved.
class AUIOElement : public AUElement {
  public:
    AUIOElement();

    const AudioStreamBasicDescription& GetStreamFormat() const { return mFormat; }
    void SetStreamFormat(const AudioStreamBasicDescription& format);
    UInt32 NumberChannels() const { return mFormat.mChannelsPerFrame; }
    bool IsInterleaved() const {
        return (mFormat.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
    }
    // The buffer shape follows from the format; it is kept beside it because every render
    // checks lists against it, while the format changes only outside rendering.
    UInt32 NumberBuffers() const { return mNumberBuffers; }
    UInt32 ChannelsPerBuffer() const { return mChannelsPerBuffer; }

    // Buffers for maxFrames frames, made while initialising, freed on uninitialise.
    void AllocateBuffer(UInt32 maxFrames);
    void DeallocateBuffer();

    // Points the buffer list at the element's own memory for frames frames.
    AudioBufferList& PrepareBuffer(UInt32 frames) {
        mList->mNumberBuffers = mNumberBuffers; // a callback may have changed the count
        const UInt32 bytes = frames * mChannelsPerBuffer * UInt32(sizeof(Float32));
        const std::size_t valuesPerBuffer = std::size_t(mStorageFrames) * mChannelsPerBuffer;
        for (UInt32 b = 0; b < mNumberBuffers; ++b) {
            mList->mBuffers[b] =
                AudioBuffer{mChannelsPerBuffer, bytes, mStorage.data() + b * valuesPerBuffer};
        }
        return *mList;
    }
    // Points the buffer list at other memory of the same shape (the host's, or the input's).
    void SetBufferList(const AudioBufferList& other) {
        mList->mNumberBuffers = mNumberBuffers;
        for (UInt32 b = 0; b < mNumberBuffers; ++b) {
            mList->mBuffers[b] = other.mBuffers[b];
        }
    }
    AudioBufferList& GetBufferList() { return *mList; }

    // True when list has this bus's shape and every buffer holds frames frames.
    bool BufferListFits(const AudioBufferList& list, UInt32 frames) const {
        if (list.mNumberBuffers != mNumberBuffers) {
            return false;
        }
        const std::size_t bytes = BufferBytes(frames);
        for (UInt32 b = 0; b < mNumberBuffers; ++b) {
            if (!BufferFits(list.mBuffers[b], bytes)) {
                return false;
            }
        }
        return true;
    }
    // BufferListFits, then SetBufferList: for the host's list on every render.
    bool SetBufferListIfFits(const AudioBufferList& list, UInt32 frames) {
        if (!BufferListFits(list, frames)) {
            return false;
        }
        SetBufferList(list);
        return true;
    }

    // The usual valid formats of this platform, and the default one.
    static bool IsSupportedFormat(const AudioStreamBasicDescription& format);
    static AudioStreamBasicDescription CanonicalFormat(Float64 sampleRate, UInt32 channels,
                                                       bool interleaved);

  private:
    void ShapeList(UInt32 buffers);
    // Counted in 64 bits: a product that wraps must not let a short buffer through.
    std::size_t BufferBytes(UInt32 frames) const {
        return std::size_t(frames) * mChannelsPerBuffer * sizeof(Float32);
    }
    bool BufferFits(const AudioBuffer& buffer, std::size_t bytes) const {
        return buffer.mData != nullptr && buffer.mNumberChannels == mChannelsPerBuffer &&
               buffer.mDataByteSize >= bytes;
    }

    AudioStreamBasicDescription mFormat;
    UInt32 mNumberBuffers = 0;
    UInt32 mChannelsPerBuffer = 0;
    std::vector<Float32> mStorage;
    UInt32 mStorageFrames = 0;
    std::vector<AudioBuffer> mListMemory; // holds the list header and its buffers
    AudioBufferList* mList = nullptr;
};

class AUInputElement : public AUIOElement {
  public:
    void SetInputCallback(const AURenderCallbackStruct& callback) { mCallback = callback; }
    bool HasInput() const { return mCallback.inputProc != nullptr; }
    // Calls the host's callback with the element's own buffers; it may fill them or point them
    // elsewhere. The result is checked against the bus shape. Inline: once per render.
    OSStatus PullInput(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                       UInt32 inFrames) {
        if (!HasInput()) {
            return kAudioUnitErr_NoConnection;
        }
        AudioBufferList& list = PrepareBuffer(inFrames);
        const OSStatus result = mCallback.inputProc(mCallback.inputProcRefCon, &ioActionFlags,
                                                    &inTimeStamp, 0, inFrames, &list);
        if (result != noErr) {
            return result;
        }
        return BufferListFits(list, inFrames) ? noErr : static_cast<OSStatus>(paramErr);
    }

  private:
    AURenderCallbackStruct mCallback{nullptr, nullptr};
};

class AUOutputElement : public AUIOElement {};

// One scope's elements.
class AUScope {
  public:
    void Initialize(AudioUnitScope scope, UInt32 count);
    UInt32 GetNumberOfElements() const { return static_cast<UInt32>(mElements.size()); }
    // Null when the element does not exist.
    AUElement* GetElement(AudioUnitElement element) const {
        return element < mElements.size() ? mElements[element].get() : nullptr;
    }
    // Null when the element does not exist or is no bus. Looked up without a type check: the
    // render path asks for its buses several times per call.
    AUIOElement* GetIOElement(AudioUnitElement element) const {
        return element < mIOElements.size() ? mIOElements[element] : nullptr;
    }

  private:
    std::vector<std::unique_ptr<AUElement>> mElements;
    std::vector<AUIOElement*> mIOElements; // the same elements as buses, or all null
};
