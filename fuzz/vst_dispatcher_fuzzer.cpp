// Drives one Tovrane32 instance through its AEffect record with a sequence of host calls.
//
// Input: a sequence of operations, each one selector byte followed by its fields:
//   0, 1  dispatcher: opcode byte (1, effClose, is left to the end), index u32, value u64,
//         float u32, buffer size u16; the pointer is a host buffer sized for the opcode
//   2     setParameter: index byte (signed), value u32 (any bit pattern)
//   3     getParameter: index byte (signed)
//   4     save the chunk: isPreset byte
//   5     restore a chunk: size u16 (0 to 32), that many bytes, isPreset byte
//   6     processReplacing: frame count u16 (a few negative), buffer layout byte, samples
//   7     processDoubleReplacing: the same with 64-bit samples
// Checked besides memory safety: text answers stay within their limits and end in a NUL;
// opcodes without a text answer leave the host's buffer alone; after a restore each parameter
// lies in 0 to 1 or kept its value; a save returns the stored values; and after all of it, with
// valid parameters and rate, the instance compresses again, to finite output within the clip
// level.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bits.h"
#include "byte_stream.h"
#include "fuzz_check.h"
#include "guarded_buffer.h"
#include "output_layout.h"
#include "parameter_table.h"
#include "quiet_sine_check.h"
#include "resident_module.h"
#include "unusual_samples.h"
#include "vst_plugin.h"

using tovrane::isParameterIndex;
using tovrane::kParamCount;
using tovrane::kParameters;
using tovrane::fuzz::ByteStream;
using tovrane::fuzz::decodeSample;
using tovrane::fuzz::GuardedBuffer;
using tovrane::hosting::VstPlugin;

namespace {

// The bytes a host provides for the text an opcode writes (the interface limit plus the NUL).
std::size_t textAnswerSize(std::int32_t opcode) {
    switch (opcode) {
    case effGetProgramName:
        return kVstMaxProgNameLen + 1;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        return kVstMaxParamStrLen + 1;
    case effGetEffectName:
        return kVstMaxEffectNameLen + 1;
    case effGetVendorString:
    case effGetProductString:
        return kVstMaxVendorStrLen + 1;
    default:
        return 0;
    }
}

void checkRestore(VstPlugin& plugin, const std::vector<unsigned char>& bytes, bool isPreset) {
    float before[kParamCount];
    for (int k = 0; k < kParamCount; ++k) {
        before[k] = plugin.getParameter(k);
    }
    FUZZ_CHECK(plugin.restoreChunk(bytes, isPreset) == 0);
    for (int k = 0; k < kParamCount; ++k) {
        const float now = plugin.getParameter(k);
        FUZZ_CHECK((now >= kParameters[k].minimum && now <= kParameters[k].maximum) ||
                   bitsOf(now) == bitsOf(before[k]));
    }
}

void checkSave(VstPlugin& plugin, bool isPreset) {
    void* data = nullptr;
    FUZZ_CHECK(plugin.dispatch(effGetChunk, isPreset ? 1 : 0, 0, &data) == 4 * kParamCount);
    FUZZ_CHECK(data != nullptr);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int k = 0; k < kParamCount; ++k) {
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b) {
            bits |= static_cast<std::uint32_t>(bytes[4 * k + b]) << (8 * b);
        }
        FUZZ_CHECK(bits == bitsOf(plugin.getParameter(k)));
    }
}

