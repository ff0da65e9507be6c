/*
 * Turns the bytes of a host's stream into parameter values and back. To read, readState fills a
 * local buffer, findChunk looks past any wrapper it recognises, and applyChunk decodes into a copy
 * that reaches the atomics only after the chunk is accepted. To write, writeState copies the
 * atomics and writeChunk lays them out with no wrapper. ChunkInState points into the caller's
 * buffer, which must outlive it.
 */
#include "saved_state.h"

#include <cstdint>
#include <cstring>

#include "host_misuse_rules.h"
#include "stream_io.h"

namespace tovrane::vst3fx {

namespace {

// Widening to unsigned comes before the shift: a byte of 0x80 or more shifted by 24 would not fit
// an int. 00 00 00 0C gives 12.
std::uint32_t bigEndian(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

bool hasTag(const unsigned char* p, const char* tag) {
    return std::memcmp(p, tag, 4) == 0;
}

// Record offsets: a bank's chunk follows seven fields, the current program and 124 reserved
// bytes; a program's follows seven fields and its 28-byte name. The size field comes first.
constexpr std::size_t kBankChunkSize = 156;
// Seven 4-byte fields and the name make 28 + 28 = 56; for a bank, 28 + 4 + 124 = 156.
constexpr std::size_t kProgramChunkSize = 56;
constexpr std::size_t kFxIdAt = 16;
constexpr std::size_t kVstwHeaderBytes = 16;

ChunkInState chunkInRecord(const unsigned char* record, std::size_t size) {
    ChunkInState result;
    // The length test comes first because the tags at offsets 0, 8 and 16 are read without further
    // checks.
    if (size < 24 || !hasTag(record, "CcnK") || !hasTag(record + kFxIdAt, "tvrq")) {
        return result;
    }
    std::size_t sizeAt = 0;
    if (hasTag(record + 8, "FBCh")) {
        sizeAt = kBankChunkSize;
    } else if (hasTag(record + 8, "FPCh")) {
        sizeAt = kProgramChunkSize;
    } else {
        return result;
    }
    if (size < sizeAt + 4) {
        return result;
    }
    const std::size_t declared = bigEndian(record + sizeAt);
    const std::size_t present = size - sizeAt - 4;
    result.bytes = record + sizeAt + 4;
    // The declared size is capped at what follows the size field: 100 declared with 12 present
    // gives 12.
    result.size = declared < present ? declared : present;
    result.found = true;
    return result;
}

} // namespace

ChunkInState findChunk(const unsigned char* data, std::size_t size) {
    if (data == nullptr) {
        return {};
    }
    if (size >= kVstwHeaderBytes && hasTag(data, "VstW")) {
        const std::size_t recordAt = 8 + std::size_t{bigEndian(data + 4)};
        // A header size of 8 puts the record at 16. Anything smaller would overlap the bypass
        // field at 12, and a record past the end would make the subtraction below wrap.
        if (recordAt < kVstwHeaderBytes || recordAt > size) {
            return {};
        }
        ChunkInState chunk = chunkInRecord(data + recordAt, size - recordAt);
        chunk.bypass = bigEndian(data + 12) != 0;
        return chunk;
    }
    if (size >= 4 && hasTag(data, "CcnK")) {
        return chunkInRecord(data, size);
    }
    // The bare form has no tag of its own, so it is what remains after both tagged forms are ruled
    // out.
    ChunkInState own;
    own.bytes = data;
    own.size = size;
    own.found = true;
    return own;
}

bool applyChunk(const unsigned char* bytes, std::size_t size, float (&values)[kParamCount]) {
    if (bytes == nullptr || size < kStateBytes) {
        return false;
    }
    for (int k = 0; k < kParamCount; ++k) {
        std::uint32_t bits = 0;
        for (int b = 0; b < 4; ++b) {
            bits |= std::uint32_t{bytes[4 * k + b]} << (8 * b);
        }
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // An empty result keeps the caller's value, so values must be filled in beforehand.
        if (const auto taken = takenValue(kVst3MisuseRules.restoredValue, kParameters[k], value)) {
            values[k] = *taken;
        }
    }
    return true;
}

void writeChunk(const float (&values)[kParamCount], unsigned char (&bytes)[kStateBytes]) {
    for (int k = 0; k < kParamCount; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[k], sizeof bits);
        for (int b = 0; b < 4; ++b) {
            bytes[4 * k + b] = static_cast<unsigned char>(bits >> (8 * b));
        }
    }
}

vst3::tresult readState(vst3::IBStream* state, std::atomic<float>* values, bool& bypassed) {
    if (state == nullptr) {
        return vst3::kInvalidArgument;
    }
    unsigned char bytes[kStateReadLimit];
    const std::size_t size = readStream(state, bytes, sizeof bytes);
    const ChunkInState chunk = findChunk(bytes, size);
    float read[kParamCount];
    for (int k = 0; k < kParamCount; ++k) {
        read[k] = values[k].load(std::memory_order_relaxed);
    }
    if (!chunk.found || !applyChunk(chunk.bytes, chunk.size, read)) {
        return vst3::kResultFalse;
    }
    for (int k = 0; k < kParamCount; ++k) {
        values[k].store(read[k], std::memory_order_relaxed);
    }
    if (chunk.bypass) {
        bypassed = true;
    }
    return vst3::kResultOk;
}

// The bypass is not among the bytes written.
vst3::tresult writeState(vst3::IBStream* state, const std::atomic<float>* values) {
    float current[kParamCount];
    for (int k = 0; k < kParamCount; ++k) {
        current[k] = values[k].load(std::memory_order_relaxed);
    }
    unsigned char bytes[kStateBytes];
    writeChunk(current, bytes);
    return writeStream(state, bytes, sizeof bytes) ? vst3::kResultOk : vst3::kResultFalse;
}

} // namespace tovrane::vst3fx
