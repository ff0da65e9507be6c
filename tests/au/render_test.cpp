// Rendered audio through the entry, bit for bit against the core's per-channel chain.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "au_test_support.h"
#include "test_signals.h"

using namespace tovrane::hosting;
using autest::Channels;
using autest::ReferenceChannels;
using tovrane::CompressorParams;

namespace {

// The tests drive the unit with generated signals while a reference runs the same samples, in the
// same pieces, through state of its own. Both draw seeds from the std::rand sequence, so
// std::srand must get the same value just before the unit initialises or resets and again just
// before the reference resets; otherwise not one comparison would hold. Renderer builds the host's
// buffers for a call, renders and collects the output per channel, and expectSameBits then
// compares it. State carries over from call to call on both sides, so the reference must see every
// rendered frame once and in order, except those rendered under bypass.
constexpr unsigned kSeed = 20261222;

// How the host hands buffers to the unit.
enum class Buffers {
    Separate,           // host output buffers, input elsewhere
    HostInPlace,        // host passes the same buffers for input and output
    UnitInPlace,        // host passes null data; in-place on: output is the input
    UnitOwn,            // host passes null data; in-place off: the unit's own output
    Interleaved,        // one interleaved buffer, host output buffer
    InterleavedInPlace, // one interleaved buffer, unit-provided, in place
};

struct RenderSetup {
    Buffers buffers;
    UInt32 channels;
    double rate;
};

// The seed depends on the channel, so a swap of two channels shows up as a mismatch, while equal
// arguments give the same samples again.
std::vector<float> signalFor(UInt32 channel, std::size_t frames) {
    return tovrane::signals::makeMixedSignal(frames, 1000 + channel);
}

// Renders one call of `frames` frames starting at frame `at` of the per-channel signals.
class Renderer {
  public:
    // All input is made up front for totalFrames frames. Nothing checks the range later, so
    // callers must keep at + frames within that total in each render call.
    Renderer(AuPlugin& au, const RenderSetup& setup, std::size_t totalFrames)
        : au_(au), setup_(setup), signal_(setup.channels), out_(setup.channels) {
        for (UInt32 c = 0; c < setup.channels; ++c) {
            signal_[c] = signalFor(c, totalFrames);
            out_[c].resize(totalFrames);
        }
    }

