/*
 * Implements the part of an Audio Unit that is common to its subclasses: scopes and elements,
 * properties, parameters, scheduled events and the render call. DispatchSelector unpacks a host
 * call and passes it to a method, and turns exceptions into status codes, so the lookups below may
 * simply throw. A property call first asks DispatchGetPropertyInfo whether the property exists and
 * how large it is, and only then reads or writes it. DoInitialize must succeed before DoRender
 * does any work, and mInitialized also decides whether stream formats may change.
 */
#include "AUBase.h"

#include <cstring>

#include "denormal_mode.h"

namespace {

// Copies bytes instead of assigning through a cast pointer, so the host's memory needs no
// particular alignment. The size written is that of the deduced T, so the argument's type must
// match the size reported for the property.
template <typename T> void writeValue(void* out, const T& value) {
    std::memcpy(out, &value, sizeof value);
}

// T cannot be deduced and must be named by the caller. It reads sizeof(T) bytes, which
// CallSetProperty has already checked the host supplied.
template <typename T> T readValue(const void* in) {
    T value;
    std::memcpy(&value, in, sizeof value);
    return value;
}

OSStatus requireGlobal(AudioUnitScope scope) {
    return scope == kAudioUnitScope_Global ? noErr
                                           : static_cast<OSStatus>(kAudioUnitErr_InvalidScope);
}

// A ramp's start offset is signed, and a negative one counts as frame 0. Without the clamp, -128
// would convert to 4294967168 and the event would sort behind all the others and never come due.
UInt32 eventOffset(const AudioUnitParameterEvent& e) {
    if (e.eventType == kParameterEvent_Ramped) {
        return e.eventValues.ramp.startBufferOffset < 0
                   ? 0
                   : static_cast<UInt32>(e.eventValues.ramp.startBufferOffset);
    }
    return e.eventValues.immediate.bufferOffset;
}

} // namespace

// Only the element counts are noted here; the scopes stay empty until CreateElements runs.
AUBase::AUBase(ComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements)
    : ComponentBase(inInstance), mInitialInputs(numInputElements),
      mInitialOutputs(numOutputElements), mPresetName(CFSTR("Untitled")) {
    // Room for 64 events up front, so that scheduling up to that many does not allocate. DoRender
    // empties the vector with clear, which keeps the capacity.
    mParameterEvents.reserve(64);
}

AUBase::~AUBase() {
    CFRelease(mPresetName);
}

// Covers units whose own constructor did not create the elements; for one that did, this call
// changes nothing.
void AUBase::PostConstructor() {
    CreateElements();
}

// Cleanup is virtual, and from ~AUBase the call would no longer reach the subclass's version, so
// it has to run before destruction starts.
void AUBase::PreDestructor() {
    DoCleanup();
}

void AUBase::CreateElements() {
    // Subclass constructors may call this ahead of PostConstructor. The guard keeps the second
    // call from initializing the scopes again, after parameters may have been set on their
    // elements.
    if (mElementsCreated) {
        return;
    }
    mGlobalScope.Initialize(kAudioUnitScope_Global, 1);
    mInputScope.Initialize(kAudioUnitScope_Input, mInitialInputs);
    mOutputScope.Initialize(kAudioUnitScope_Output, mInitialOutputs);
    mGlobals = mGlobalScope.GetElement(0);
    mElementsCreated = true;
}

// Runs the subclass's Initialize, then sizes the bus buffers. A call on an initialized unit
// succeeds without repeating either step, and a failed Initialize leaves the unit uninitialized,
// so the host may try again.
OSStatus AUBase::DoInitialize() {
    if (mInitialized) {
        return noErr;
    }
    const OSStatus result = Initialize();
    if (result != noErr) {
        return result;
    }
    try {
        ReallocateBuffers();
    } catch (...) {
        // Initialize has already succeeded here, so its work is undone before the exception
        // travels on to DispatchSelector. DoCleanup could not do it, since mInitialized is still
        // false.
        Cleanup();
        throw;
    }
    // Set last, so that DoRender refuses to run until both the subclass and the buffers are ready.
    mInitialized = true;
    return noErr;
}

