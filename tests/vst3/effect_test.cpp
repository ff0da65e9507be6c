// The VST3 effect through the bundle's exported factory: class IDs and facts, parameter texts
// against the VST 2.4 plug-in's, audio bit for bit against the core's per-sample chains, changes
// at their sample offsets, state, bypass and the host-misuse rules.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <thread>

#include "blocks.h"
#include "factory_presets.h"
#include "gain_meter.h"
#include "guid_bytes.h"
#include "parameter_display.h"
#include "vst3_rig.h"
#include "vst_test_plugin.h"

using namespace tovrane;
using namespace tovrane::vst3test;
using vsttest::mixedStereo;
using vsttest::ReferenceChain;
using vsttest::sameBits;
using vsttest::Stereo;

namespace {

// Instance and ReferenceChain are both given this seed. The chain's constructor passes it to srand
// before resetLinkedCore, so a bit-for-bit comparison holds only while both sides use the same
// number. Tests that compare no audio with the core create their instances without it.
constexpr unsigned kSeed = 1234;

// The published VST 2 -> VST3 scheme: "VST" or "VSE", the unique ID in hex, then the first nine
// bytes of the lower-cased effect name, as GUID text of 32 hex digits.
std::string schemeGuid(bool controller, const char (&id)[5], const char* name) {
    // The first print needs 6 + 8 = 14 digits and a terminating zero. The buffer is then reused
    // for each two-digit byte, which works because guid already holds its own copy of the text.
    char text[33];
    // Gives 565354 for the processor and 565345 for the controller, so the two class IDs differ in
    // their third byte alone.
    const unsigned prefix = ('V' << 16) | ('S' << 8) | (controller ? 'E' : 'T');
    // The first character lands in the top byte: "tvrq" becomes 74767271. The ID must be plain
    // ASCII, since a negative char would widen with its upper bits set and spill over the other
    // bytes.
    const unsigned fourCc = (unsigned(id[0]) << 24) | (unsigned(id[1]) << 16) |
                            (unsigned(id[2]) << 8) | unsigned(id[3]);
    std::snprintf(text, sizeof text, "%06X%08X", prefix, fourCc);
    std::string guid = text;
    const std::size_t length = std::strlen(name);
    // Three prefix bytes, four ID bytes and nine name bytes make the 16 of a GUID. "Tovrane" has
    // seven letters, so its last two bytes are the zero padding, 0000.
    for (std::size_t k = 0; k < 9; ++k) {
        // The length check also keeps the read inside the string: for a seven-letter name, index 7
        // is the terminator and index 8 lies past it.
        unsigned char c = k < length ? static_cast<unsigned char>(name[k]) : 0;
        // Plain ASCII arithmetic, so the result does not depend on the C locale: 'T' becomes 't',
        // printed as 74.
        c = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        std::snprintf(text, sizeof text, "%02X", c);
        guid += text;
    }
    return guid;
}

Uid uidOf(const std::string& hex) {
    Uid uid{};
    // The temporary returned by guidBytes lives until the end of this statement, so its data stays
    // valid for the copy; the pointer must not be kept beyond it.
    std::memcpy(uid.bytes, guidBytes(hex).data(), 16);
    return uid;
}

const Uid kProcessor = uidOf(schemeGuid(false, "tvrq", "Tovrane"));
const Uid kController = uidOf(schemeGuid(true, "tvrq", "Tovrane"));

// The caller owns the returned reference and gives it back with release(). The preset and state
// tests use the controller without calling initialize, so its values and texts have to work before
// that call too.
IEditController* makeController() {
    return create<IEditController>(kController);
}

TEST(Vst3Factory, ClassesAreTheSchemesIdsWithTheVst24PluginsFacts) {
    // A literal pins the helper itself. Without it, a slip in schemeGuid would surface only as a
    // mismatch against the factory, with no sign of which side is wrong.
    EXPECT_EQ(schemeGuid(false, "tvrq", "Tovrane"), "56535474767271746F7672616E650000");
    IPluginFactory* factory = module().factory();
    ASSERT_NE(factory, nullptr);
    void* object = nullptr;
    ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid.bytes, &object), kResultOk);
    auto* factory3 = static_cast<IPluginFactory3*>(object);
    PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "veldhaven");
    ASSERT_EQ(factory->countClasses(), 2);
    const struct {
        const Uid& cid;
        const char* category;
        const char* subCategories;
    } expected[] = {{kProcessor, "Audio Module Class", "Fx|Dynamics"},
                    {kController, "Component Controller Class", ""}};
    for (int k = 0; k < 2; ++k) {
        PClassInfo2 c{};
        ASSERT_EQ(factory3->getClassInfo2(k, &c), kResultOk);
        // Class IDs are raw bytes and these end in two zeros, so they are compared at a fixed
        // length of 16; a C string comparison would stop at the first zero byte.
        EXPECT_EQ(std::string(c.cid, 16), std::string(expected[k].cid.bytes, 16)) << k;
        EXPECT_STREQ(c.category, expected[k].category);
        EXPECT_STREQ(c.name, "Tovrane");
        EXPECT_STREQ(c.subCategories, expected[k].subCategories);
        EXPECT_STREQ(c.vendor, "veldhaven");
        EXPECT_STREQ(c.version, "1.0.0");
        PClassInfoW w{};
        ASSERT_EQ(factory3->getClassInfoUnicode(k, &w), kResultOk);
        EXPECT_EQ(std::u16string(w.name), u"Tovrane");
    }
    // Index 2 is one past the last class, and the record pointer is null, so the factory has to
    // refuse before it writes anything.
    EXPECT_NE(factory3->getClassInfo2(2, nullptr), kResultOk);
    // Starts out non-null so that the null check below proves the factory cleared the pointer when
    // it refused the request.
    void* none = &object;
    EXPECT_EQ(factory->createInstance(FUnknown::iid.bytes, IComponent::iid.bytes, &none),
              kNoInterface);
    EXPECT_EQ(none, nullptr);

    Instance instance(kProcessor);
    ASSERT_NE(instance.processor, nullptr);
    // A host learns from the processor which class to create as its controller, so this ID has to
    // be the one the factory lists as its second class.
    TUID controllerId;
    ASSERT_EQ(instance.component->getControllerClassId(controllerId), kResultOk);
    EXPECT_EQ(std::string(controllerId, 16), std::string(kController.bytes, 16));
}