void dispatchOpcode(VstPlugin& plugin, ByteStream& in) {
    std::int32_t opcode = in.u8();
    if (opcode >= 96) {
        opcode = static_cast<std::int32_t>(in.u32()); // far outside the table
    }
    if (opcode == effClose) {
        opcode = effOpen;
    }
    const auto index = static_cast<std::int32_t>(in.u32());
    auto value = static_cast<std::intptr_t>(in.u64());
    const float opt = in.f32();
    const std::uint32_t extra = in.below(64);

    if (const std::size_t textSize = textAnswerSize(opcode); textSize > 0) {
        GuardedBuffer text(textSize + extra % 16);
        std::memset(text.data(), GuardedBuffer::kFill, text.size());
        plugin.dispatch(opcode, index, value, text.data(), opt);
        FUZZ_CHECK(text.guardsIntact());
        for (std::size_t i = textSize; i < text.size(); ++i) {
            FUZZ_CHECK(text.data()[i] == GuardedBuffer::kFill);
        }
        const bool perParameter =
            opcode == effGetParamLabel || opcode == effGetParamDisplay || opcode == effGetParamName;
        if (perParameter && !isParameterIndex(index)) {
            FUZZ_CHECK(text.untouched());
        } else {
            const long length = text.textLength();
            FUZZ_CHECK(length >= 0 && static_cast<std::size_t>(length) < textSize);
        }
        return;
    }
    switch (opcode) {
    case effSetProgramName:
    case effCanDo: {
        // A NUL-terminated text of random bytes.
        std::vector<char> text(1 + extra);
        in.bytes(text.data(), text.size() - 1);
        text.back() = 0;
        const std::intptr_t answer = plugin.dispatch(opcode, index, value, text.data(), opt);
        if (opcode == effCanDo) {
            FUZZ_CHECK(answer == 1 || answer == -1);
        }
        return;
    }
    case effGetChunk:
        checkSave(plugin, index != 0);
        return;
    case effSetChunk: {
        std::vector<unsigned char> bytes(extra % 33);
        in.bytes(bytes.data(), bytes.size());
        checkRestore(plugin, bytes, index != 0);
        return;
    }
    case effSetSpeakerArrangement:
    case effGetSpeakerArrangement: {
        // Both value and pointer carry host addresses here.
        GuardedBuffer first(64), second(64);
        value = reinterpret_cast<std::intptr_t>(first.data());
        plugin.dispatch(opcode, index, value, second.data(), opt);
        FUZZ_CHECK(first.guardsIntact() && second.guardsIntact());
        return;
    }
    default: {
        // No text answer: the buffer, if any, stays as the host filled it.
        GuardedBuffer buffer(extra);
        plugin.dispatch(opcode, index, value, extra > 0 ? buffer.data() : nullptr, opt);
        FUZZ_CHECK(buffer.untouched());
        return;
    }
    }
}

// A block through one of the process entries: separate, in-place or crossed buffers.
template <typename Sample> void processBlock(VstPlugin& plugin, ByteStream& in) {
    std::int32_t frames = static_cast<std::int32_t>(in.below(96)) - 8;
    const std::uint8_t layout = in.u8() % 3;
    const std::size_t length = frames > 0 ? static_cast<std::size_t>(frames) : 1;
    std::vector<Sample> inL(length), inR(length), outL(length), outR(length);
    for (std::size_t i = 0; i < length; ++i) {
        inL[i] = decodeSample<Sample>(in);
        inR[i] = decodeSample<Sample>(in);
    }
    const Sample sentinel = Sample(12345);
    std::fill(outL.begin(), outL.end(), sentinel);
    std::fill(outR.begin(), outR.end(), sentinel);
    Sample* inputs[2] = {inL.data(), inR.data()};
    Sample* outputs[2] = {outL.data(), outR.data()};
    tovrane::fuzz::placeOutputs(layout, inputs, outputs);
    if constexpr (sizeof(Sample) == 4) {
        plugin.processReplacing(inputs, outputs, frames);
    } else {
        plugin.processDoubleReplacing(inputs, outputs, frames);
    }
    if (frames <= 0) {
        FUZZ_CHECK(outL[0] == sentinel && outR[0] == sentinel);
    }
}

// With valid parameters and rate, the quiet sine of quiet_sine_check.h comes through.
void checkStillProcesses(VstPlugin& plugin) {
    plugin.setSampleRate(44100.0f);
    const float params[kParamCount] = {0.1f, 0.5f, 1.0f};
    for (int k = 0; k < kParamCount; ++k) {
        plugin.setParameter(k, params[k]);
    }
    tovrane::fuzz::checkQuietSineComesThrough(
        [&](double** io, int frames) { plugin.processDoubleReplacing(io, io, frames); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovrane::fuzz::keepLoaded(TOVRANE32_PATH);
    ByteStream in(data, size);
    VstPlugin plugin(TOVRANE32_PATH);
    while (!in.done()) {
        switch (in.u8() % 8) {
        case 0:
        case 1:
            dispatchOpcode(plugin, in);
            break;
        case 2:
            plugin.setParameter(static_cast<std::int8_t>(in.u8()), in.f32());
            break;
        case 3: {
            const std::int32_t index = static_cast<std::int8_t>(in.u8());
            const float value = plugin.getParameter(index);
            FUZZ_CHECK(isParameterIndex(index) || value == 0.0f);
            break;
        }
        case 4:
            checkSave(plugin, in.u8() & 1);
            break;
        case 5: {
            std::vector<unsigned char> bytes(in.below(32));
            in.bytes(bytes.data(), bytes.size());
            checkRestore(plugin, bytes, in.u8() & 1);
            break;
        }
        case 6:
            processBlock<float>(plugin, in);
            break;
        case 7:
            processBlock<double>(plugin, in);
            break;
        }
    }
    checkStillProcesses(plugin);
    return 0;
}