// Reached from the uninitialize selector and again from PreDestructor; the flag makes the second
// call return early, so Cleanup runs once for each successful DoInitialize.
void AUBase::DoCleanup() {
    if (!mInitialized) {
        return;
    }
    Cleanup();
    for (UInt32 i = 0; i < mInputScope.GetNumberOfElements(); ++i) {
        mInputScope.GetIOElement(i)->DeallocateBuffer();
    }
    for (UInt32 i = 0; i < mOutputScope.GetNumberOfElements(); ++i) {
        mOutputScope.GetIOElement(i)->DeallocateBuffer();
    }
    mInitialized = false;
}

// Gives every input and output bus room for mMaxFramesPerSlice frames, the same limit DoRender
// enforces. It runs on initialization and again when the limit changes on an initialized unit.
void AUBase::ReallocateBuffers() {
    for (UInt32 i = 0; i < mInputScope.GetNumberOfElements(); ++i) {
        mInputScope.GetIOElement(i)->AllocateBuffer(mMaxFramesPerSlice);
    }
    for (UInt32 i = 0; i < mOutputScope.GetNumberOfElements(); ++i) {
        mOutputScope.GetIOElement(i)->AllocateBuffer(mMaxFramesPerSlice);
    }
}

OSStatus AUBase::Initialize() {
    return noErr;
}

void AUBase::Cleanup() {}

OSStatus AUBase::Reset(AudioUnitScope, AudioUnitElement) {
    return noErr;
}

// An unknown scope throws its status instead of returning null, so callers can use the reference
// directly. DispatchSelector catches it.
AUScope& AUBase::GetScope(AudioUnitScope inScope) {
    switch (inScope) {
    case kAudioUnitScope_Global:
        return mGlobalScope;
    case kAudioUnitScope_Input:
        return mInputScope;
    case kAudioUnitScope_Output:
        return mOutputScope;
    default:
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidScope);
    }
}

// Unlike AUScope::GetElement, this never returns null: a missing element throws, which is why
// callers dereference the result unchecked. Use the scope's own lookup where a missing element is
// to be handled on the spot.
AUElement* AUBase::GetElement(AudioUnitScope inScope, AudioUnitElement inElement) {
    AUElement* element = GetScope(inScope).GetElement(inElement);
    if (element == nullptr) {
        throw static_cast<OSStatus>(kAudioUnitErr_InvalidElement);
    }
    return element;
}

// The unit's own properties; the base answers none.
OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, UInt32&,
                                 Boolean&) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, void*) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::SetProperty(AudioUnitPropertyID, AudioUnitScope, AudioUnitElement, const void*,
                             UInt32) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetParameterInfo(AudioUnitScope, AudioUnitParameterID, AudioUnitParameterInfo&) {
    return kAudioUnitErr_InvalidParameter;
}

OSStatus AUBase::GetParameterValueStrings(AudioUnitScope, AudioUnitParameterID, CFArrayRef*) {
    return kAudioUnitErr_InvalidProperty;
}

OSStatus AUBase::GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, AudioUnitParameterValue& outValue) {
    outValue = GetElement(inScope, inElement)->GetParameter(inID);
    return noErr;
}

// The frame offset is unused: the value goes to the element at once. Timing within a buffer comes
// from ApplyEventsFrom, which makes this call when the event's slice begins.
OSStatus AUBase::SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                              AudioUnitElement inElement, AudioUnitParameterValue inValue, UInt32) {
    GetElement(inScope, inElement)->SetParameter(inID, inValue);
    return noErr;
}

// Appends the events to those already waiting; several calls before one render add up, and
// DoRender discards them all when it ends.
OSStatus AUBase::ScheduleParameter(const AudioUnitParameterEvent* inEvents, UInt32 inNumEvents) {
    if (inEvents == nullptr && inNumEvents > 0) {
        return paramErr;
    }
    // All or none: an event for a parameter that does not exist refuses the whole call.
    for (UInt32 i = 0; i < inNumEvents; ++i) {
        const AudioUnitParameterEvent& e = inEvents[i];
        // An unknown scope or element throws from GetElement. That too happens before the
        // insertion below, so nothing from the call is kept.
        if (!GetElement(e.scope, e.element)->HasParameter(e.parameter) ||
            (e.eventType != kParameterEvent_Immediate && e.eventType != kParameterEvent_Ramped)) {
            return kAudioUnitErr_InvalidParameter;
        }
    }
    mParameterEvents.insert(mParameterEvents.end(), inEvents, inEvents + inNumEvents);
    return noErr;
}