    // Lays the frames out as the setup asks, has the unit pull them as its input, and copies what
    // it produced to the same frames of out_. Calls may have any length, zero included. On a
    // failure the result is returned at once and out_ keeps what it held.
    OSStatus render(std::size_t at, UInt32 frames, AudioUnitRenderActionFlags inputFlags = 0,
                    AudioUnitRenderActionFlags* flagsOut = nullptr) {
        const UInt32 n = setup_.channels;
        const bool interleaved =
            setup_.buffers == Buffers::Interleaved || setup_.buffers == Buffers::InterleavedInPlace;
        // One spare value so that even an empty call has real (non-null) buffers.
        std::vector<float> in(std::size_t(frames) * n + 1);
        // The filler makes a sample the unit leaves unwritten differ from the reference, where
        // zeros could pass for quiet output.
        std::vector<float> out(std::size_t(frames) * n + 1, -9.0f);
        std::vector<float*> inPtrs, outPtrs;
        for (UInt32 c = 0; c < n; ++c) {
            for (UInt32 i = 0; i < frames; ++i) {
                // Two layouts share one vector. With 2 channels and 512 frames, frame 3 of channel
                // 1 goes to index 3 * 2 + 1 = 7 when interleaved, and to 1 * 512 + 3 = 515 when
                // each channel has its own stretch.
                in[interleaved ? i * n + c : c * frames + i] = signal_[c][at + i];
            }
            if (!interleaved) {
                inPtrs.push_back(in.data() + std::size_t(c) * frames);
                outPtrs.push_back(out.data() + std::size_t(c) * frames);
            }
        }
        if (interleaved) {
            inPtrs.push_back(in.data());
            outPtrs.push_back(out.data());
        }
        // The number of buffers times the channels in each is n either way: three interleaved
        // channels make one buffer of 3, five separate ones make 5 buffers of 1.
        const UInt32 buffers = interleaved ? 1 : n;
        const UInt32 perBuffer = interleaved ? n : 1;
        const bool hostInPlace = setup_.buffers == Buffers::HostInPlace;
        const bool unitProvides = setup_.buffers == Buffers::UnitInPlace ||
                                  setup_.buffers == Buffers::UnitOwn ||
                                  setup_.buffers == Buffers::InterleavedInPlace;
        ChannelBufferList source(buffers, perBuffer, frames, inPtrs.data());
        // Null data pointers ask the unit to supply the memory. For the host's in-place case the
        // list points at the very floats the source list holds, so the render overwrites its
        // input.
        ChannelBufferList io(buffers, perBuffer, frames,
                             unitProvides ? nullptr
                                          : (hostInPlace ? inPtrs.data() : outPtrs.data()));
        au_.setInput(&source.list(), inputFlags, hostInPlace);
        AudioUnitRenderActionFlags flags = 0;
        const OSStatus result = au_.renderList(flags, io.list(), frames);
        // The source list and its samples are local to this call, so the input is taken away
        // before any return, the error return below included.
        au_.setInput(nullptr);
        // The flags are handed out before the result is looked at, so a caller gets them from a
        // failed render too.
        if (flagsOut != nullptr) {
            *flagsOut = flags;
        }
        if (result != noErr) {
            return result;
        }
        for (UInt32 b = 0; b < buffers; ++b) {
            // The list is read again after the render because the unit fills in the data pointers
            // that were null; the pointers prepared above would miss its output.
            const AudioBuffer& produced = io.list().mBuffers[b];
            EXPECT_EQ(produced.mNumberChannels, perBuffer);
            const auto* data = static_cast<const float*>(produced.mData);
            if (b == 0) {
                // In place (the unit's own buffers, or the host's same buffers): the output
                // is the input's memory; otherwise it never is.
                const bool inPlace = setup_.buffers == Buffers::UnitInPlace ||
                                     setup_.buffers == Buffers::InterleavedInPlace || hostInPlace;
                EXPECT_EQ(produced.mData == au_.lastInputData(), inPlace);
            }
            for (UInt32 i = 0; i < frames; ++i) {
                for (UInt32 k = 0; k < perBuffer; ++k) {
                    // Maps a buffer and a position in it back to a channel: with separate buffers
                    // b = 1, k = 0 is channel 1; with three interleaved channels b = 0, k = 2 is
                    // channel 2, read at data[i * 3 + 2].
                    out_[b * perBuffer + k][at + i] = data[i * perBuffer + k];
                }
            }
        }
        return noErr;
    }

    const std::vector<float>& input(UInt32 c) const { return signal_[c]; }
    const std::vector<float>& output(UInt32 c) const { return out_[c]; }

  private:
    // Held by reference, so the plugin must outlive the renderer; the tests declare it first.
    AuPlugin& au_;
    RenderSetup setup_;
    std::vector<std::vector<float>> signal_;
    std::vector<std::vector<float>> out_;
};

// Opens a unit and brings it to the initialised state for a setup: format, in-place switch and
// parameters first, then the seed, then initialise. The checks are EXPECT because a function that
// returns a value can't use ASSERT, so after a failure the unit is still returned and later checks
// fail as well.
std::unique_ptr<AuPlugin> initialised(const RenderSetup& s, const CompressorParams& p) {
    auto au = autest::openModule();
    const bool interleaved =
        s.buffers == Buffers::Interleaved || s.buffers == Buffers::InterleavedInPlace;
    AudioStreamBasicDescription f{};
    f.mSampleRate = s.rate;
    f.mFormatID = kAudioFormatLinearPCM;
    f.mFormatFlags = kAudioFormatFlagsNativeFloatPacked |
                     (interleaved ? 0u : UInt32(kAudioFormatFlagIsNonInterleaved));
    // A frame's size counts what lies in one buffer: 3 interleaved channels take 12 bytes, while
    // separate channels take 4 however many there are. A packet of linear PCM is one frame, hence
    // the same size.
    f.mBytesPerFrame = f.mBytesPerPacket = 4 * (interleaved ? s.channels : 1);
    f.mFramesPerPacket = 1;
    f.mChannelsPerFrame = s.channels;
    f.mBitsPerChannel = 32;
    EXPECT_EQ(au->setStreamFormat(f), noErr);
    // The other setups leave the property at its default, and the in-place ones rely on that
    // default being on: render expects their output in the input's memory.
    if (s.buffers == Buffers::UnitOwn) {
        EXPECT_EQ(au->setUInt32Property(kAudioUnitProperty_InPlaceProcessing, 0), noErr);
    }
    EXPECT_EQ(au->setParameter(0, p.comp), noErr);
    EXPECT_EQ(au->setParameter(1, p.speed), noErr);
    EXPECT_EQ(au->setParameter(2, p.dryWet), noErr);
    // Seeded directly before initialise, where the kernels draw. Any use of std::rand slipped in
    // between would shift their seeds away from the reference's.
    std::srand(kSeed);
    EXPECT_EQ(au->initialize(), noErr);
    return au;
}

// Compares the half-open range from..to. memcmp tells 0.0 from -0.0 and accepts a NaN with the
// same bits, neither of which == would do. A failed ASSERT leaves just this helper, so the calling
// test goes on.
void expectSameBits(const std::vector<float>& got, const std::vector<float>& want, std::size_t from,
                    std::size_t to, const char* what) {
    for (std::size_t i = from; i < to; ++i) {
        ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(float)), 0)
            << what << ": frame " << i << " got " << got[i] << " want " << want[i];
    }
}