// Widens each char to one UTF-16 unit, which is correct for ASCII text only.
std::u16string text16(const char* s) {
    return std::u16string(s, s + std::strlen(s));
}

TEST(Vst3Parameters, InfoAndTextsAreTheVst24Plugins) {
    IEditController* controller = makeController();
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    // Indexes equal parameter IDs throughout these tests: 0 to 2 are the compressor's own values,
    // 3 is bypass, 4 the gain reduction meter and 5 the program change. Inserting a parameter
    // would shift the literal numbers used below.
    ASSERT_EQ(controller->getParameterCount(), 6);
    for (int32 k = 0; k < 3; ++k) {
        vst3::ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(k, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(k));
        EXPECT_EQ(std::u16string(info.title), text16(kParameters[k].name));
        EXPECT_EQ(info.defaultNormalizedValue, 0.5);
        // Compared for equality rather than masked, so an additional flag on one of these
        // parameters fails the test as well.
        EXPECT_EQ(info.flags, vst3::ParameterInfo::kCanAutomate);
        EXPECT_EQ(controller->getParamNormalized(k), 0.5);
    }
    vst3::ParameterInfo bypass{};
    ASSERT_EQ(controller->getParameterInfo(3, bypass), kResultOk);
    EXPECT_TRUE(bypass.flags & vst3::ParameterInfo::kIsBypass);
    EXPECT_EQ(bypass.stepCount, 1);
    vst3::ParameterInfo meter{};
    ASSERT_EQ(controller->getParameterInfo(4, meter), kResultOk);
    EXPECT_EQ(std::u16string(meter.title), u"Gain reduction");
    EXPECT_EQ(meter.flags, vst3::ParameterInfo::kIsReadOnly);
    // The meter's normalized value is the gain factor itself and its plain value is that factor in
    // dB: 20 * log10(0.1) = -20.
    EXPECT_EQ(controller->normalizedParamToPlain(4, 0.1), -20.0);
    EXPECT_DOUBLE_EQ(controller->plainParamToNormalized(4, -20.0), 0.1);
    // A factor of 1e-9 would be -180 dB; the plain value stops at the floor of -60.
    EXPECT_EQ(controller->normalizedParamToPlain(4, 1e-9), -60.0);
    String128 shownDb{};
    controller->getParamStringByValue(4, 0.5, shownDb);
    // One more than the budget, for the terminating zero.
    char lv2Text[kDisplayBudget + 1];
    formatParameterDisplay(gainReductionDb(0.5), lv2Text);
    EXPECT_EQ(std::u16string(shownDb), text16(lv2Text));
    // Index 6 is one past the last parameter.
    EXPECT_NE(controller->getParameterInfo(6, meter), kResultOk);

    const float values[] = {0.0f, 0.5f, 1.0f, 0.3f, 0.1f, 0.123456f, 0.999999f, 1e-7f, 0.7f};
    for (float v : values) {
        String128 shown{};
        ASSERT_EQ(controller->getParamStringByValue(1, v, shown), kResultOk);
        char vst2[kDisplayBudget + 1];
        formatParameterDisplay(v, vst2);
        EXPECT_EQ(std::u16string(shown), text16(vst2)) << v;
        // Begins outside 0 to 1, so a parser that reports success without storing a value does not
        // leave a plausible one behind.
        ParamValue back = -1.0;
        ASSERT_EQ(controller->getParamValueByString(1, shown, back), kResultOk) << vst2;
        String128 again{};
        // The round trip is judged by the text, not by the number: a text of limited length cannot
        // carry each value exactly, but parsing it and formatting the result has to give the same
        // text again.
        controller->getParamStringByValue(1, back, again);
        EXPECT_EQ(std::u16string(again), std::u16string(shown)) << vst2;
    }
    TChar junk[] = u"abc";
    ParamValue unused = 0.0;
    EXPECT_NE(controller->getParamValueByString(0, junk, unused), kResultOk);
    controller->terminate();
    controller->release();
}