// Insertion sort by start frame: stable (events at one frame keep the host's order) and free of
// allocation, as the render thread needs.
void AUBase::SortParameterEvents() {
    for (std::size_t i = 1; i < mParameterEvents.size(); ++i) {
        // A copy, not a reference, because the shifting below overwrites this slot.
        const AudioUnitParameterEvent e = mParameterEvents[i];
        std::size_t j = i;
        // The strict comparison is what keeps equal offsets in order. Offsets 64, 0, 64 become 0,
        // 64, 64, with the first 64 still ahead of the second.
        while (j > 0 && eventOffset(mParameterEvents[j - 1]) > eventOffset(e)) {
            mParameterEvents[j] = mParameterEvents[j - 1];
            --j;
        }
        mParameterEvents[j] = e;
    }
    // Sorting moves events about, so the cursor that ApplyEventsFrom advances starts over at the
    // earliest one.
    mNextEvent = 0;
}

// Applies the events due at or before sliceStart and returns the frame where the slice must end.
// With events at 0 and 128 in 512 frames, a call for 0 applies the first and returns 128; a call
// for 128 applies the second and returns 512. Events must be sorted, since the loop stops at the
// first one not yet due.
UInt32 AUBase::ApplyEventsFrom(UInt32 sliceStart, UInt32 frames) {
    while (mNextEvent < mParameterEvents.size() &&
           eventOffset(mParameterEvents[mNextEvent]) <= sliceStart) {
        const AudioUnitParameterEvent& e = mParameterEvents[mNextEvent++];
        // A ramp holds its start value for the slice; nothing interpolates within a call.
        const AudioUnitParameterValue value = e.eventType == kParameterEvent_Ramped
                                                  ? e.eventValues.ramp.startValue
                                                  : e.eventValues.immediate.value;
        // The virtual call lets a subclass's rules apply to scheduled values as well as to those
        // the host sets directly.
        SetParameter(e.parameter, e.scope, e.element, value, sliceStart);
    }
    if (mNextEvent < mParameterEvents.size()) {
        const UInt32 next = eventOffset(mParameterEvents[mNextEvent]);
        // The next event's offset is above sliceStart, so the slice is never empty on its account;
        // capping it at frames keeps the slice inside the buffer.
        return next < frames ? next : frames;
    }
    return frames;
}

Float64 AUBase::GetLatency() {
    return 0.0;
}

Float64 AUBase::GetTailTime() {
    return 0.0;
}

bool AUBase::SupportsTail() {
    return false;
}

// A count of 0 means that the unit declares no channel table, and DispatchGetPropertyInfo then
// reports the property as invalid.
UInt32 AUBase::SupportedNumChannels(const AUChannelInfo** outInfo) {
    if (outInfo != nullptr) {
        *outInfo = nullptr;
    }
    return 0;
}

// Formats are fixed while the unit is initialized, because buffers and any per-channel state were
// sized for them in DoInitialize.
bool AUBase::StreamFormatWritable(AudioUnitScope, AudioUnitElement) {
    return !IsInitialized();
}

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                    const AudioStreamBasicDescription& inNewFormat) {
    AUIOElement* element = GetScope(inScope).GetIOElement(inElement);
    if (element == nullptr) {
        return kAudioUnitErr_InvalidElement;
    }
    if (!AUIOElement::IsSupportedFormat(inNewFormat)) {
        return kAudioUnitErr_FormatNotSupported;
    }
    // Setting the format already in place succeeds even on an initialized unit, so this comparison
    // has to come before the writable check. It covers the whole record, the reserved field
    // included.
    if (std::memcmp(&element->GetStreamFormat(), &inNewFormat, sizeof inNewFormat) == 0) {
        return noErr;
    }
    if (!StreamFormatWritable(inScope, inElement)) {
        return kAudioUnitErr_Initialized;
    }
    element->SetStreamFormat(inNewFormat);
    return noErr;
}

