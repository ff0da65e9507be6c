// The platform's silence flag for an effect with a tail: after the input falls silent the output
// stays flagged live for the tail's frames at the current rate. TovraneMono's tail is 0, so this
// drives a small pass-through effect built on the same base classes.

#include <gtest/gtest.h>

#include "AUEffectBase.h"
#include "au_plugin.h"
#include "component_call.h"

using namespace tovrane::hosting;

namespace {

constexpr Float64 kTailSeconds = 1.0 / 64;

class TailEffect : public AUEffectBase {
  public:
    explicit TailEffect(ComponentInstance component) : AUEffectBase(component, true) {
        CreateElements();
        Globals()->UseIndexedParameters(1); // for scheduled events, which split a render
    }
    Float64 GetTailTime() override { return kTailSeconds; }
    bool SupportsTail() override { return true; }

  protected:
    void ProcessBufferLists(const AudioBufferList&, AudioBufferList&, UInt32, UInt32) override {}
};

OSStatus tailEntry(ComponentParameters* params, void* storage) {
    return ComponentEntryPoint<TailEffect>::Dispatch(params, static_cast<TailEffect*>(storage));
}

// The host's input: the unit's own buffers, flagged silent when asked.
OSStatus input(void* silent, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32,
               UInt32, AudioBufferList*) {
    if (*static_cast<bool*>(silent)) {
        *flags |= kAudioUnitRenderAction_OutputIsSilence;
    }
    return noErr;
}

// Renders in order: frames, whether the input is silent, whether the output is flagged silent.
struct Step {
    UInt32 frames;
    bool silentInput;
    bool silentOutput;
};

class SilenceHoldOff : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openComponent(tailEntry, &instance_), noErr);
        AURenderCallbackStruct callback{&input, &silent_};
        ASSERT_EQ(audioUnitSetProperty(tailEntry, &instance_, kAudioUnitProperty_SetRenderCallback,
                                       kAudioUnitScope_Input, 0, &callback, sizeof callback),
                  noErr);
    }
    void TearDown() override { closeComponent(tailEntry, &instance_); }

    void initialiseAt(Float64 rate) {
        ASSERT_EQ(audioUnitUninitialize(tailEntry, &instance_), noErr);
        for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
            ASSERT_EQ(audioUnitSetProperty(tailEntry, &instance_, kAudioUnitProperty_SampleRate,
                                           scope, 0, &rate, sizeof rate),
                      noErr);
        }
        ASSERT_EQ(audioUnitInitialize(tailEntry, &instance_), noErr);
    }

    // Renders into the unit's own buffers and tells whether the output came flagged silent.
    // Scheduled: an event at the render's middle frame splits it in two slices.
    bool outputSilent(UInt32 frames, bool silentInput) {
        silent_ = silentInput;
        if (scheduled_) {
            AudioUnitParameterEvent event{
                kAudioUnitScope_Global, 0, 0, kParameterEvent_Immediate, {}};
            event.eventValues.immediate = {frames / 2, 0.5f};
            EXPECT_EQ(audioUnitScheduleParameters(tailEntry, &instance_, &event, 1), noErr);
        }
        ChannelBufferList io(2, 1, frames, nullptr);
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp stamp{};
        EXPECT_EQ(audioUnitRender(tailEntry, &instance_, &flags, &stamp, 0, frames, &io.list()),
                  noErr);
        return (flags & kAudioUnitRenderAction_OutputIsSilence) != 0;
    }

    void expectSteps(std::initializer_list<Step> steps, const char* what) {
        int index = 0;
        for (const Step& step : steps) {
            EXPECT_EQ(outputSilent(step.frames, step.silentInput), step.silentOutput)
                << what << ", render " << index;
            ++index;
        }
    }

    ComponentInstanceRecord instance_{};
    bool silent_ = false;
    bool scheduled_ = false;
};

TEST_F(SilenceHoldOff, LastsTheTailAtTheRateOfTheLastInitialise) {
    initialiseAt(1024.0); // a tail of 16 frames
    expectSteps({{8, false, false},
                 {8, true, false},
                 {8, true, false},
                 {8, true, true},
                 {4, false, false}, // live input starts the hold-off again
                 {20, true, false},
                 {1, true, true}},
                "1024 Hz");
    initialiseAt(2048.0); // 32 frames
    expectSteps({{1, false, false}, {31, true, false}, {1, true, false}, {1, true, true}},
                "2048 Hz");
}

// The hold-off counts a render's frames once, however many slices its events make.
TEST_F(SilenceHoldOff, CountsRendersSplitByScheduledEventsWhole) {
    scheduled_ = true;
    initialiseAt(1024.0); // a tail of 16 frames
    expectSteps({{8, false, false}, {8, true, false}, {8, true, false}, {8, true, true}},
                "split renders");
}

TEST_F(SilenceHoldOff, EndsAtAReset) {
    initialiseAt(1024.0);
    expectSteps({{8, false, false}}, "before");
    ASSERT_EQ(audioUnitReset(tailEntry, &instance_, kAudioUnitScope_Global, 0), noErr);
    expectSteps({{8, true, true}}, "after the reset");
}

} // namespace
