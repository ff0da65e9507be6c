/*
 * Stores parameter values, names, bus formats and sample memory for the elements of a scope. A bus
 * derives its buffer count and channels per buffer from its format, and ShapeList builds a
 * matching AudioBufferList whose data pointers stay null until a render points them at memory.
 * Setting the format comes before AllocateBuffer, which sizes the storage from it. AUScope owns
 * the elements and keeps a parallel list of bus pointers under the same indices.
 */
#include "AUScopeElement.h"

#include <cstddef>
#include <cstring>

AUElement::~AUElement() {
    if (mName != nullptr) {
        CFRelease(mName);
    }
}

void AUElement::UseIndexedParameters(UInt32 count) {
    // A second call replaces the table and loses the old values, so it must not run while another
    // thread reads parameters.
    mParameters.reset(new std::atomic<AudioUnitParameterValue>[count]);
    for (UInt32 i = 0; i < count; ++i) {
        mParameters[i].store(0.0f, std::memory_order_relaxed);
    }
    mParameterCount = count;
}

AudioUnitParameterValue AUElement::GetParameter(AudioUnitParameterID id) const {
    if (!HasParameter(id)) {
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
    }
    return GetParameterUnchecked(id);
}

void AUElement::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
    if (!HasParameter(id)) {
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidParameter);
    }
    // Relaxed order is enough because each value stands alone and publishes no other data.
    mParameters[id].store(value, std::memory_order_relaxed);
}

void AUElement::SetName(CFStringRef name) {
    // Retaining before releasing keeps the string alive when the same name is set again.
    if (name != nullptr) {
        CFRetain(name);
    }
    if (mName != nullptr) {
        CFRelease(mName);
    }
    mName = name;
}

AUIOElement::AUIOElement() {
    // A default format also gives mList a valid target from construction on.
    SetStreamFormat(CanonicalFormat(44100.0, 2, false));
}

AudioStreamBasicDescription AUIOElement::CanonicalFormat(Float64 sampleRate, UInt32 channels,
                                                         bool interleaved) {
    AudioStreamBasicDescription f{};
    f.mSampleRate = sampleRate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked |
                     (interleaved ? 0u : static_cast<UInt32>(kAudioFormatFlagIsNonInterleaved));
    // Interleaved stereo takes 8 bytes per frame; with separate buffers the figure covers one
    // channel, so it is 4.
    f.mBytesPerFrame = sizeof(Float32) * (interleaved ? channels : 1);
    f.mBytesPerPacket = f.mBytesPerFrame;
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = channels;
    f.mBitsPerChannel = 32;
    return f;
}

bool AUIOElement::IsSupportedFormat(const AudioStreamBasicDescription& f) {
    const bool interleaved = (f.mFormatFlags & kAudioFormatFlagIsNonInterleaved) == 0;
    // The expected description is built from the candidate's own rate and channel count, then
    // compared. Non-interleaved stereo claiming 8 bytes per frame fails, as 4 is expected, and one
    // extra flag bit fails too.
    const AudioStreamBasicDescription c =
        CanonicalFormat(f.mSampleRate, f.mChannelsPerFrame, interleaved);
    return f.mSampleRate > 0.0 && f.mChannelsPerFrame > 0 && f.mFormatID == c.mFormatID &&
           f.mFormatFlags == c.mFormatFlags && f.mBytesPerFrame == c.mBytesPerFrame &&
           f.mBytesPerPacket == c.mBytesPerPacket && f.mFramesPerPacket == 1 &&
           f.mBitsPerChannel == 32;
}

void AUIOElement::ShapeList(UInt32 buffers) {
    // The header (mNumberBuffers and padding) takes the room of one AudioBuffer entry.
    static_assert(offsetof(AudioBufferList, mBuffers) <= sizeof(AudioBuffer), "header fits");
    // Two buffers take three entries, the first making room for the header. The assignment may
    // move the memory, so mList is taken again and earlier references to the list go stale.
    mListMemory.assign(buffers + 1, AudioBuffer{0, 0, nullptr});
    mList = reinterpret_cast<AudioBufferList*>(mListMemory.data());
    mList->mNumberBuffers = buffers;
    for (UInt32 b = 0; b < buffers; ++b) {
        mList->mBuffers[b] = AudioBuffer{ChannelsPerBuffer(), 0, nullptr};
    }
}

void AUIOElement::AllocateBuffer(UInt32 maxFrames) {
    // The count is widened before multiplying; 1156 frames of stereo need 2312 values.
    mStorage.assign(static_cast<std::size_t>(maxFrames) * NumberChannels(), 0.0f);
    mStorageFrames = maxFrames;
    // Reshaping also clears pointers into the storage just replaced.
    ShapeList(NumberBuffers());
}

void AUIOElement::DeallocateBuffer() {
    // Assigning an empty vector gives the memory back, where clear() would keep the capacity.
    mStorage = std::vector<Float32>();
    mStorageFrames = 0;
    ShapeList(NumberBuffers());
}

void AUIOElement::SetStreamFormat(const AudioStreamBasicDescription& format) {
    mFormat = format;
    // Both shape values must be set before ShapeList, which reads the channels per buffer. The
    // sample storage is not resized here, so a new format needs AllocateBuffer again before
    // rendering.
    mNumberBuffers = IsInterleaved() ? 1 : mFormat.mChannelsPerFrame;
    mChannelsPerBuffer = IsInterleaved() ? mFormat.mChannelsPerFrame : 1;
    ShapeList(mNumberBuffers);
}

void AUScope::Initialize(AudioUnitScope scope, UInt32 count) {
    // This destroys the existing elements, so pointers obtained from the scope earlier become
    // invalid.
    mElements.clear();
    mIOElements.clear();
    for (UInt32 i = 0; i < count; ++i) {
        AUIOElement* bus = nullptr;
        if (scope == kAudioUnitScope_Input) {
            auto input = std::make_unique<AUInputElement>();
            bus = input.get();
            mElements.push_back(std::move(input));
        } else if (scope == kAudioUnitScope_Output) {
            auto output = std::make_unique<AUOutputElement>();
            bus = output.get();
            mElements.push_back(std::move(output));
        } else {
            mElements.push_back(std::make_unique<AUElement>());
        }
        // A null is stored for an element that is no bus, which keeps both vectors the same
        // length.
        mIOElements.push_back(bus);
    }
}