// The gate for both property calls: CallGetProperty and CallSetProperty go on only if this returns
// noErr. The size and the writable flag may be filled in beside an error, so callers must look at
// the result first.
OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement, UInt32& outDataSize,
                                         Boolean& outWritable) {
    OSStatus result = noErr;
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
        result = requireGlobal(inScope);
        outDataSize = sizeof(CFPropertyListRef);
        outWritable = true;
        break;
    case kAudioUnitProperty_StreamFormat:
    case kAudioUnitProperty_SampleRate:
        // The global scope has no stream format. For the input and output scopes the element is
        // checked here, which lets the get and set handlers dereference GetIOElement directly.
        if (inScope == kAudioUnitScope_Global ||
            GetScope(inScope).GetIOElement(inElement) == nullptr) {
            result = inScope == kAudioUnitScope_Global ? kAudioUnitErr_InvalidScope
                                                       : kAudioUnitErr_InvalidElement;
        }
        outDataSize = inID == kAudioUnitProperty_StreamFormat ? sizeof(AudioStreamBasicDescription)
                                                              : sizeof(Float64);
        outWritable = true;
        break;
    case kAudioUnitProperty_ParameterList: {
        // The list is that of element 0, whichever element was asked for. Six parameters give 6 *
        // 4 = 24 bytes; a scope without elements gives 0.
        AUElement* element = GetScope(inScope).GetElement(0);
        outDataSize = static_cast<UInt32>(sizeof(AudioUnitParameterID)) *
                      (element != nullptr ? element->GetNumberOfParameters() : 0);
        outWritable = false;
        break;
    }
    case kAudioUnitProperty_ParameterInfo:
        // Scope and identifier are the unit's to judge.
        outDataSize = sizeof(AudioUnitParameterInfo);
        outWritable = false;
        break;
    case kAudioUnitProperty_ParameterValueStrings:
        // The null array pointer asks only whether the parameter has strings; implementations must
        // accept it. The identifier travels in the element argument.
        result = GetParameterValueStrings(inScope, inElement, nullptr);
        outDataSize = sizeof(CFArrayRef);
        outWritable = false;
        break;
    case kAudioUnitProperty_ElementCount:
        // Called for its exception alone: an unknown scope is refused here.
        GetScope(inScope);
        outDataSize = sizeof(UInt32);
        outWritable = false;
        break;
    case kAudioUnitProperty_Latency:
        result = requireGlobal(inScope);
        outDataSize = sizeof(Float64);
        outWritable = false;
        break;
    case kAudioUnitProperty_TailTime:
        // A unit without tail support does not have this property at all, so that answer comes
        // before the scope check.
        result = !SupportsTail() ? kAudioUnitErr_InvalidProperty : requireGlobal(inScope);
        outDataSize = sizeof(Float64);
        outWritable = false;
        break;
    case kAudioUnitProperty_SupportedNumChannels: {
        const UInt32 count = SupportedNumChannels(nullptr);
        // Refusing a count of 0 also means DispatchGetProperty never copies from the null table
        // the base leaves.
        result = count == 0 ? kAudioUnitErr_InvalidProperty : requireGlobal(inScope);
        outDataSize = count * static_cast<UInt32>(sizeof(AUChannelInfo));
        outWritable = false;
        break;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        result = requireGlobal(inScope);
        outDataSize = sizeof(UInt32);
        outWritable = true;
        break;
    case kAudioUnitProperty_SetRenderCallback:
        // Only an input bus can pull from a callback, and the bus has to exist because
        // DispatchSetProperty uses GetInput's result unchecked.
        if (inScope != kAudioUnitScope_Input) {
            result = kAudioUnitErr_InvalidScope;
        } else if (GetInput(inElement) == nullptr) {
            result = kAudioUnitErr_InvalidElement;
        }
        outDataSize = sizeof(AURenderCallbackStruct);
        outWritable = true;
        break;
    case kAudioUnitProperty_ElementName:
        // The result is not needed; a missing scope or element throws.
        GetElement(inScope, inElement);
        outDataSize = sizeof(CFStringRef);
        outWritable = true;
        break;
    default:
        // What the base does not know goes to the subclass, which must also fill in the size and
        // the writable flag, as both callers rely on them.
        result = GetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
        break;
    }
    return result;
}