// The factory presets as a program list: its names, and the program-change parameter that loads
// one, in the controller and, at its sample offset, in the processor.
TEST(Vst3Presets, TheProgramListLoadsTheFactoryPresets) {
    IEditController* controller = makeController();
    void* object = nullptr;
    // The queried interface carries a reference of its own, which is why units and controller are
    // both released after the loop.
    ASSERT_EQ(controller->queryInterface(IUnitInfo::iid.bytes, &object), kResultOk);
    auto* units = static_cast<IUnitInfo*>(object);
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
    ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
    EXPECT_EQ(unit.programListId, list.id);
    ASSERT_EQ(list.programCount, 4);
    vst3::ParameterInfo program{};
    ASSERT_EQ(controller->getParameterInfo(5, program), kResultOk);
    EXPECT_TRUE(program.flags & vst3::ParameterInfo::kIsProgramChange);
    // Steps are counted between programs, so four programs have three steps and program k sits at
    // k / 3: 0, 1/3, 2/3 and 1.
    EXPECT_EQ(program.stepCount, 3);
    for (int32 k = 0; k < 4; ++k) {
        String128 name{};
        ASSERT_EQ(units->getProgramName(list.id, k, name), kResultOk);
        EXPECT_EQ(std::u16string(name), text16(kFactoryPresets[k].label));
        String128 shown{};
        controller->getParamStringByValue(5, k / 3.0, shown);
        EXPECT_EQ(std::u16string(shown), text16(kFactoryPresets[k].label));
        ASSERT_EQ(controller->setParamNormalized(5, k / 3.0), kResultOk);
        // Selecting a program has to move the three compressor parameters as well, and each pass
        // overwrites what the previous preset left there.
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(controller->getParamNormalized(p), kFactoryPresets[k].values[p]);
        }
    }
    units->release();
    controller->release();

    // In the processor the preset takes effect at the change's offset, as any other change.
    const Stereo<float> in = mixedStereo<float>(1024, 71);
    Instance instance(kProcessor, kSeed);
    ASSERT_TRUE(instance.start(kSample32));
    Changes changes;
    // The normalized value 1.0 is the last program, index 3, which is the preset the reference
    // switches to below.
    addPoints(changes, 5, {{300, 1.0}});
    Stereo<float> out(in.frames());
    float* inputs[2] = {const_cast<float*>(in.left.data()), const_cast<float*>(in.right.data())};
    float* outputs[2] = {out.left.data(), out.right.data()};
    ASSERT_EQ(instance.process(inputs, outputs, 1024, &changes), kResultOk);
    ReferenceChain reference(kSeed);
    Stereo<float> expected(in.frames());
    const FactoryPreset& heavy = kFactoryPresets[3];
    // The reference runs as two pieces on one state: 300 frames with the default values, then 724
    // with the preset, 1024 in all. The state carries over, so the envelope and noise continue
    // across the change.
    reference.process(CompressorParams{}, 44100.0, in.left.data(), in.right.data(),
                      expected.left.data(), expected.right.data(), 300);
    reference.process({heavy.values[0], heavy.values[1], heavy.values[2]}, 44100.0,
                      in.left.data() + 300, in.right.data() + 300, expected.left.data() + 300,
                      expected.right.data() + 300, 724);
    EXPECT_TRUE(sameBits(expected, out));
}

