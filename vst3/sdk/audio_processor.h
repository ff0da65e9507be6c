/*
 * Declares the binary contract between host and processor: plain structs the two sides share in
 * memory, and abstract interfaces called through their virtual tables. The host describes the
 * stream once in a ProcessSetup, then passes a ProcessData for each block, which leads to the
 * audio buffers, the parameter queues and the transport. Member order, field types and the order
 * of virtual methods are all part of the contract, so none may be rearranged. The assertions at
 * the end pin the struct layouts and hold only with 8-byte pointers.
 */
#pragma once

// Audio processing: speaker arrangements, the set-up the host announces, the buffers and
// parameter-change queues of one process call, and the processor interface.

#include "funknown.h"

namespace vst3 {

// Speaker arrangements are bit sets of speakers.
constexpr Speaker kSpeakerL = 1ull << 0;
constexpr Speaker kSpeakerR = 1ull << 1;
constexpr Speaker kSpeakerM = 1ull << 19;
namespace SpeakerArr {
constexpr SpeakerArrangement kEmpty = 0;
// Mono is a speaker of its own at bit 19, not the left one, so kMono and kStereo share no bits.
constexpr SpeakerArrangement kMono = kSpeakerM;
// Bits 0 and 1 give the value 3; the number of set bits is the number of channels.
constexpr SpeakerArrangement kStereo = kSpeakerL | kSpeakerR;
} // namespace SpeakerArr

// The value in use decides which pointer of AudioBusBuffers' union is read.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
constexpr uint32 kNoTail = 0;
// A marker with all bits set, not a length to count down from.
constexpr uint32 kInfiniteTail = 0xFFFFFFFFu;

// Flags of PClassInfo2::classFlags for an audio processor.
enum ComponentFlags : uint32 { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };

// Three int32 fields end at byte 12, and four bytes of padding put sampleRate at 16.
struct ProcessSetup {
    int32 processMode;
    int32 symbolicSampleSize;
    // The upper limit for ProcessData::numSamples; blocks may be shorter, so buffers are sized
    // from this and loops run on numSamples.
    int32 maxSamplesPerBlock;
    SampleRate sampleRate;
};

struct AudioBusBuffers {
    int32 numChannels;
    uint64 silenceFlags; // bit n set: channel n is all zeros
    // Both members are arrays of numChannels pointers, one for each channel. The struct does not
    // say which is valid: that follows from symbolicSampleSize in ProcessData.
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

struct Chord {
    uint8 keyNote;
    uint8 rootNote;
    int16 chordMask;
};

struct FrameRate {
    uint32 framesPerSecond;
    uint32 flags;
};

// The Valid bits in state tell which fields the host has filled in; a field whose bit is clear
// must not be relied on. A state of 0x402 is kPlaying with kTempoValid: tempo can be read, the
// time signature cannot.
struct ProcessContext {
    enum StatesAndFlags : uint32 {
        kPlaying = 1 << 1,
        kCycleActive = 1 << 2,
        kRecording = 1 << 3,
        kSystemTimeValid = 1 << 8,
        kProjectTimeMusicValid = 1 << 9,
        kTempoValid = 1 << 10,
        kBarPositionValid = 1 << 11,
        kCycleValid = 1 << 12,
        kTimeSigValid = 1 << 13,
        kSmpteValid = 1 << 14,
        kClockValid = 1 << 15,
        kContTimeValid = 1 << 17,
        kChordValid = 1 << 18,
    };

    uint32 state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64 systemTime;
    TSamples continousTimeSamples; // the published spelling
    TQuarterNotes projectTimeMusic;
    TQuarterNotes barPositionMusic;
    TQuarterNotes cycleStartMusic;
    TQuarterNotes cycleEndMusic;
    double tempo;
    int32 timeSigNumerator;
    int32 timeSigDenominator;
    Chord chord;
    int32 smpteOffsetSubframes;
    FrameRate frameRate;
    // Ends at byte 108; tail padding brings the struct to 112, a multiple of its 8-byte alignment.
    int32 samplesToNextClock;
};

// The points of one parameter within a block: sample offsets and normalised values, in order.
class IParamValueQueue : public FUnknown {
  public:
    virtual ParamID PLUGIN_API getParameterId() = 0;
    virtual int32 PLUGIN_API getPointCount() = 0;
    // index runs from 0 to getPointCount() - 1; the offset counts samples from the start of the
    // block, and the results come back through the references.
    virtual tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
    // Used by the side that fills a queue, such as a processor reporting values to the host; index
    // receives the new point's position.
    virtual tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;

    static constexpr Uid iid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
};

// One queue per parameter that changes in a block.
class IParameterChanges : public FUnknown {
  public:
    virtual int32 PLUGIN_API getParameterCount() = 0;
    virtual IParamValueQueue* PLUGIN_API getParameterData(int32 index) = 0;
    // Returns the queue to add points to, and index receives its position in the list.
    virtual IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) = 0;

    static constexpr Uid iid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
};

class IEventList; // note events; an effect without event buses never reads them

// Five int32 fields end at byte 20, so four bytes of padding precede the first pointer at 24.
// Seven 8-byte pointers then end at 80.
struct ProcessData {
    int32 processMode;
    int32 symbolicSampleSize;
    // May be 0 when the host only delivers parameter changes; the buffers then hold nothing to
    // process.
    int32 numSamples;
    int32 numInputs;  // audio input buses
    int32 numOutputs; // audio output buses
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges; // may be null
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext; // may be null
};

class IAudioProcessor : public FUnknown {
  public:
    virtual tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                  SpeakerArrangement* outputs, int32 numOuts) = 0;
    virtual tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index,
                                                 SpeakerArrangement& arrangement) = 0;
    virtual tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) = 0;
    virtual uint32 PLUGIN_API getLatencySamples() = 0;
    // Comes before activation, so that memory depending on the rate or block size is ready before
    // process runs.
    virtual tresult PLUGIN_API setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult PLUGIN_API setProcessing(TBool state) = 0;
    virtual tresult PLUGIN_API process(ProcessData& data) = 0;
    virtual uint32 PLUGIN_API getTailSamples() = 0;

    static constexpr Uid iid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
};

// Which parts of ProcessContext the processor reads; asked once before activation.
class IProcessContextRequirements : public FUnknown {
  public:
    // The answer is a bit mask, one flag for each kind of information needed.
    virtual uint32 PLUGIN_API getProcessContextRequirements() = 0;

    static constexpr Uid iid = makeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
};

static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16,
              "ProcessSetup layout");
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
                  offsetof(AudioBusBuffers, channelBuffers32) == 16,
              "AudioBusBuffers layout");
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, sampleRate) == 8 &&
                  offsetof(ProcessContext, tempo) == 72 &&
                  offsetof(ProcessContext, timeSigNumerator) == 80 &&
                  offsetof(ProcessContext, chord) == 88 &&
                  offsetof(ProcessContext, smpteOffsetSubframes) == 92 &&
                  offsetof(ProcessContext, frameRate) == 96 &&
                  offsetof(ProcessContext, samplesToNextClock) == 104,
              "ProcessContext layout");
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, numOutputs) == 16 &&
                  offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, outputs) == 32 &&
                  offsetof(ProcessData, inputParameterChanges) == 40 &&
                  offsetof(ProcessData, outputParameterChanges) == 48 &&
                  offsetof(ProcessData, inputEvents) == 56 &&
                  offsetof(ProcessData, outputEvents) == 64 &&
                  offsetof(ProcessData, processContext) == 72,
              "ProcessData layout");

} // namespace vst3
