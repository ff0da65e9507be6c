/*
 * Fixes the numbers and memory layouts by which a host and an Audio Unit talk to each other. A
 * call arrives as a selector, names its target by identifier, scope and element, and answers with
 * an OSStatus. Sound travels in an AudioBufferList whose shape follows from an
 * AudioStreamBasicDescription, and a unit's input is pulled through an AURenderCallback. The two
 * sides are built separately, so values, field order and field widths must not change.
 */
#pragma once

// The Audio Unit version 2 programming interface: data types, selectors, property and parameter
// identifiers, scopes, render flags and error codes, with their published names and values.

#include "Components.h"
#include "CoreFoundation.h"
#include "MacTypes.h"

typedef ComponentInstance AudioUnit;
// These identifiers are all plain UInt32, so the compiler does not notice a scope and an element
// passed in the wrong order.
typedef UInt32 AudioUnitPropertyID;
typedef UInt32 AudioUnitScope;
typedef UInt32 AudioUnitElement;
typedef UInt32 AudioUnitParameterID;
typedef Float32 AudioUnitParameterValue;
typedef UInt32 AudioUnitParameterOptions;
typedef UInt32 AudioUnitRenderActionFlags;
typedef UInt32 AudioFormatID;
typedef UInt32 AudioFormatFlags;

// Component selectors of the Audio Unit calls.
enum : SInt16 {
    kAudioUnitInitializeSelect = 0x0001,
    kAudioUnitUninitializeSelect = 0x0002,
    kAudioUnitGetPropertyInfoSelect = 0x0003,
    kAudioUnitGetPropertySelect = 0x0004,
    kAudioUnitSetPropertySelect = 0x0005,
    kAudioUnitGetParameterSelect = 0x0006,
    kAudioUnitSetParameterSelect = 0x0007,
    kAudioUnitResetSelect = 0x0009,
    // AUBase::ComponentEntryDispatch tests for this selector first and sends the others to
    // DispatchSelector.
    kAudioUnitRenderSelect = 0x000E,
    kAudioUnitScheduleParametersSelect = 0x0011,
};

// AUBase keeps an AUScope for global, input and output.
enum : AudioUnitScope {
    kAudioUnitScope_Global = 0,
    kAudioUnitScope_Input = 1,
    kAudioUnitScope_Output = 2,
    kAudioUnitScope_Group = 3,
    kAudioUnitScope_Part = 4,
};

enum : AudioUnitPropertyID {
    kAudioUnitProperty_ClassInfo = 0,
    kAudioUnitProperty_SampleRate = 2,
    kAudioUnitProperty_ParameterList = 3,
    kAudioUnitProperty_ParameterInfo = 4,
    kAudioUnitProperty_StreamFormat = 8,
    kAudioUnitProperty_ElementCount = 11,
    kAudioUnitProperty_Latency = 12,
    kAudioUnitProperty_SupportedNumChannels = 13,
    kAudioUnitProperty_MaximumFramesPerSlice = 14,
    kAudioUnitProperty_ParameterValueStrings = 16,
    kAudioUnitProperty_TailTime = 20,
    // AUEffectBase answers this one and InPlaceProcessing itself, both as a UInt32 in the global
    // scope.
    kAudioUnitProperty_BypassEffect = 21,
    kAudioUnitProperty_SetRenderCallback = 23,
    kAudioUnitProperty_InPlaceProcessing = 29,
    kAudioUnitProperty_ElementName = 30,
};

// The codes are negative, so none can be mistaken for noErr, which is zero.
enum : OSStatus {
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    // PullInput returns this when the input bus has no callback.
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_PropertyNotInUse = -10850,
    kAudioUnitErr_Initialized = -10849,
};

// Each action is a single bit, so set and clear them with masks and leave the others alone.
enum : AudioUnitRenderActionFlags {
    kAudioUnitRenderAction_PreRender = 1u << 2,
    kAudioUnitRenderAction_PostRender = 1u << 3,
    // On input data this starts AUEffectBase's hold-off countdown; on output it tells the host
    // that the block is silent.
    kAudioUnitRenderAction_OutputIsSilence = 1u << 4,
    kAudioUnitRenderAction_PostRenderError = 1u << 8,
};

enum : AudioUnitParameterOptions {
    // With this set, whoever receives the parameter info must release cfNameString.
    kAudioUnitParameterFlag_CFNameRelease = 1u << 4,
    kAudioUnitParameterFlag_HasCFNameString = 1u << 27,
    kAudioUnitParameterFlag_CanRamp = 1u << 25,
    kAudioUnitParameterFlag_IsReadable = 1u << 30,
    // The unsigned literal matters here, because bit 31 does not fit a signed 32-bit int.
    kAudioUnitParameterFlag_IsWritable = 1u << 31,
};