// Each test in this suite runs twice, once with 32-bit and once with 64-bit samples; the type also
// decides the sample size the instance is started with.
template <typename Sample> class Vst3Audio : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Vst3Audio, SampleTypes);

// Renders in through the effect in blocks of the given sizes (cycled), in place or not.
template <typename Sample>
Stereo<Sample> render(Instance& instance, const Stereo<Sample>& in,
                      const std::vector<std::size_t>& sizes, bool inPlace) {
    // In place, out starts as a copy of the input and serves as both source and destination;
    // otherwise the effect reads from source, a mutable copy that spares a const_cast on the
    // input.
    Stereo<Sample> out = inPlace ? in : Stereo<Sample>(in.frames());
    Stereo<Sample> source = in;
    std::size_t at = 0;
    for (std::size_t k = 0; at < in.frames(); ++k) {
        // A size of 0 is passed on as a call without frames. At least one size in the list has to
        // be positive, or the position would never advance and the loop would not end.
        const std::size_t n = std::min(sizes[k % sizes.size()], in.frames() - at);
        Sample* inputs[2] = {(inPlace ? out : source).left.data() + at,
                             (inPlace ? out : source).right.data() + at};
        Sample* outputs[2] = {out.left.data() + at, out.right.data() + at};
        EXPECT_EQ(instance.process(inputs, outputs, static_cast<int32>(n)), kResultOk);
        at += n;
    }
    return out;
}

TYPED_TEST(Vst3Audio, MatchesTheCoreChainAtEveryBlockSize) {
    const Stereo<TypeParam> in = mixedStereo<TypeParam>(20000, 11);
    ReferenceChain reference(kSeed);
    const Stereo<TypeParam> expected = reference.render(CompressorParams{}, 48000.0, in);
    // The sizes cover single frames, a regular small block, an uneven cycle of 4417 frames that
    // includes an empty call, and large blocks, where 20000 frames split into 8192, 8192 and a
    // rest of 3616.
    const std::vector<std::size_t> splits[] = {{1}, {32}, {7, 0, 300, 1, 4096, 13}, {8192}};
    for (const auto& sizes : splits) {
        for (bool inPlace : {false, true}) {
            // A fresh instance for each run, because the envelope and noise of an earlier render
            // would otherwise carry over, while expected comes from a newly seeded chain.
            Instance instance(kProcessor, kSeed);
            // No maximum block size is passed, so the 8192-frame run relies on the default of
            // start being at least that large; a longer block than the maximum is refused.
            ASSERT_TRUE(instance.start(hosting::vst3SampleSize<TypeParam>(), 48000.0));
            EXPECT_TRUE(sameBits(expected, render(instance, in, sizes, inPlace)))
                << "first block " << sizes[0] << (inPlace ? " in place" : " separate");
        }
    }
}

// Changes at offsets inside a block take effect at those frames, exactly as the chain run with
// the value changed there.
TYPED_TEST(Vst3Audio, ChangesTakeEffectAtTheirSampleOffsets) {
    const Stereo<TypeParam> in = mixedStereo<TypeParam>(4096, 41);
    Instance instance(kProcessor, kSeed);
    ASSERT_TRUE(instance.start(hosting::vst3SampleSize<TypeParam>(), 44100.0));
    Changes changes;
    addPoints(changes, kParamComp, {{0, 0.9}, {37, 0.2}, {1000, 1.0}});
    // Two points share offset 500 and the later one, 0.8, has to win. Offset 4095 is the block's
    // last frame, and 5000 lies past its end.
    addPoints(changes, kParamDryWet, {{500, 0.75}, {500, 0.8}, {4095, 0.1}, {5000, 0.3}});
    Stereo<TypeParam> out(in.frames());
    TypeParam* inputs[2] = {const_cast<TypeParam*>(in.left.data()),
                            const_cast<TypeParam*>(in.right.data())};
    TypeParam* outputs[2] = {out.left.data(), out.right.data()};
    ASSERT_EQ(instance.process(inputs, outputs, 4096, &changes), kResultOk);

    ReferenceChain reference(kSeed);
    Stereo<TypeParam> expected(in.frames());
    // The two queues merged by hand into one timeline, each entry holding the values valid from
    // its frame on. The final entry only marks the end at 4096 and is never rendered, hence the k
    // + 1 in the loop.
    const struct {
        std::size_t from;
        CompressorParams params;
    } pieces[] = {{0, {0.9f, 0.5f, 0.5f}},    {37, {0.2f, 0.5f, 0.5f}},   {500, {0.2f, 0.5f, 0.8f}},
                  {1000, {1.0f, 0.5f, 0.8f}}, {4095, {1.0f, 0.5f, 0.1f}}, {4096, {}}};
    for (std::size_t k = 0; k + 1 < std::size(pieces); ++k) {
        const std::size_t from = pieces[k].from;
        reference.process(pieces[k].params, 44100.0, in.left.data() + from, in.right.data() + from,
                          expected.left.data() + from, expected.right.data() + from,
                          pieces[k + 1].from - from);
    }
    EXPECT_TRUE(sameBits(expected, out));

    // The point beyond the block applies at its end: a 0-frame call later shows it in the state.
    MemoryStream saved;
    ASSERT_EQ(instance.component->getState(&saved), kResultOk);
    float dryWet;
    // The state is three floats in parameter order, so Dry/Wet, the third, starts at byte 8.
    std::memcpy(&dryWet, saved.bytes().data() + 8, 4);
    EXPECT_EQ(dryWet, 0.3f);
}