// Expects CallGetProperty to have run DispatchGetPropertyInfo and checked the buffer size. The
// cases below therefore check neither the scope nor the room at outData.
OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, void* outData) {
    switch (inID) {
    case kAudioUnitProperty_ClassInfo: {
        CFPropertyListRef state = nullptr;
        const OSStatus result = SaveState(&state);
        // The host's pointer is written only on success, so a failed save leaves its memory alone.
        if (result == noErr) {
            writeValue(outData, state);
        }
        return result;
    }
    case kAudioUnitProperty_StreamFormat:
        writeValue(outData, GetScope(inScope).GetIOElement(inElement)->GetStreamFormat());
        return noErr;
    case kAudioUnitProperty_SampleRate:
        writeValue(outData,
                   GetScope(inScope).GetIOElement(inElement)->GetStreamFormat().mSampleRate);
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        AUElement* element = GetScope(inScope).GetElement(0);
        const UInt32 count = element != nullptr ? element->GetNumberOfParameters() : 0;
        auto* ids = static_cast<UInt8*>(outData);
        // Identifiers are taken to run from 0 without gaps. They are written at byte offsets 0, 4,
        // 8 and so on, through the size of the identifier type.
        for (AudioUnitParameterID id = 0; id < count; ++id) {
            writeValue(ids + id * sizeof id, id);
        }
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo: {
        // The unit writes into the caller's record, so a refusal may leave fields written.
        AudioUnitParameterInfo info;
        // Starts from the caller's record, so fields the unit does not fill in go back unchanged.
        // The parameter's identifier arrives as the element.
        std::memcpy(&info, outData, sizeof info);
        const OSStatus result = GetParameterInfo(inScope, inElement, info);
        writeValue(outData, info);
        return result;
    }
    case kAudioUnitProperty_ParameterValueStrings: {
        CFArrayRef strings = nullptr;
        const OSStatus result = GetParameterValueStrings(inScope, inElement, &strings);
        if (result == noErr) {
            writeValue(outData, strings);
        }
        return result;
    }
    case kAudioUnitProperty_ElementCount:
        writeValue(outData, GetScope(inScope).GetNumberOfElements());
        return noErr;
    case kAudioUnitProperty_Latency:
        writeValue(outData, GetLatency());
        return noErr;
    case kAudioUnitProperty_TailTime:
        writeValue(outData, GetTailTime());
        return noErr;
    case kAudioUnitProperty_SupportedNumChannels: {
        const AUChannelInfo* table = nullptr;
        const UInt32 count = SupportedNumChannels(&table);
        std::memcpy(outData, table, count * sizeof(AUChannelInfo));
        return noErr;
    }
    case kAudioUnitProperty_MaximumFramesPerSlice:
        writeValue(outData, mMaxFramesPerSlice);
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        return kAudioUnitErr_InvalidProperty; // write-only
    case kAudioUnitProperty_ElementName: {
        CFStringRef name = GetElement(inScope, inElement)->GetName();
        // A name that was never set differs from an unknown property: the size query succeeds, and
        // only the read says the property is not in use.
        if (name == nullptr) {
            return kAudioUnitErr_PropertyNotInUse;
        }
        // The extra retain gives the host a reference of its own to release, independent of the
        // element's.
        writeValue(outData, static_cast<CFStringRef>(CFRetain(name)));
        return noErr;
    }
    default:
        return GetProperty(inID, inScope, inElement, outData);
    }
}