typedef UInt32 AudioUnitParameterUnit;
enum : AudioUnitParameterUnit {
    kAudioUnitParameterUnit_Generic = 0,
};

enum : OSType {
    // The code is spelled as a number because the value of a multi-character literal is left to
    // the compiler: 'a' is 0x61, 'u' 0x75, 'f' 0x66 and 'x' 0x78.
    kAudioUnitType_Effect = 0x61756678, // 'aufx'
};

enum : AudioFormatID {
    kAudioFormatLinearPCM = 0x6C70636D, // 'lpcm'
};

enum : AudioFormatFlags {
    kAudioFormatFlagIsFloat = 1u << 0,
    kAudioFormatFlagIsBigEndian = 1u << 1,
    kAudioFormatFlagIsSignedInteger = 1u << 2,
    kAudioFormatFlagIsPacked = 1u << 3,
    // When this is set, the byte counts per frame and per packet describe one channel's buffer,
    // not all channels together.
    kAudioFormatFlagIsNonInterleaved = 1u << 5,
    // This is 1 + 8 = 9, or 41 with the non-interleaved bit. The big-endian bit is absent, so
    // native means little-endian here.
    kAudioFormatFlagsNativeFloatPacked = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked,
};

// For linear PCM a packet is one frame, so the bytes per packet equal the bytes per frame.
struct AudioStreamBasicDescription {
    Float64 mSampleRate;
    AudioFormatID mFormatID;
    AudioFormatFlags mFormatFlags;
    UInt32 mBytesPerPacket;
    UInt32 mFramesPerPacket;
    UInt32 mBytesPerFrame;
    UInt32 mChannelsPerFrame;
    UInt32 mBitsPerChannel;
    UInt32 mReserved;
};

struct AudioBuffer {
    UInt32 mNumberChannels;
    // Counts bytes, not frames: 512 frames of one Float32 channel take 2048.
    UInt32 mDataByteSize;
    void* mData;
};

// A variable-length structure: sizeof covers a single buffer, so a longer list needs memory
// allocated for it, and plain assignment copies just the first entry.
struct AudioBufferList {
    UInt32 mNumberBuffers;
    AudioBuffer mBuffers[1]; // mNumberBuffers entries
};

struct SMPTETime {
    SInt16 mSubframes;
    SInt16 mSubframeDivisor;
    UInt32 mCounter;
    UInt32 mType;
    UInt32 mFlags;
    SInt16 mHours;
    SInt16 mMinutes;
    SInt16 mSeconds;
    SInt16 mFrames;
};

struct AudioTimeStamp {
    Float64 mSampleTime;
    UInt64 mHostTime;
    Float64 mRateScalar;
    UInt64 mWordClockTime;
    SMPTETime mSMPTETime;
    // Tells which of the time fields hold valid values; check it before using one.
    UInt32 mFlags;
    UInt32 mReserved;
};

// The list goes both ways: the callback may fill the buffers it is given or replace their pointers
// with its own.
typedef OSStatus (*AURenderCallback)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                     const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                     UInt32 inNumberFrames, AudioBufferList* ioData);

struct AURenderCallbackStruct {
    AURenderCallback inputProc;
    // Handed back unchanged as the callback's first argument, so what it points to must outlive
    // the callback's registration.
    void* inputProcRefCon;
};

struct AudioUnitParameterInfo {
    // Holds at most 51 characters and the terminating zero.
    char name[52];
    CFStringRef unitName;
    UInt32 clumpID;
    CFStringRef cfNameString;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    AudioUnitParameterOptions flags;
};

typedef UInt32 AUParameterEventType;
enum : AUParameterEventType {
    kParameterEvent_Immediate = 1,
    kParameterEvent_Ramped = 2,
};

struct AudioUnitParameterEvent {
    AudioUnitScope scope;
    AudioUnitElement element;
    AudioUnitParameterID parameter;
    AUParameterEventType eventType;
    // The eventType decides which member is valid, immediate or ramp, and reading the other gives
    // meaningless values.
    union {
        struct {
            // Signed because a ramp may have begun in an earlier buffer: one starting at frame 400
            // of a 512-frame buffer has offset -112 in the next.
            SInt32 startBufferOffset;
            UInt32 durationInFrames;
            AudioUnitParameterValue startValue;
            AudioUnitParameterValue endValue;
        } ramp;
        struct {
            UInt32 bufferOffset;
            AudioUnitParameterValue value;
        } immediate;
    } eventValues;
};

// The counts are signed because negative values are wildcards; -1 for both means any count, as
// long as input and output agree.
struct AUChannelInfo {
    SInt16 inChannels;
    SInt16 outChannels;
};
