// Drives one instance of the VST3 bundle's effect, through hosting/vst3_plugin, with a sequence
// of host calls in any order.
//
// Input: a sequence of operations, each one selector byte followed by its fields:
//   0  setupProcessing: sample size, rate (table or raw bits), largest block, process mode
//   1  setActive, 2 setProcessing: one byte each
//   3  setBusArrangements: bus counts, arrangements (table or raw), null arrays
//   4  a parameter-change point for the next process: ID, offset, value (table or raw bits),
//      appended unsorted
//   5  process: frames (a few negative), sample size (may differ from the set-up), buffer layout
//      (separate, in place, crossed, a null channel, no buffers, one channel), samples
//   6  getState, 7 setState: bytes, possibly inside a VST 2.4 bank record
//   8  the controller: setParamNormalized, getParamNormalized, the text of a value and back
//   9  the controller's setComponentState: bytes
//   10 initialize (with or without the host context) or terminate
//   11 process with no buses and no frames, the queued points only
// Checked besides memory safety: a refused call writes no output; a call that processes writes
// exactly its frames; setupProcessing refuses every rate that is not a positive finite number;
// setBusArrangements accepts exactly one stereo bus each way; the state is 12 bytes of values in
// 0 to 1; the controller's values stay in 0 to 1 and its texts read back to the same text. After
// all of it, set up as a host does, the instance compresses a quiet sine again, to finite output
// within the clip level.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "byte_stream.h"
#include "fuzz_check.h"
#include "output_layout.h"
#include "parameter_table.h"
#include "quiet_sine_check.h"
#include "unusual_samples.h"
#include "vst3_plugin.h"

using namespace vst3;
using tovrane::kParamCount;
using tovrane::fuzz::ByteStream;
using tovrane::fuzz::decodeSample;
using tovrane::hosting::Vst3MemoryStream;
using tovrane::hosting::Vst3Module;
using tovrane::hosting::Vst3Plugin;