class RenderMatchesChain : public ::testing::TestWithParam<RenderSetup> {};

// Uneven calls, including a single frame, an empty call, short ones and a full slice, across
// setups, with one to five channels (the channels go in pairs, a last odd one alone).
TEST_P(RenderMatchesChain, EveryCall) {
    const RenderSetup s = GetParam();
    const CompressorParams p{0.8f, 0.3f, 0.7f};
    // 2103 frames in all. The empty call must leave the state alone: the calls before and after it
    // both continue at frame 513. 1156 is the longest slice accepted by default, as RenderLimits
    // checks.
    const UInt32 calls[] = {512, 1, 0, 37, 333, 1156, 64};
    std::size_t total = 0;
    for (UInt32 n : calls) {
        total += n;
    }
    auto au = initialised(s, p);
    Renderer r(*au, s, total);
    ReferenceChannels ref(s.channels);
    // Seeding again makes the reference draw what the unit drew in initialised, whatever has used
    // std::rand since.
    std::srand(kSeed);
    ref.reset();
    std::vector<std::vector<float>> want(s.channels, std::vector<float>(total));
    std::size_t at = 0;
    for (UInt32 n : calls) {
        ASSERT_EQ(r.render(at, n), noErr);
        for (UInt32 c = 0; c < s.channels; ++c) {
            // The reference gets the same call lengths as the unit, and a zero length as well,
            // with its state carried on per channel from the previous call.
            ref.process(c, p, s.rate, r.input(c).data() + at, want[c].data() + at, n);
        }
        at += n;
    }
    for (UInt32 c = 0; c < s.channels; ++c) {
        expectSameBits(r.output(c), want[c], 0, total, "channel");
    }
}

INSTANTIATE_TEST_SUITE_P(Setups, RenderMatchesChain,
                         ::testing::Values(RenderSetup{Buffers::Separate, 2, 44100.0},
                                           RenderSetup{Buffers::HostInPlace, 2, 48000.0},
                                           RenderSetup{Buffers::UnitInPlace, 2, 44100.0},
                                           RenderSetup{Buffers::UnitOwn, 2, 96000.0},
                                           RenderSetup{Buffers::Interleaved, 2, 44100.0},
                                           RenderSetup{Buffers::InterleavedInPlace, 3, 48000.0},
                                           RenderSetup{Buffers::Separate, 1, 44100.0},
                                           RenderSetup{Buffers::UnitInPlace, 5, 22050.0}));