// Runs only after CallSetProperty has checked existence, writability and size, so inData holds at
// least the bytes that readValue takes for the properties handled here.
OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, const void* inData,
                                     UInt32 inDataSize) {
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
        return RestoreState(readValue<CFPropertyListRef>(inData));
    case kAudioUnitProperty_StreamFormat:
        return ChangeStreamFormat(inScope, inElement,
                                  readValue<AudioStreamBasicDescription>(inData));
    case kAudioUnitProperty_SampleRate: {
        // Changes the rate in a copy of the current format and sends it through
        // ChangeStreamFormat, so a rate set alone meets the same checks as a full format, a
        // subclass's included.
        AudioStreamBasicDescription format =
            GetScope(inScope).GetIOElement(inElement)->GetStreamFormat();
        format.mSampleRate = readValue<Float64>(inData);
        return ChangeStreamFormat(inScope, inElement, format);
    }
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        const auto frames = readValue<UInt32>(inData);
        // A limit of 0 would leave buffers without room and make DoRender refuse every non-empty
        // render.
        if (frames == 0) {
            return kAudioUnitErr_InvalidPropertyValue;
        }
        mMaxFramesPerSlice = frames;
        // The new limit must be stored first, since ReallocateBuffers reads it. An uninitialized
        // unit has nothing to resize yet; DoInitialize will use the new value.
        if (mInitialized) {
            ReallocateBuffers();
        }
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback:
        GetInput(inElement)->SetInputCallback(readValue<AURenderCallbackStruct>(inData));
        return noErr;
    case kAudioUnitProperty_ElementName: {
        const auto name = readValue<CFStringRef>(inData);
        // The null test must come first, because CFGetTypeID may not be given null. The type test
        // turns away any other kind of object.
        if (name == nullptr || CFGetTypeID(name) != CFStringGetTypeID()) {
            return kAudioUnitErr_InvalidPropertyValue;
        }
        GetElement(inScope, inElement)->SetName(name);
        return noErr;
    }
    default:
        return SetProperty(inID, inScope, inElement, inData, inDataSize);
    }
}

// Sizes are checked before anything is read or written: a short buffer is refused, not cut.
OSStatus AUBase::CallGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, void* outData, UInt32* ioDataSize) {
    if (ioDataSize == nullptr) {
        return paramErr;
    }
    UInt32 size = 0;
    Boolean writable = false;
    // The size found here serves as the answer to a size query, the least room required, and the
    // byte count reported after a successful read.
    const OSStatus info = DispatchGetPropertyInfo(inID, inScope, inElement, size, writable);
    if (info != noErr) {
        return info;
    }
    if (outData == nullptr) {
        *ioDataSize = size; // a size query
        return noErr;
    }
    // On entry the value is the room the host offers. A stream format takes 40 bytes, so an offer
    // of 8 is refused with nothing written.
    if (*ioDataSize < size) {
        return paramErr;
    }
    const OSStatus result = DispatchGetProperty(inID, inScope, inElement, outData);
    if (result == noErr) {
        *ioDataSize = size;
    }
    return result;
}

// Takes a property from the host in a fixed order: known, writable, large enough, then handed on.
// Writability comes before size, so a read-only property reports that whatever the size of the
// data.
OSStatus AUBase::CallSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, const void* inData,
                                 UInt32 inDataSize) {
    if (inData == nullptr) {
        return paramErr;
    }
    UInt32 size = 0;
    Boolean writable = false;
    const OSStatus info = DispatchGetPropertyInfo(inID, inScope, inElement, size, writable);
    if (info != noErr) {
        return info;
    }
    if (!writable) {
        return kAudioUnitErr_PropertyNotWritable;
    }
    // More data than needed is accepted; the properties handled in this class read only their own
    // size.
    if (inDataSize < size) {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    return DispatchSetProperty(inID, inScope, inElement, inData, inDataSize);
}

OSStatus AUBase::Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, UInt32) {
    return noErr;
}