// Bypassed, the output is the input one frame late, bit for bit, while the compressor runs on:
// after switching back and the fade, the output is the chain's again.
TYPED_TEST(Vst3Audio, BypassDelaysTheInputAndSwitchesBackSeamlessly) {
    const std::size_t frames = 3000;
    const Stereo<TypeParam> in = mixedStereo<TypeParam>(frames, 51);
    Instance instance(kProcessor, kSeed);
    ASSERT_TRUE(instance.start(hosting::vst3SampleSize<TypeParam>(), 44100.0));
    Changes changes;
    addPoints(changes, 3, {{100, 1.0}, {1600, 0.0}});
    // Processing is in place, so each input sample may be overwritten before the next one needs it
    // as its delayed dry signal. The expected values are therefore taken from in, which stays
    // untouched.
    Stereo<TypeParam> out = in;
    TypeParam* io[2] = {out.left.data(), out.right.data()};
    ASSERT_EQ(instance.process(io, io, static_cast<int32>(frames), &changes), kResultOk);

    ReferenceChain reference(kSeed);
    // Rendered over the whole signal without a bypass. The output can match it again after the
    // switch back only if envelope and noise kept advancing while bypassed.
    const Stereo<TypeParam> wet = reference.render(CompressorParams{}, 44100.0, in);
    // With switches at 100 and 1600, frames 0 to 99 are the chain's, 100 to 227 fade, 228 to 1599
    // are the delayed input, 1600 to 1727 fade back, and from 1728 on the chain's output returns.
    const std::size_t fade = 128;
    for (std::size_t i = 0; i < frames; ++i) {
        const bool compressed = i < 100 || i >= 1600 + fade;
        const bool bypassed = i >= 100 + fade && i < 1600;
        // Nothing precedes the first frame, so its delayed input is silence. The one-frame delay
        // is the same figure that getLatencySamples reports to the host.
        const TypeParam dry = i == 0 ? TypeParam(0) : in.left[i - 1];
        if (compressed) {
            ASSERT_EQ(out.left[i], wet.left[i]) << i;
        } else if (bypassed) {
            ASSERT_EQ(out.left[i], dry) << i;
        } else {
            // Within the fade every sample lies between the two signals it mixes.
            ASSERT_GE(out.left[i], std::min(wet.left[i], dry) - 1e-6) << i;
            // The margin of 1e-6 allows for rounding in the mix, which could otherwise land just
            // outside the two signals where they nearly meet.
            ASSERT_LE(out.left[i], std::max(wet.left[i], dry) + 1e-6) << i;
        }
    }
}

