#pragma once

// The base of an Audio Unit: dispatches the Audio Unit selectors, keeps the scopes and their
// elements, answers the standard properties, stores parameters, schedules parameter events,
// saves and restores the class-info state, and runs a render with the processor's denormal
// flushing on.

#include <vector>

#include "AUScopeElement.h"
#include "AudioUnit.h"
#include "ComponentBase.h"

class AUBase : public ComponentBase {
  public:
    static constexpr UInt32 kDefaultMaxFramesPerSlice = 1156;

    AUBase(ComponentInstance inInstance, UInt32 numInputElements, UInt32 numOutputElements);
    ~AUBase() override;

    void PostConstructor() override;
    void PreDestructor() override;
    // Makes the scopes' elements; calling it again changes nothing.
    virtual void CreateElements();

    // Initialise and uninitialise around the unit's own hooks.
    OSStatus DoInitialize();
    void DoCleanup();
    virtual OSStatus Initialize();
    virtual void Cleanup();
    virtual OSStatus Reset(AudioUnitScope inScope, AudioUnitElement inElement);
    bool IsInitialized() const { return mInitialized; }

    virtual OSStatus GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, UInt32& outDataSize,
                                     Boolean& outWritable);
    virtual OSStatus GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, void* outData);
    virtual OSStatus SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, const void* inData, UInt32 inDataSize);

    virtual OSStatus GetParameterInfo(AudioUnitScope inScope, AudioUnitParameterID inParameterID,
                                      AudioUnitParameterInfo& outParameterInfo);
    virtual OSStatus GetParameterValueStrings(AudioUnitScope inScope,
                                              AudioUnitParameterID inParameterID,
                                              CFArrayRef* outStrings);
    virtual OSStatus GetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, AudioUnitParameterValue& outValue);
    // Host sets, scheduled events and restored states all arrive here.
    virtual OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitScope inScope,
                                  AudioUnitElement inElement, AudioUnitParameterValue inValue,
                                  UInt32 inBufferOffsetInFrames);
    OSStatus ScheduleParameter(const AudioUnitParameterEvent* inEvents, UInt32 inNumEvents);

    virtual Float64 GetLatency();
    virtual Float64 GetTailTime();
    virtual bool SupportsTail();
    virtual UInt32 SupportedNumChannels(const AUChannelInfo** outInfo);
    virtual bool StreamFormatWritable(AudioUnitScope scope, AudioUnitElement element);
    virtual OSStatus ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                        const AudioStreamBasicDescription& inNewFormat);

    // The class-info dictionary; the caller owns the returned reference.
    virtual OSStatus SaveState(CFPropertyListRef* outData);
    virtual OSStatus RestoreState(CFPropertyListRef inData);

    OSStatus DoRender(AudioUnitRenderActionFlags& ioActionFlags, const AudioTimeStamp& inTimeStamp,
                      UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList& ioData);
    // Produces the output bus's buffers for one render.
    virtual OSStatus Render(AudioUnitRenderActionFlags& ioActionFlags,
                            const AudioTimeStamp& inTimeStamp, UInt32 inNumberFrames);

    AUScope& GetScope(AudioUnitScope inScope); // throws kAudioUnitErr_InvalidScope
    AUElement* GetElement(AudioUnitScope inScope, AudioUnitElement inElement); // or throws
    // Null until the elements exist; kept at hand, as the render reads parameters every call.
    AUElement* Globals() { return mGlobals; }
    // Null when the bus does not exist. Inline: the render path asks for them on every call.
    AUInputElement* GetInput(AudioUnitElement element) {
        return static_cast<AUInputElement*>(mInputScope.GetIOElement(element));
    }
    AUOutputElement* GetOutput(AudioUnitElement element) {
        return static_cast<AUOutputElement*>(mOutputScope.GetIOElement(element));
    }

    static bool CanDo(SInt16 selector);

    // Render goes its own way: it is the call made for every block, and apart from the other
    // selectors it needs only a small frame. Inline, so that the entry makes the choice itself.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, AUBase* This) {
        return params->what == kAudioUnitRenderSelect ? RenderEntry(params, This)
                                                      : DispatchSelector(params, This);
    }

  protected:
    // True while a render uses buffers the unit provides itself (the host passed null data).
    bool OutputUsesOwnBuffer() const { return mOutputUsesOwnBuffer; }
    bool HasScheduledParameters() const { return !mParameterEvents.empty(); }
    // Applies the events starting in [sliceStart, sliceEnd) and tells where the next one starts.
    UInt32 ApplyEventsFrom(UInt32 sliceStart, UInt32 frames);

  private:
    // The render selector's arguments, checked, and the render.
    static OSStatus RenderEntry(ComponentParameters* params, AUBase* This);
    // Every other selector.
    static OSStatus DispatchSelector(ComponentParameters* params, AUBase* This);
    OSStatus DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, UInt32& outDataSize,
                                     Boolean& outWritable);
    OSStatus DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, void* outData);
    OSStatus DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
    OSStatus CallGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, void* outData, UInt32* ioDataSize);
    OSStatus CallSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, const void* inData, UInt32 inDataSize);
    void ReallocateBuffers();
    void SortParameterEvents();

    UInt32 mInitialInputs;
    UInt32 mInitialOutputs;
    bool mElementsCreated = false;
    bool mInitialized = false;
    bool mOutputUsesOwnBuffer = false;
    UInt32 mMaxFramesPerSlice = kDefaultMaxFramesPerSlice;
    AUScope mGlobalScope;
    AUElement* mGlobals = nullptr; // element 0 of the global scope, made once
    AUScope mInputScope;
    AUScope mOutputScope;
    CFStringRef mPresetName;
    std::vector<AudioUnitParameterEvent> mParameterEvents;
    UInt32 mNextEvent = 0;
};