// The plain host call of the hosting layer gives the same bits as the chain.
TEST(AuRender, HostRenderCall) {
    const CompressorParams p{0.6f, 0.9f, 1.0f};
    auto au = autest::openModule();
    ASSERT_EQ(au->setStreamFormat(44100.0, 2), noErr);
    ASSERT_EQ(au->setParameter(0, p.comp), noErr);
    ASSERT_EQ(au->setParameter(1, p.speed), noErr);
    ASSERT_EQ(au->setParameter(2, p.dryWet), noErr);
    std::srand(kSeed);
    ASSERT_EQ(au->initialize(), noErr);
    ReferenceChannels ref(2);
    std::srand(kSeed);
    ref.reset();
    Channels in(2, 700), out(2, 700), want(2, 700);
    for (int c = 0; c < 2; ++c) {
        const auto signal = signalFor(c, 700);
        std::copy(signal.begin(), signal.end(), in.data[c].begin());
        // The reference reads the input before the unit renders, and its state then stands at
        // frame 700, where the second render below continues.
        ref.process(c, p, 44100.0, in.data[c].data(), want.data[c].data(), 700);
    }
    ASSERT_EQ(au->render(in.ptrs(), out.ptrs(), 700), noErr);
    for (int c = 0; c < 2; ++c) {
        expectSameBits(out.data[c], want.data[c], 0, 700, "render");
    }
    Channels again(2, 700);
    for (int c = 0; c < 2; ++c) {
        // Channels 2 and 3 of the generator give fresh samples, so output left over from the first
        // render can't pass. The expected values have to be computed before the render, which
        // overwrites this input.
        const auto signal = signalFor(c + 2, 700);
        std::copy(signal.begin(), signal.end(), again.data[c].begin());
        ref.process(c, p, 44100.0, again.data[c].data(), want.data[c].data(), 700);
    }
    ASSERT_EQ(au->render(again.ptrs(), again.ptrs(), 700), noErr); // in place
    for (int c = 0; c < 2; ++c) {
        expectSameBits(again.data[c], want.data[c], 0, 700, "in place");
    }
}

// Reset, bypass on and bypass off: the kernels draw new seeds exactly when they should.
TEST(AuRender, ResetAndBypassReseed) {
    const RenderSetup s{Buffers::Separate, 2, 44100.0};
    const CompressorParams p{0.5f, 0.5f, 0.5f};
    const std::size_t block = 200;
    const std::size_t blocks = 8;
    auto au = initialised(s, p);
    Renderer r(*au, s, block * blocks);
    ReferenceChannels ref(2);
    std::srand(kSeed);
    ref.reset();
    // Per block: what the host does first, and whether the kernels are reseeded by it.
    const struct {
        const char* what;
        int action; // 0 nothing, 1 reset, 2 bypass on, 3 bypass off, 4 bypass off again
        bool reseeds;
        bool bypassed;
    } steps[] = {{"plain", 0, false, false},
                 {"host reset", 1, true, false},
                 {"bypass on", 2, false, true},
                 {"still bypassed", 0, false, true},
                 {"bypass off", 3, true, false},
                 {"bypass off again", 4, false, false},
                 {"reset while running", 1, true, false},
                 {"plain", 0, false, false}};
    for (std::size_t b = 0; b < blocks; ++b) {
        const auto& step = steps[b];
        // Both the unit and the reference draw their seeds from this point of the sequence.
        const unsigned seed = kSeed + unsigned(b);
        std::srand(seed);
        if (step.action == 1) {
            ASSERT_EQ(au->reset(), noErr);
        } else if (step.action >= 2) {
            // The value is 1 for action 2 and 0 for 3 and 4. Action 4 therefore sets off when it
            // is already off, which must not count as a change: the reference carries on without a
            // reset.
            ASSERT_EQ(au->setUInt32Property(kAudioUnitProperty_BypassEffect, step.action == 2),
                      noErr);
        }
        if (step.reseeds) {
            // The unit has already drawn from the sequence during its own reset, so it is rewound
            // for the reference to draw the same numbers.
            std::srand(seed);
            ref.reset();
        }
        const std::size_t at = b * block;
        ASSERT_EQ(r.render(at, block), noErr);
        for (UInt32 c = 0; c < 2; ++c) {
            std::vector<float> want(block);
            if (step.bypassed) {
                // Under bypass the output is the input, bit for bit. The reference isn't run for
                // these blocks; its state may lag behind because switching bypass off resets both
                // sides.
                want.assign(r.input(c).begin() + at, r.input(c).begin() + at + block);
            } else {
                ref.process(c, p, s.rate, r.input(c).data() + at, want.data(), block);
            }
            const std::vector<float> got(r.output(c).begin() + at,
                                         r.output(c).begin() + at + block);
            expectSameBits(got, want, 0, block, step.what);
        }
    }
}