// Each call reports the deepest gain reduction of its frames, one point at the call's start: the
// core's lowest gain factor, whose dB (the plain value) the LV2 meter port shows.
TYPED_TEST(Vst3Audio, EachCallReportsItsGainReduction) {
    const Stereo<TypeParam> in = mixedStereo<TypeParam>(4096, 61);
    Instance instance(kProcessor, kSeed);
    ASSERT_TRUE(instance.start(hosting::vst3SampleSize<TypeParam>(), 44100.0));
    Changes heavy;
    addPoints(heavy, kParamComp, {{0, 0.9}});
    // Creating the instance has already used the generator, so it is seeded again right before the
    // core's reset, just as ReferenceChain does. The core is run directly here because the test
    // needs its lowestWetGain.
    std::srand(kSeed);
    LinkedCoreState core;
    resetLinkedCore(core);
    const BlockCoefficients c = computeBlockCoefficients({0.9f, 0.5f, 0.5f}, 44100.0);
    Stereo<TypeParam> scratch(in.frames());
    bool reduced = false;
    for (std::size_t at = 0; at < in.frames(); at += 512) {
        TypeParam* inputs[2] = {const_cast<TypeParam*>(in.left.data()) + at,
                                const_cast<TypeParam*>(in.right.data()) + at};
        TypeParam* outputs[2] = {scratch.left.data() + at, scratch.right.data() + at};
        Changes reported;
        // The Comp change is sent with the first call only; the seven calls after it pass no
        // changes, so the value has to persist inside the instance.
        ASSERT_EQ(instance.process(inputs, outputs, 512, at == 0 ? &heavy : nullptr, &reported),
                  kResultOk);
        // Repeats the same 512 frames on the separate core state. It overwrites the instance's
        // output in scratch, which does not matter since only the gain is compared.
        if constexpr (sizeof(TypeParam) == 4) {
            processLinkedBlock32(core, c, {inputs[0], inputs[1], outputs[0], outputs[1], 512});
        } else {
            processLinkedBlock64(core, c, {inputs[0], inputs[1], outputs[0], outputs[1], 512});
        }
        const hosting::Vst3ParamQueue* meter = reported.find(4);
        ASSERT_NE(meter, nullptr);
        ASSERT_EQ(meter->points().size(), 1u);
        EXPECT_EQ(meter->points()[0].offset, 0);
        EXPECT_EQ(meter->points()[0].value, core.lowestWetGain) << at;
        reduced = reduced || gainReductionDb(core.lowestWetGain) < -1.0f;
    }
    // Guards against a hollow pass: if the signal never triggered the compressor, a meter stuck at
    // 1.0 would agree with the core in each call.
    EXPECT_TRUE(reduced) << "the signal never made the compressor work";

    // A zeroed record has no buses and no frames. The meter then reads 1.0, which is 0 dB, instead
    // of repeating the last block's reduction.
    ProcessData empty{};
    Changes reported;
    empty.outputParameterChanges = &reported;
    ASSERT_EQ(instance.processor->process(empty), kResultOk);
    ASSERT_NE(reported.find(4), nullptr);
    EXPECT_EQ(reported.find(4)->points()[0].value, 1.0) << "no frames: no reduction";
}

// Copies the bit patterns unchanged, so a NaN or an out-of-range value reaches the loader exactly
// as given.
std::vector<unsigned char> chunkOf(float a, float b, float c) {
    std::vector<unsigned char> bytes(12);
    const float v[3] = {a, b, c};
    std::memcpy(bytes.data(), v, 12); // little-endian hosts only run this suite
    return bytes;
}

// Appends the most significant byte first by shifting, whatever the host's own byte order: 152
// goes out as 00 00 00 98.
void putBig(std::vector<unsigned char>& to, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) {
        to.push_back(static_cast<unsigned char>(v >> s));
    }
}

// The tag needs at least four characters; its terminator is not copied.
void putTag(std::vector<unsigned char>& to, const char* tag) {
    to.insert(to.end(), tag, tag + 4);
}

// The VST 2.4 plug-in's chunk as a host that replaces it hands it over: 'VstW' header, then a
// bank record.
std::vector<unsigned char> vst2Bank(const std::vector<unsigned char>& chunk, const char* fxId) {
    std::vector<unsigned char> b;
    putTag(b, "VstW");
    // The 8 is the length in bytes of the two words that follow it and complete the header.
    putBig(b, 8);
    putBig(b, 1);
    putBig(b, 0);
    putTag(b, "CcnK");
    // Counts the bytes after this word: six 4-byte fields (24), the 124 zeros and the chunk's
    // length word (4) make 152, plus the chunk. For a 12-byte chunk that is 164, and 188 bytes for
    // the whole stream with its header.
    putBig(b, static_cast<std::uint32_t>(152 + chunk.size()));
    putTag(b, "FBCh");
    putBig(b, 2);
    putTag(b, fxId);
    putBig(b, 1000);
    putBig(b, 1);
    putBig(b, 0);
    b.insert(b.end(), 124, 0);
    putBig(b, static_cast<std::uint32_t>(chunk.size()));
    b.insert(b.end(), chunk.begin(), chunk.end());
    return b;
}