// Checks the request, settles where the output goes, sorts any scheduled events and calls the
// subclass's Render. The checks come before the output buffers are touched, and the early returns
// still drop the events through eventsDone.
OSStatus AUBase::DoRender(AudioUnitRenderActionFlags& ioActionFlags,
                          const AudioTimeStamp& inTimeStamp, UInt32 inBusNumber,
                          UInt32 inNumberFrames, AudioBufferList& ioData) {
    // Scheduled events hold for this render only, whatever its outcome; the cursor goes back to
    // the start with them, so a render without events finds it there without sorting.
    struct EventsDone {
        AUBase& unit;
        ~EventsDone() {
            unit.mParameterEvents.clear();
            unit.mNextEvent = 0;
        }
    } eventsDone{*this};

    if (!mInitialized) {
        return kAudioUnitErr_Uninitialized;
    }
    AUOutputElement* output = GetOutput(inBusNumber);
    if (output == nullptr) {
        return kAudioUnitErr_InvalidElement;
    }
    // The bus buffers were allocated for this many frames, so a longer render would run past their
    // end.
    if (inNumberFrames > mMaxFramesPerSlice) {
        return kAudioUnitErr_TooManyFramesToProcess;
    }
    if (ioData.mNumberBuffers != output->NumberBuffers()) {
        return paramErr;
    }
    // A null data pointer in the first buffer means the host wants the unit to supply the memory;
    // that one pointer decides for all the buffers. Otherwise the host's buffers are used,
    // provided they fit.
    mOutputUsesOwnBuffer = ioData.mBuffers[0].mData == nullptr;
    if (mOutputUsesOwnBuffer) {
        output->PrepareBuffer(inNumberFrames);
    } else if (!output->SetBufferListIfFits(ioData, inNumberFrames)) {
        return paramErr;
    }
    if (HasScheduledParameters()) {
        SortParameterEvents();
    }
    OSStatus result;
    {
        // The inner block limits the changed denormal handling to Render: the destructor ends it
        // on return and on an exception alike, before control goes back to the host.
        const tovrane::ScopedDenormalMode flushing;
        result = Render(ioActionFlags, inTimeStamp, inNumberFrames);
    }
    // Hands the host the buffers Render ended up with. The memory stays the unit's own, and on
    // failure the host's list keeps its null pointers.
    if (result == noErr && mOutputUsesOwnBuffer) {
        const AudioBufferList& produced = output->GetBufferList();
        for (UInt32 b = 0; b < ioData.mNumberBuffers; ++b) {
            ioData.mBuffers[b] = produced.mBuffers[b];
        }
    }
    return result;
}

// These are the selectors that DispatchSelector handles for the unit itself, so a selector added
// there belongs here too. The rest is answered by ComponentBase.
bool AUBase::CanDo(SInt16 selector) {
    switch (selector) {
    case kAudioUnitInitializeSelect:
    case kAudioUnitUninitializeSelect:
    case kAudioUnitGetPropertyInfoSelect:
    case kAudioUnitGetPropertySelect:
    case kAudioUnitSetPropertySelect:
    case kAudioUnitGetParameterSelect:
    case kAudioUnitSetParameterSelect:
    case kAudioUnitResetSelect:
    case kAudioUnitRenderSelect:
    case kAudioUnitScheduleParametersSelect:
        return true;
    default:
        return ComponentBase::CanDo(selector);
    }
}

// No handler of its own: what it throws (paramErr for a short record) turns into the result in
// the entry point's handler, as for every selector, and the render is left a tail call.
// The audio call, on the host's render thread: races with parameter gets and sets and with
// class-info saves and restores, which touch only the parameters' atomic values.
OSStatus AUBase::RenderEntry(ComponentParameters* params, AUBase* This) {
    // Counted once for all five: a missing argument and a null pointer are both paramErr.
    const ComponentArguments args(params, 5);
    // The arguments are, in order, flags, time stamp, bus number, frame count and buffer list. The
    // three pointers are checked below because DoRender takes them as references.
    auto* flags = args.Get<AudioUnitRenderActionFlags*>(0);
    auto* timeStamp = args.Get<const AudioTimeStamp*>(1);
    auto* ioData = args.Get<AudioBufferList*>(4);
    if (flags == nullptr || timeStamp == nullptr || ioData == nullptr) {
        return paramErr;
    }
    return This->DoRender(*flags, *timeStamp, args.Get<UInt32>(2), args.Get<UInt32>(3), *ioData);
}