namespace {

// The IDs the controller lists (the table's three, then the bypass and the others); the next
// one is unknown to the effect.
ParamID knownIds = 0;

double decodeRate(ByteStream& in) {
    const double rates[] = {44100.0,
                            48000.0,
                            8000.0,
                            192000.0,
                            0.0,
                            -44100.0,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            1e-300,
                            1e300};
    const std::uint8_t pick = in.u8();
    return pick < 200 ? rates[pick % std::size(rates)] : in.f64();
}

double decodeValue(ByteStream& in) {
    const std::uint8_t pick = in.u8();
    switch (pick % 8) {
    case 0:
        return std::numeric_limits<double>::quiet_NaN();
    case 1:
        return (pick & 8) ? -1.0 : 2.0;
    case 2:
        return in.f64();
    default:
        return in.u16() / 65535.0;
    }
}

SpeakerArrangement decodeArrangement(ByteStream& in) {
    const std::uint8_t pick = in.u8();
    switch (pick % 6) {
    case 0:
        return SpeakerArr::kMono;
    case 1:
        return SpeakerArr::kEmpty;
    case 2:
        return in.u64();
    default:
        return SpeakerArr::kStereo;
    }
}

bool validRate(double rate) {
    return std::isfinite(rate) && rate > 0.0;
}

void setupProcessing(Vst3Plugin& plugin, ByteStream& in) {
    const int32 sampleSize = in.u8() % 3;
    const double rate = decodeRate(in);
    const int32 maxBlock = static_cast<int32>(in.below(600)) - 8;
    ProcessSetup setup{static_cast<int32>(in.u8() % 3), sampleSize, maxBlock, rate};
    const tresult r = plugin.processor().setupProcessing(setup);
    if (!validRate(rate) || sampleSize > kSample64) {
        FUZZ_CHECK(r != kResultOk);
    }
}

void setBusArrangements(Vst3Plugin& plugin, ByteStream& in) {
    const int32 numIns = in.u8() % 3;
    const int32 numOuts = in.u8() % 3;
    SpeakerArrangement ins[2] = {decodeArrangement(in), decodeArrangement(in)};
    SpeakerArrangement outs[2] = {decodeArrangement(in), decodeArrangement(in)};
    const std::uint8_t nulls = in.u8();
    SpeakerArrangement* inArray = (nulls & 1) ? nullptr : ins;
    SpeakerArrangement* outArray = (nulls & 2) ? nullptr : outs;
    const tresult r = plugin.processor().setBusArrangements(inArray, numIns, outArray, numOuts);
    const bool stereo = numIns == 1 && numOuts == 1 && inArray != nullptr && outArray != nullptr &&
                        ins[0] == SpeakerArr::kStereo && outs[0] == SpeakerArr::kStereo;
    FUZZ_CHECK((r == kResultTrue) == stereo);
}

void queuePoint(Vst3Plugin& plugin, ByteStream& in) {
    const std::uint8_t pick = in.u8();
    const ParamID id = pick < 240 ? pick % (knownIds + 1) : in.u32();
    const int32 offset = static_cast<std::int16_t>(in.u16());
    const double value = decodeValue(in);
    if (auto* queue = plugin.inputChanges().queue(id)) {
        if (queue->points().size() < queue->points().capacity()) {
            queue->appendRaw(offset, value);
        }
    }
}

// Output buffers carry a sentinel and a tail of guard samples beyond the block.
template <typename Sample> void processBlock(Vst3Plugin& plugin, ByteStream& in) {
    constexpr std::size_t kGuard = 8;
    const int32 frames = static_cast<int32>(in.below(600)) - 8;
    const std::uint8_t layout = in.u8() % 6;
    const std::size_t length = (frames > 0 ? static_cast<std::size_t>(frames) : 0) + kGuard;
    std::vector<Sample> inL(length), inR(length);
    for (std::size_t i = 0; i + kGuard < length; ++i) {
        inL[i] = decodeSample<Sample>(in);
        inR[i] = decodeSample<Sample>(in);
    }
    const Sample sentinel = Sample(12345);
    std::vector<Sample> outL(length, sentinel), outR(length, sentinel);
    std::fill(inL.end() - kGuard, inL.end(), sentinel);
    std::fill(inR.end() - kGuard, inR.end(), sentinel);
    const std::vector<Sample> inLBefore = inL, inRBefore = inR;

    Sample* inputs[2] = {inL.data(), inR.data()};
    Sample* outputs[2] = {outL.data(), outR.data()};
    tovrane::fuzz::placeOutputs(layout, inputs, outputs);
    if (layout == 3) {
        outputs[1] = nullptr;
    }
    tresult r;
    if (layout == 4 || layout == 5) {
        // A record of our own: an output bus without channel arrays, or an input of one channel.
        AudioBusBuffers inBus{}, outBus{};
        ProcessData data{};
        tovrane::hosting::setStereoProcessData(data, inBus, outBus, inputs, outputs, frames);
        if (layout == 4) {
            outBus.channelBuffers32 = nullptr; // either width: the one pointer of a union
        } else {
            inBus.numChannels = 1;
        }
        data.inputParameterChanges = &plugin.inputChanges();
        r = plugin.processor().process(data);
        plugin.inputChanges().clear();
    } else {
        r = plugin.process(inputs, outputs, frames);
    }
    // Compared as bits: the inputs may hold NaNs.
    const auto same = [](const std::vector<Sample>& a, const std::vector<Sample>& b,
                         std::size_t from) {
        return std::memcmp(a.data() + from, b.data() + from, (a.size() - from) * sizeof(Sample)) ==
               0;
    };
    const bool inPlace = layout == 1 || layout == 2;
    if (inPlace) {
        FUZZ_CHECK(same(inL, inLBefore, length - kGuard) && same(inR, inRBefore, length - kGuard));
        return;
    }
    FUZZ_CHECK(same(inL, inLBefore, 0) && same(inR, inRBefore, 0));
    const std::size_t written = r == kResultOk && frames > 0 && layout != 3 && layout < 4
                                    ? static_cast<std::size_t>(frames)
                                    : 0;
    for (std::size_t i = written; i < length; ++i) {
        FUZZ_CHECK(outL[i] == sentinel && outR[i] == sentinel);
    }
}

void checkState(Vst3Plugin& plugin) {
    Vst3MemoryStream saved;
    FUZZ_CHECK(plugin.component().getState(&saved) == kResultOk);
    FUZZ_CHECK(saved.bytes().size() == 4 * kParamCount);
    for (int k = 0; k < kParamCount; ++k) {
        float v;
        std::memcpy(&v, saved.bytes().data() + 4 * k, 4);
        FUZZ_CHECK(v >= 0.0f && v <= 1.0f);
    }
}

std::vector<unsigned char> decodeState(ByteStream& in) {
    std::vector<unsigned char> bytes;
    if (in.u8() & 1) {
        // The head of a VST 2.4 bank record, the rest from the input.
        const char head[] = "VstW\0\0\0\x08\0\0\0\x01\0\0\0\0CcnK";
        bytes.assign(head, head + 20);
    }
    const std::size_t n = in.below(200);
    for (std::size_t i = 0; i < n; ++i) {
        bytes.push_back(in.u8());
    }
    return bytes;
}

void driveController(IEditController& controller, ByteStream& in) {
    const ParamID id = in.u8() % (knownIds + 1);
    const double value = decodeValue(in);
    switch (in.u8() % 3) {
    case 0:
        controller.setParamNormalized(id, value);
        break;
    case 1: {
        String128 text{};
        if (controller.getParamStringByValue(id, value, text) == kResultOk) {
            FUZZ_CHECK(std::find(text, text + 128, TChar(0)) != text + 128);
            // Normalised values run from 0 to 1; the text of one beyond shows it unclamped.
            ParamValue back = -1.0;
            if (value >= 0.0 && value <= 1.0 &&
                controller.getParamValueByString(id, text, back) == kResultOk) {
                String128 again{};
                FUZZ_CHECK(controller.getParamStringByValue(id, back, again) == kResultOk);
                FUZZ_CHECK(std::equal(text, text + 128, again));
            }
        }
        break;
    }
    case 2: {
        // Random text, terminated.
        String128 text{};
        const std::size_t n = in.below(20);
        for (std::size_t i = 0; i < n; ++i) {
            text[i] = static_cast<TChar>(in.u8() < 200 ? '0' + in.u8() % 12 : in.u16());
        }
        ParamValue parsed = -1.0;
        if (controller.getParamValueByString(id, text, parsed) == kResultOk) {
            FUZZ_CHECK(parsed >= 0.0 && parsed <= 1.0);
        }
        break;
    }
    }
    for (ParamID k = 0; k < knownIds; ++k) {
        const double v = controller.getParamNormalized(k);
        FUZZ_CHECK(v >= 0.0 && v <= 1.0);
    }
}

// Set up as a host does, the quiet sine of quiet_sine_check.h comes through.
void checkStillProcesses(Vst3Plugin& plugin) {
    plugin.component().initialize(nullptr);
    plugin.setup(kSample64, 44100.0, tovrane::fuzz::kQuietSineFrames);
    plugin.component().setActive(0);
    plugin.start();
    // The table's three, and the bypass (the ID after them) off.
    const double values[kParamCount + 1] = {0.1, 0.5, 1.0, 0.0};
    plugin.inputChanges().clear();
    for (ParamID k = 0; k <= kParamCount; ++k) {
        plugin.addChange(k, 0, values[k]);
    }
    tovrane::fuzz::checkQuietSineComesThrough(
        [&](double** io, int frames) { FUZZ_CHECK(plugin.process(io, io, frames) == kResultOk); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Loaded once for the run: libFuzzer keeps reading the module's coverage counters.
    static const std::shared_ptr<Vst3Module> module =
        std::make_shared<Vst3Module>(TOVRANE_VST3_BUNDLE);
    ByteStream in(data, size);
    Vst3Plugin plugin(module);
    knownIds = static_cast<ParamID>(plugin.controller()->getParameterCount());
    while (!in.done()) {
        switch (in.u8() % 12) {
        case 0:
            setupProcessing(plugin, in);
            break;
        case 1:
            plugin.component().setActive(in.u8() & 1);
            break;
        case 2:
            plugin.processor().setProcessing(in.u8() & 1);
            break;
        case 3:
            setBusArrangements(plugin, in);
            break;
        case 4:
            queuePoint(plugin, in);
            break;
        case 5:
            if (in.u8() & 1) {
                processBlock<double>(plugin, in);
            } else {
                processBlock<float>(plugin, in);
            }
            break;
        case 6:
            checkState(plugin);
            break;
        case 7: {
            std::vector<unsigned char> bytes = decodeState(in);
            Vst3MemoryStream stream(std::move(bytes), in.u8() % 5);
            plugin.component().setState(&stream);
            checkState(plugin);
            break;
        }
        case 8:
            driveController(*plugin.controller(), in);
            break;
        case 9: {
            Vst3MemoryStream stream(decodeState(in));
            plugin.controller()->setComponentState(&stream);
            for (ParamID k = 0; k < knownIds; ++k) {
                const double v = plugin.controller()->getParamNormalized(k);
                FUZZ_CHECK(v >= 0.0 && v <= 1.0);
            }
            break;
        }
        case 10:
            if (in.u8() & 1) {
                plugin.component().terminate();
            } else {
                plugin.component().initialize(nullptr);
            }
            break;
        case 11: {
            ProcessData empty{};
            empty.inputParameterChanges = &plugin.inputChanges();
            plugin.processor().process(empty);
            plugin.inputChanges().clear();
            break;
        }
        }
    }
    checkStillProcesses(plugin);
    return 0;
}