// Reads the values the way a host saves them, through getState. It returns a value, so its checks
// are EXPECT: the ASSERT macros work only in functions returning void.
std::vector<float> valuesAfter(IComponent* component) {
    MemoryStream saved;
    EXPECT_EQ(component->getState(&saved), kResultOk);
    EXPECT_EQ(saved.bytes().size(), 12u);
    std::vector<float> v(3);
    std::memcpy(v.data(), saved.bytes().data(), 12);
    return v;
}

TEST(Vst3State, LoadsAsTheVst24ChunkAndTheControllerShowsTheSame) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<unsigned char> longer = chunkOf(0.7f, 0.2f, 0.9f);
    longer.push_back(0xAB);
    std::vector<unsigned char> shortBank = vst2Bank(chunkOf(0.7f, 0.2f, 0.9f), "tvrq");
    // Removes the last byte of the chunk while the length fields still announce all 12, so the
    // bank must be refused as a whole rather than loaded in part.
    shortBank.resize(shortBank.size() - 1);
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        bool accepted;
        std::vector<float> values; // after loading onto 0.1, 0.2, 0.3
    } cases[] = {
        {"own 12 bytes", chunkOf(0.7f, 0.25f, 1.0f), true, {0.7f, 0.25f, 1.0f}},
        {"longer: the first 12 bytes", longer, true, {0.7f, 0.2f, 0.9f}},
        {"short", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, false, {0.1f, 0.2f, 0.3f}},
        {"NaN keeps its value", chunkOf(nan, 0.6f, nan), true, {0.1f, 0.6f, 0.3f}},
        {"out of range clamped", chunkOf(-3.0f, 2.0f, 0.5f), true, {0.0f, 1.0f, 0.5f}},
        {"VST 2.4 bank", vst2Bank(chunkOf(0.4f, 0.8f, 0.15f), "tvrq"), true, {0.4f, 0.8f, 0.15f}},
        {"another plug-in's bank",
         vst2Bank(chunkOf(0.4f, 0.8f, 0.15f), "abcd"),
         false,
         {0.1f, 0.2f, 0.3f}},
        {"bank cut short", shortBank, false, {0.1f, 0.2f, 0.3f}},
    };
    for (const auto& c : cases) {
        Instance instance(kProcessor);
        ASSERT_EQ(instance.component->initialize(nullptr), kResultOk);
        // Three distinct starting values let each case show which values were kept and which
        // replaced, even when only some of them load.
        MemoryStream start(chunkOf(0.1f, 0.2f, 0.3f));
        ASSERT_EQ(instance.component->setState(&start), kResultOk);
        MemoryStream stream(c.bytes);
        // A chunk whose NaN values are skipped still counts as accepted; refusal is for data that
        // is too short or belongs to another plug-in.
        EXPECT_EQ(instance.component->setState(&stream) == kResultOk, c.accepted) << c.what;
        const std::vector<float> got = valuesAfter(instance.component);
        EXPECT_EQ(got, c.values) << c.what;

        IEditController* controller = makeController();
        MemoryStream first(chunkOf(0.1f, 0.2f, 0.3f));
        controller->setComponentState(&first);
        // A new stream over the same bytes, since the processor has already read from the first
        // one.
        MemoryStream again(c.bytes);
        controller->setComponentState(&again);
        for (int k = 0; k < 3; ++k) {
            // The controller has to hold the float widened exactly: 0.7f is not the double 0.7, so
            // parsing or rounding on the way would fail this comparison.
            EXPECT_EQ(controller->getParamNormalized(k), static_cast<double>(c.values[k]))
                << c.what << " parameter " << k;
        }
        controller->release();
    }
    EXPECT_NE(Instance(kProcessor).component->setState(nullptr), kResultOk);
}

// A preset moves between the formats: the VST 2.4 plug-in's chunk loads here, ours there.
TEST(Vst3State, ExchangesWithTheVst24Chunk) {
    auto vst2 = vsttest::loadSeeded(kSeed);
    vst2->setParameter(0, 0.81f);
    vst2->setParameter(1, 0.07f);
    vst2->setParameter(2, 0.66f);
    const std::vector<unsigned char> chunk = vst2->saveChunk();
    Instance instance(kProcessor);
    instance.component->initialize(nullptr);
    MemoryStream in(chunk);
    ASSERT_EQ(instance.component->setState(&in), kResultOk);
    MemoryStream out;
    ASSERT_EQ(instance.component->getState(&out), kResultOk);
    // Equal bytes mean that values pass through the processor without any change of precision, not
    // just to within a tolerance.
    EXPECT_EQ(out.bytes(), chunk);

    // Differs from the 0.81, 0.07 and 0.66 set above, so the final checks pass only if the VST 2.4
    // plug-in really took the restored chunk.
    MemoryStream other(chunkOf(0.3f, 0.4f, 0.5f));
    instance.component->setState(&other);
    MemoryStream saved;
    instance.component->getState(&saved);
    vst2->restoreChunk(saved.bytes());
    EXPECT_EQ(vst2->getParameter(0), 0.3f);
    EXPECT_EQ(vst2->getParameter(2), 0.5f);
}