// Arguments are picked by position, so each index and type must match the selector's parameter
// list. The try block covers the whole switch, because exceptions must not reach the host's
// calling code.
OSStatus AUBase::DispatchSelector(ComponentParameters* params, AUBase* This) {
    try {
        switch (params->what) {
        case kAudioUnitInitializeSelect: // never while a render runs
            return This->DoInitialize();
        case kAudioUnitUninitializeSelect: // never while a render runs
            This->DoCleanup();
            return noErr;
        case kAudioUnitGetPropertyInfoSelect: { // may race with the render: sizes and flags only
            UInt32 size = 0;
            Boolean writable = false;
            const OSStatus result = This->DispatchGetPropertyInfo(
                ComponentArgument<AudioUnitPropertyID>(params, 0),
                ComponentArgument<AudioUnitScope>(params, 1),
                ComponentArgument<AudioUnitElement>(params, 2), size, writable);
            auto* outSize = ComponentArgument<UInt32*>(params, 3);
            auto* outWritable = ComponentArgument<Boolean*>(params, 4);
            // Both result pointers are optional: the host may ask for the size, the flag or just
            // the status.
            if (result == noErr && outSize != nullptr) {
                *outSize = size;
            }
            if (result == noErr && outWritable != nullptr) {
                *outWritable = writable;
            }
            return result;
        }
        // Class info (saving a state) and the parameter list and information: may race with the
        // render; the other properties: never while a render runs.
        case kAudioUnitGetPropertySelect:
            return This->CallGetProperty(ComponentArgument<AudioUnitPropertyID>(params, 0),
                                         ComponentArgument<AudioUnitScope>(params, 1),
                                         ComponentArgument<AudioUnitElement>(params, 2),
                                         ComponentArgument<void*>(params, 3),
                                         ComponentArgument<UInt32*>(params, 4));
        // Class info (restoring a state, through SetParameter) may race with the render; the
        // other properties, bypass included: never while a render runs.
        case kAudioUnitSetPropertySelect:
            return This->CallSetProperty(ComponentArgument<AudioUnitPropertyID>(params, 0),
                                         ComponentArgument<AudioUnitScope>(params, 1),
                                         ComponentArgument<AudioUnitElement>(params, 2),
                                         ComponentArgument<const void*>(params, 3),
                                         ComponentArgument<UInt32>(params, 4));
        case kAudioUnitGetParameterSelect: { // may race with the render: an atomic value
            auto* outValue = ComponentArgument<AudioUnitParameterValue*>(params, 3);
            // Here the result pointer is required, as the value is all the call is for.
            if (outValue == nullptr) {
                return paramErr;
            }
            // A local receives the value, so the host's variable changes only when the call
            // succeeds.
            AudioUnitParameterValue value = 0.0f;
            const OSStatus result =
                This->GetParameter(ComponentArgument<AudioUnitParameterID>(params, 0),
                                   ComponentArgument<AudioUnitScope>(params, 1),
                                   ComponentArgument<AudioUnitElement>(params, 2), value);
            if (result == noErr) {
                *outValue = value;
            }
            return result;
        }
        case kAudioUnitSetParameterSelect: // may race with the render: an atomic value
            return This->SetParameter(ComponentArgument<AudioUnitParameterID>(params, 0),
                                      ComponentArgument<AudioUnitScope>(params, 1),
                                      ComponentArgument<AudioUnitElement>(params, 2),
                                      ComponentArgument<AudioUnitParameterValue>(params, 3),
                                      ComponentArgument<UInt32>(params, 4));
        case kAudioUnitScheduleParametersSelect: // the render thread, before its render: no race
            return This->ScheduleParameter(
                ComponentArgument<const AudioUnitParameterEvent*>(params, 0),
                ComponentArgument<UInt32>(params, 1));
        case kAudioUnitResetSelect: // never while a render runs
            return This->Reset(ComponentArgument<AudioUnitScope>(params, 0),
                               ComponentArgument<AudioUnitElement>(params, 1));
        case kComponentCanDoSelect: // any thread, any time: a constant answer
            return CanDo(ComponentArgument<SInt16>(params, 0)) ? 1 : 0;
        default:
            return ComponentBase::ComponentEntryDispatch(params, This);
        }
    } catch (...) {
        // Also covers the statuses thrown by GetScope and GetElement, which become the call's
        // result here.
        return StatusFromCurrentException();
    }
}