TEST(AuRender, ReinitialiseWithOneChannelKeepsParameters) {
    const CompressorParams p{0.9f, 0.1f, 0.8f};
    auto au = initialised({Buffers::Separate, 2, 44100.0}, p);
    ASSERT_EQ(au->uninitialize(), noErr);
    float buffer[16] = {};
    // Two pointers to 8 frames each, as the stereo format still asks; the render is refused
    // because the unit is uninitialised, not for its buffers.
    float* ptrs[2] = {buffer, buffer + 8};
    EXPECT_EQ(au->render(ptrs, ptrs, 8), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(au->setStreamFormat(48000.0, 1), noErr);
    // The parameters are not set again after the format change. The reference uses the old p, so
    // equal bits show that the unit kept them.
    std::srand(kSeed + 1);
    ASSERT_EQ(au->initialize(), noErr);
    ReferenceChannels ref(1);
    std::srand(kSeed + 1);
    ref.reset();
    const RenderSetup mono{Buffers::Separate, 1, 48000.0};
    Renderer r(*au, mono, 400);
    ASSERT_EQ(r.render(0, 400), noErr);
    std::vector<float> want(400);
    ref.process(0, p, 48000.0, r.input(0).data(), want.data(), 400);
    expectSameBits(r.output(0), want, 0, 400, "mono");
}

// Scheduled events split the render; a ramp holds its start value; bad events are refused.
TEST(AuRender, ScheduledParametersTakeEffectAtTheirFrame) {
    const RenderSetup s{Buffers::UnitInPlace, 2, 44100.0};
    CompressorParams p{0.2f, 0.5f, 0.9f};
    auto au = initialised(s, p);
    Renderer r(*au, s, 1024);
    ReferenceChannels ref(2);
    std::srand(kSeed);
    ref.reset();

    AudioUnitParameterEvent events[4] = {};
    // The events are deliberately out of time order: the ramp at frame 300 comes before the
    // changes at frame 100. The fields are scope, element, parameter, type and values; a ramp
    // holds start frame, duration, start value and end value.
    events[0] = {0, 0, 1, kParameterEvent_Ramped, {}};
    events[0].eventValues.ramp = {300, 100, 0.05f, 0.95f};
    events[1] = {0, 0, 0, kParameterEvent_Immediate, {}};
    events[1].eventValues.immediate = {100, 0.9f};
    events[2] = {0, 0, 2, kParameterEvent_Immediate, {}};
    events[2].eventValues.immediate = {100, std::numeric_limits<float>::quiet_NaN()};
    events[3] = {0, 0, 2, kParameterEvent_Immediate, {}};
    events[3].eventValues.immediate = {600, 0.0f}; // beyond this render: not applied
    ASSERT_EQ(au->scheduleParameters(events, 4), noErr);
    ASSERT_EQ(r.render(0, 512), noErr);

    std::vector<float> want(512);
    // The expected slices: at frame 100 parameter 0 becomes 0.9 while the NaN leaves parameter 2
    // at 0.9, and at 300 parameter 1 takes the ramp's start value 0.05. The ramp makes no further
    // cut at frame 400, its end.
    const struct {
        std::size_t from, to;
        CompressorParams params;
    } slices[] = {{0, 100, p}, {100, 300, {0.9f, 0.5f, 0.9f}}, {300, 512, {0.9f, 0.05f, 0.9f}}};
    for (UInt32 c = 0; c < 2; ++c) {
        for (const auto& slice : slices) {
            ref.process(c, slice.params, s.rate, r.input(c).data() + slice.from,
                        want.data() + slice.from, slice.to - slice.from);
        }
        expectSameBits(r.output(c), want, 0, 512, "sliced");
    }
    float value = 0.0f;
    // The last applied values stay readable as the parameters: 0.05 rather than the ramp's end
    // value 0.95, and 0.9 rather than the 0.0 scheduled for frame 600.
    ASSERT_EQ(au->getParameter(1, value), noErr);
    EXPECT_EQ(value, 0.05f);
    ASSERT_EQ(au->getParameter(2, value), noErr);
    EXPECT_EQ(value, 0.9f);

    // The next render has no events left: one call with the last values.
    ASSERT_EQ(r.render(512, 512), noErr);
    for (UInt32 c = 0; c < 2; ++c) {
        // The event at frame 600 was dropped with the first render, not carried over: had it been
        // kept, parameter 2 would turn 0 somewhere in these frames.
        ref.process(c, {0.9f, 0.05f, 0.9f}, s.rate, r.input(c).data() + 512, want.data(), 512);
        const std::vector<float> got(r.output(c).begin() + 512, r.output(c).end());
        expectSameBits(got, want, 0, 512, "after");
    }

    // An unknown parameter and an unknown event type get the same error, while a null list with a
    // count of 1 is an argument error.
    AudioUnitParameterEvent bad = {0, 0, 3, kParameterEvent_Immediate, {}};
    EXPECT_EQ(au->scheduleParameters(&bad, 1), kAudioUnitErr_InvalidParameter);
    bad = {0, 0, 0, 7, {}};
    EXPECT_EQ(au->scheduleParameters(&bad, 1), kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(au->scheduleParameters(nullptr, 1), paramErr);
}

// A NaN from the host is ignored, so the output is the chain with the previous value (a NaN
// Speed would otherwise leave only the dry share until the next reset).
TEST(AuRender, NanParameterKeepsProcessing) {
    const RenderSetup s{Buffers::Separate, 1, 44100.0};
    const CompressorParams p{1.0f, 0.4f, 1.0f};
    auto au = initialised(s, p);
    for (UInt32 id = 0; id < 3; ++id) {
        // Setting a NaN still reports success, so the rendered bits are what shows that the old
        // value stayed.
        ASSERT_EQ(au->setParameter(id, std::numeric_limits<float>::quiet_NaN()), noErr);
    }
    Renderer r(*au, s, 300);
    ReferenceChannels ref(1);
    std::srand(kSeed);
    ref.reset();
    ASSERT_EQ(r.render(0, 300), noErr);
    std::vector<float> want(300);
    ref.process(0, p, s.rate, r.input(0).data(), want.data(), 300);
    expectSameBits(r.output(0), want, 0, 300, "nan ignored");
}

// The input holds real signal in every case; the flag alone calls it silent. In place the flag is
// passed on and the samples stay as they are, whereas the unit's own buffers must come back
// cleared, since their old content would otherwise be handed out.
TEST(AuRender, SilenceFlag) {
    const struct {
        Buffers buffers;
        AudioUnitRenderActionFlags inputFlags;
        bool silentOut;
        bool zeroed;
    } cases[] = {{Buffers::UnitInPlace, 0, false, false},
                 {Buffers::UnitInPlace, kAudioUnitRenderAction_OutputIsSilence, true, false},
                 {Buffers::UnitOwn, kAudioUnitRenderAction_OutputIsSilence, true, true},
                 {Buffers::Separate, 0, false, false}};
    for (const auto& c : cases) {
        const RenderSetup s{c.buffers, 2, 44100.0};
        auto au = initialised(s, {});
        Renderer r(*au, s, 64);
        AudioUnitRenderActionFlags flags = 0;
        ASSERT_EQ(r.render(0, 64, c.inputFlags, &flags), noErr);
        EXPECT_EQ((flags & kAudioUnitRenderAction_OutputIsSilence) != 0, c.silentOut);
        bool allZero = true;
        for (UInt32 ch = 0; ch < 2; ++ch) {
            for (float v : r.output(ch)) {
                allZero = allZero && v == 0.0f;
            }
        }
        EXPECT_EQ(allZero, c.zeroed);
    }
}

TEST(AuRender, RenderLimits) {
    auto au = initialised({Buffers::Separate, 2, 44100.0}, {});
    Channels in(2, 2048), out(2, 2048);
    // Both sides of the default limit: 1156 frames pass, 1157 don't. The buffers hold 2048 frames,
    // so the limit alone decides. It can be raised without uninitialising first.
    EXPECT_EQ(au->render(in.ptrs(), out.ptrs(), 1156), noErr);
    EXPECT_EQ(au->render(in.ptrs(), out.ptrs(), 1157), kAudioUnitErr_TooManyFramesToProcess);
    ASSERT_EQ(au->setUInt32Property(kAudioUnitProperty_MaximumFramesPerSlice, 2048), noErr);
    EXPECT_EQ(au->render(in.ptrs(), out.ptrs(), 2048), noErr);

    AudioUnitRenderActionFlags flags = 0;
    // One buffer where the stereo format needs two; the next list has two, but with room for 8 of
    // the 16 frames asked for.
    ChannelBufferList wrongShape(1, 1, 16, out.ptrs());
    EXPECT_EQ(au->renderList(flags, wrongShape.list(), 16), paramErr);
    ChannelBufferList tooShort(2, 1, 8, out.ptrs());
    EXPECT_EQ(au->renderList(flags, tooShort.list(), 16), paramErr);
    // These two go straight to the entry with a null time stamp, and each has a second fault as
    // well: the misshapen list here, then bus 1 with no list. The result doesn't tell which one
    // was noticed.
    EXPECT_EQ(
        audioUnitRender(au->entry(), au->instance(), &flags, nullptr, 0, 16, &wrongShape.list()),
        paramErr);
    EXPECT_EQ(audioUnitRender(au->entry(), au->instance(), &flags, nullptr, 1, 16, nullptr),
              paramErr);

    // Comes last because the unit has no input from here on.
    ASSERT_EQ(au->connectInput(false), noErr);
    EXPECT_EQ(au->render(in.ptrs(), out.ptrs(), 16), kAudioUnitErr_NoConnection);
}

// A host list refused after its first buffer was found fitting leaves nothing behind: the next
// render with a good list gives the chain's bits.
TEST(AuRender, RefusedOutputListLeavesNoTrace) {
    const RenderSetup s{Buffers::Separate, 2, 44100.0};
    const CompressorParams p{0.7f, 0.4f, 0.6f};
    auto au = initialised(s, p);
    Channels stale(2, 64);
    ChannelBufferList refused(2, 1, 64, stale.ptrs());
    // 252 bytes where 64 frames need 256: the first buffer fits and the second is one sample
    // short, so the refusal comes after the first was accepted.
    refused.list().mBuffers[1].mDataByteSize = 63 * sizeof(float);
    AudioUnitRenderActionFlags flags = 0;
    ASSERT_EQ(au->renderList(flags, refused.list(), 64), paramErr);

    Renderer r(*au, s, 256);
    ASSERT_EQ(r.render(0, 256), noErr);
    ReferenceChannels ref(2);
    // The reference starts from the seeds drawn at initialise and knows nothing of the refused
    // call, so equal bits also show that this call advanced no kernel state.
    std::srand(kSeed);
    ref.reset();
    for (UInt32 c = 0; c < 2; ++c) {
        std::vector<float> want(256);
        ref.process(c, p, s.rate, r.input(c).data(), want.data(), 256);
        expectSameBits(r.output(c), want, 0, 256, "after the refused list");
    }
}

// Stands in for the host's input and records the SSE control register as it is while the unit
// pulls. refCon must point to an unsigned that outlives the render.
OSStatus checkModeCallback(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                           UInt32, AudioBufferList*) {
    *static_cast<unsigned*>(refCon) = _mm_getcsr();
    return -1234; // and a callback's failure becomes the render's result
}

TEST(AuRender, DenormalModeOnlyDuringRender) {
    auto au = initialised({Buffers::Separate, 2, 44100.0}, {});
    unsigned seen = 0;
    AURenderCallbackStruct callback{&checkModeCallback, &seen};
    ASSERT_EQ(au->setProperty(kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0,
                              &callback, sizeof callback),
              noErr);
    const unsigned before = _mm_getcsr();
    // Flushing has to be off beforehand, or finding it on in the callback would prove nothing.
    ASSERT_EQ(before & tovrane::kFlushDenormalsBits, 0u);
    Channels in(2, 32), out(2, 32);
    // The render fails on purpose, so the check below covers restoring the mode on the error path.
    // It compares the whole register, rounding mode and sticky exception flags included.
    EXPECT_EQ(au->render(in.ptrs(), out.ptrs(), 32), -1234);
    EXPECT_EQ(seen & tovrane::kFlushToZeroBit, tovrane::kFlushToZeroBit);
    EXPECT_EQ(seen & tovrane::kDenormalsAreZeroBit, tovrane::kDenormalsAreZeroBit);
    EXPECT_EQ(_mm_getcsr(), before);
}

} // namespace