TEST(Vst3Lifecycle, MisuseIsRefusedWithoutCrashOrSound) {
    float left[64] = {}, right[64] = {};
    // The buffers are used in place, so a refused call that still wrote output would change this
    // 0.25; the checks on left[0] rely on that.
    std::fill(left, left + 64, 0.25f);
    float* io[2] = {left, right};
    {
        Instance instance(kProcessor);
        EXPECT_EQ(instance.process(io, io, 64), kNotInitialized) << "before anything";
        ASSERT_EQ(instance.component->initialize(nullptr), kResultOk);
        EXPECT_NE(instance.component->initialize(nullptr), kResultOk) << "initialize twice";
        // Activation is accepted without a setup, but processing still needs both initialize and a
        // successful setupProcessing beforehand.
        EXPECT_EQ(instance.component->setActive(1), kResultOk);
        EXPECT_EQ(instance.process(io, io, 64), kNotInitialized) << "active, never set up";
        EXPECT_EQ(left[0], 0.25f);
    }
    // Terminating an instance that was never initialized is answered as a success.
    EXPECT_EQ(Instance(kProcessor).component->terminate(), kResultOk);

    // Zero, negative, NaN and infinite rates are each tried on a fresh instance, so no earlier
    // valid setup can hide a wrong answer.
    for (double rate : {0.0, -44100.0, std::nan(""), HUGE_VAL}) {
        Instance instance(kProcessor);
        instance.component->initialize(nullptr);
        ProcessSetup setup{kRealtime, kSample32, 64, rate};
        EXPECT_NE(instance.processor->setupProcessing(setup), kResultOk) << rate;
    }

    Instance instance(kProcessor);
    ASSERT_TRUE(instance.start(kSample32, 44100.0, 64));
    SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
    EXPECT_EQ(instance.processor->setBusArrangements(&mono, 1, &mono, 1), kResultFalse);
    EXPECT_EQ(instance.processor->setBusArrangements(&stereo, 1, &mono, 1), kResultFalse);
    // The null array comes with a count of 1, so the pointer has to be checked before the
    // arrangement is read.
    EXPECT_EQ(instance.processor->setBusArrangements(nullptr, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(instance.processor->canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_EQ(instance.processor->canProcessSampleSize(2), kResultFalse);
    EXPECT_EQ(instance.processor->getLatencySamples(), 1u);

    // One frame more than the maximum of 64 given to start. Both channels can share the array
    // because the call is refused.
    float big[65] = {};
    float* bigIo[2] = {big, big};
    EXPECT_EQ(instance.process(bigIo, bigIo, 65), kInvalidArgument) << "beyond the maximum";
    float* missing[2] = {left, nullptr};
    EXPECT_NE(instance.process(missing, io, 64), kResultOk) << "null channel";
    EXPECT_NE(instance.process<float>(nullptr, io, 64), kResultOk) << "null buffer array";
    EXPECT_EQ(left[0], 0.25f);

    // No buses and no frames: the changes still apply; a NaN leaves its value, out of range is
    // clamped.
    Changes changes;
    // Expected afterwards: Comp keeps its default 0.5 because its point is NaN, Speed becomes
    // 0.125, which a float holds exactly, and Dry/Wet is clamped from 7 to 1.
    addPoints(changes, kParamSpeed, {{0, 0.125}});
    addPoints(changes, kParamComp, {{0, std::nan("")}});
    addPoints(changes, kParamDryWet, {{0, 7.0}});
    ProcessData empty{};
    empty.inputParameterChanges = &changes;
    EXPECT_EQ(instance.processor->process(empty), kResultOk);
    EXPECT_EQ(valuesAfter(instance.component), (std::vector<float>{0.5f, 0.125f, 1.0f}));

    // A reference released to zero on another thread.
    Instance* other = new Instance(kProcessor);
    other->component->addRef();
    // The lambda copies the component pointer and so does not touch the Instance itself. The join
    // has to come before the delete, which ends the Instance on this thread.
    std::thread([component = other->component] { component->release(); }).join();
    delete other;
}

} // namespace
