#include "processor.h"

#include <algorithm>
#include <cmath>

#include "blocks.h"
#include "class_ids.h"
#include "saved_state.h"
#include "stream_io.h"

namespace tovrane::vst3fx {

namespace {

using namespace vst3;

void runLinked(LinkedCoreState& core, const BlockCoefficients& c, const float* inL,
               const float* inR, float* outL, float* outR, std::size_t frames) {
    processLinkedBlock32(core, c, inL, inR, outL, outR, frames);
}

void runLinked(LinkedCoreState& core, const BlockCoefficients& c, const double* inL,
               const double* inR, double* outL, double* outR, std::size_t frames) {
    processLinkedBlock64(core, c, inL, inR, outL, outR, frames);
}

void setName(const char* from, String128 to) {
    int k = 0;
    for (; from[k] != 0; ++k) {
        to[k] = static_cast<TChar>(from[k]);
    }
    to[k] = 0;
}

// A bus's buffers fit for processing: two channels, each pointer there.
bool usableStereo(const AudioBusBuffers* bus, int32 count) {
    return count >= 1 && bus != nullptr && bus->numChannels == 2 &&
           bus->channelBuffers32 != nullptr && bus->channelBuffers32[0] != nullptr &&
           bus->channelBuffers32[1] != nullptr;
}

// The points of one parameter queue, read in order as the block is split.
struct QueueCursor {
    IParamValueQueue* queue;
    ParamID id;
    int32 count;
    int32 next;
};

// Queues beyond this many are ignored: a host sends one per parameter.
constexpr int kMaxQueues = 16;

} // namespace

Processor::Processor() : dry_{}, wet32_{}, wet64_{} {
    for (int k = 0; k < kParamCount; ++k) {
        values_[k].store(kParameters[k].defaultValue, std::memory_order_relaxed);
    }
    // The noise seeds are drawn here, once per instance, as the VST 2.4 instance draws them.
    resetLinkedCore(core_);
}

tresult PLUGIN_API Processor::queryInterface(const TUID iid, void** object) {
    if (object == nullptr) {
        return kInvalidArgument;
    }
    if (sameUid(iid, FUnknown::iid) || sameUid(iid, IPluginBase::iid) ||
        sameUid(iid, IComponent::iid)) {
        *object = static_cast<IComponent*>(this);
    } else if (sameUid(iid, IAudioProcessor::iid)) {
        *object = static_cast<IAudioProcessor*>(this);
    } else {
        *object = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API Processor::addRef() {
    return references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32 PLUGIN_API Processor::release() {
    const uint32 left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        delete this;
    }
    return left;
}

tresult PLUGIN_API Processor::initialize(FUnknown* /*context*/) {
    if (initialized_) {
        return kResultFalse;
    }
    initialized_ = true;
    updateReady();
    return kResultOk;
}

tresult PLUGIN_API Processor::terminate() {
    initialized_ = false;
    active_ = false;
    updateReady();
    return kResultOk;
}

void Processor::updateReady() {
    ready_ = initialized_ && setUp_ && active_;
}

tresult PLUGIN_API Processor::getControllerClassId(TUID classId) {
    if (classId == nullptr) {
        return kInvalidArgument;
    }
    copyUid(kControllerUid, classId);
    return kResultOk;
}

tresult PLUGIN_API Processor::setIoMode(IoMode /*mode*/) {
    return kResultOk;
}

int32 PLUGIN_API Processor::getBusCount(MediaType type, BusDirection dir) {
    return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
}

tresult PLUGIN_API Processor::getBusInfo(MediaType type, BusDirection dir, int32 index,
                                         BusInfo& bus) {
    if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) {
        return kInvalidArgument;
    }
    bus = BusInfo{};
    bus.mediaType = kAudio;
    bus.direction = dir;
    bus.channelCount = 2;
    setName(dir == kInput ? "Input" : "Output", bus.name);
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    return kResultOk;
}

tresult PLUGIN_API Processor::getRoutingInfo(RoutingInfo& /*inInfo*/, RoutingInfo& /*outInfo*/) {
    return kNotImplemented;
}

tresult PLUGIN_API Processor::activateBus(MediaType type, BusDirection dir, int32 index,
                                          TBool /*state*/) {
    return type == kAudio && (dir == kInput || dir == kOutput) && index == 0 ? kResultOk
                                                                             : kInvalidArgument;
}

// The envelope, the output stage's hold, the bypass's delayed sample and its fade start over; the
// noise keeps its sequence (no new seeds), as the LV2 plug-in's activate and the VST 2.4
// instance's resume leave it. Parameter values and the bypass switch are kept.
void Processor::resetForActivation() {
    resetEnvelope(core_.envelope);
    resetClip(core_.clipLeft);
    resetClip(core_.clipRight);
    heldLeft_ = 0.0;
    heldRight_ = 0.0;
    fade_.setBypassed(bypass_.load(std::memory_order_relaxed));
    fade_.settle();
}

tresult PLUGIN_API Processor::setActive(TBool state) {
    if (state != 0 && !active_) {
        resetForActivation();
    }
    active_ = state != 0;
    updateReady();
    return kResultOk;
}

tresult PLUGIN_API Processor::setState(IBStream* state) {
    if (state == nullptr) {
        return kInvalidArgument;
    }
    unsigned char bytes[kStateReadLimit];
    const std::size_t size = readStream(state, bytes, sizeof bytes);
    const ChunkInState chunk = findChunk(bytes, size);
    float values[kParamCount];
    for (int k = 0; k < kParamCount; ++k) {
        values[k] = values_[k].load(std::memory_order_relaxed);
    }
    if (!chunk.found || !applyChunk(chunk.bytes, chunk.size, values)) {
        return kResultFalse;
    }
    for (int k = 0; k < kParamCount; ++k) {
        values_[k].store(values[k], std::memory_order_relaxed);
    }
    if (chunk.bypass) {
        bypass_.store(true, std::memory_order_relaxed);
    }
    return kResultOk;
}

tresult PLUGIN_API Processor::getState(IBStream* state) {
    float values[kParamCount];
    for (int k = 0; k < kParamCount; ++k) {
        values[k] = values_[k].load(std::memory_order_relaxed);
    }
    unsigned char bytes[kStateBytes];
    writeChunk(values, bytes);
    return writeStream(state, bytes, sizeof bytes) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                 SpeakerArrangement* outputs, int32 numOuts) {
    const bool stereo = numIns == 1 && numOuts == 1 && inputs != nullptr && outputs != nullptr &&
                        inputs[0] == SpeakerArr::kStereo && outputs[0] == SpeakerArr::kStereo;
    return stereo ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Processor::getBusArrangement(BusDirection dir, int32 index,
                                                SpeakerArrangement& arrangement) {
    if ((dir != kInput && dir != kOutput) || index != 0) {
        return kInvalidArgument;
    }
    arrangement = SpeakerArr::kStereo;
    return kResultOk;
}

tresult PLUGIN_API Processor::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
                                                                              : kResultFalse;
}

// The output stage holds one sample back.
uint32 PLUGIN_API Processor::getLatencySamples() {
    return 1;
}

uint32 PLUGIN_API Processor::getTailSamples() {
    return 1;
}

tresult PLUGIN_API Processor::setupProcessing(ProcessSetup& setup) {
    if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0 ||
        setup.maxSamplesPerBlock < 0 ||
        canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) {
        return kResultFalse;
    }
    sampleRate_ = setup.sampleRate;
    maxSamples_ = setup.maxSamplesPerBlock;
    sampleSize_ = setup.symbolicSampleSize;
    setUp_ = true;
    updateReady();
    return kResultOk;
}

tresult PLUGIN_API Processor::setProcessing(TBool /*state*/) {
    return kResultOk;
}

void Processor::applyPoint(ParamID id, ParamValue value) {
    float stored;
    if (!storedValue(value, stored)) {
        return;
    }
    if (id == kBypassId) {
        bypass_.store(stored >= 0.5f, std::memory_order_relaxed);
    } else {
        values_[id].store(stored, std::memory_order_relaxed);
    }
}

// The common call first, in as few steps as may be: frames within the set-up, no parameter
// changes, usable stereo buffers, no bypass and no fade. Everything else goes the checked way.
tresult PLUGIN_API Processor::process(ProcessData& data) {
    const int32 frames = data.numSamples;
    IParameterChanges* changes = data.inputParameterChanges;
    if (ready_ && frames > 0 && frames <= maxSamples_ &&
        usableStereo(data.inputs, data.numInputs) && usableStereo(data.outputs, data.numOutputs) &&
        !bypass_.load(std::memory_order_relaxed) && fade_.position() == 0 &&
        (changes == nullptr || changes->getParameterCount() <= 0)) {
        if (data.symbolicSampleSize == kSample32) {
            processPlain(data.inputs->channelBuffers32, data.outputs->channelBuffers32, frames);
            data.outputs->silenceFlags = 0;
            return kResultOk;
        }
        if (data.symbolicSampleSize == kSample64) {
            processPlain(data.inputs->channelBuffers64, data.outputs->channelBuffers64, frames);
            data.outputs->silenceFlags = 0;
            return kResultOk;
        }
    }
    return processChecked(data);
}

template <typename Sample>
inline __attribute__((always_inline)) void Processor::processPlain(Sample** in, Sample** out,
                                                                   int32 frames) {
    const CompressorParams params =
        paramsFrom([this](int k) { return values_[k].load(std::memory_order_relaxed); });
    const BlockCoefficients& c = coefficients_.get(params, sampleRate_);
    // Read before the core may overwrite it in place.
    heldLeft_ = in[0][frames - 1];
    heldRight_ = in[1][frames - 1];
    runLinked(core_, c, in[0], in[1], out[0], out[1], static_cast<std::size_t>(frames));
}

__attribute__((noinline)) tresult Processor::processChecked(ProcessData& data) {
    if (!ready_) {
        return kNotInitialized;
    }
    const int32 frames = data.numSamples;
    if (frames < 0 || frames > maxSamples_ ||
        (data.symbolicSampleSize != kSample32 && data.symbolicSampleSize != kSample64)) {
        return kInvalidArgument;
    }
    const bool audio = frames > 0 && usableStereo(data.inputs, data.numInputs) &&
                       usableStereo(data.outputs, data.numOutputs);
    IParameterChanges* changes = data.inputParameterChanges;
    const int32 queueCount = changes != nullptr ? changes->getParameterCount() : 0;
    if (queueCount <= 0) {
        if (!audio) {
            return frames == 0 ? kResultOk : kInvalidArgument;
        }
        processPiece(data, 0, frames);
        data.outputs[0].silenceFlags = 0;
        return kResultOk;
    }
    return processWithChanges(data, changes, queueCount, audio);
}

__attribute__((noinline)) tresult Processor::processWithChanges(ProcessData& data,
                                                                IParameterChanges* changes,
                                                                int32 queueCount, bool audio) {
    const int32 frames = data.numSamples;
    QueueCursor cursors[kMaxQueues];
    int queues = 0;
    for (int32 k = 0; k < queueCount && queues < kMaxQueues; ++k) {
        IParamValueQueue* queue = changes->getParameterData(k);
        if (queue == nullptr) {
            continue;
        }
        const ParamID id = queue->getParameterId();
        const int32 points = queue->getPointCount();
        if (isKnownParam(id) && points > 0) {
            cursors[queues++] = {queue, id, points, 0};
        }
    }

    // The block runs in pieces between change points: each point takes effect at its offset
    // (offsets before the block count as 0, beyond it as its end, out of order as the previous).
    int32 at = 0;
    for (;;) {
        int32 nextChange = frames;
        for (int q = 0; q < queues; ++q) {
            QueueCursor& cursor = cursors[q];
            while (cursor.next < cursor.count) {
                int32 offset = 0;
                ParamValue value = 0.0;
                if (cursor.queue->getPoint(cursor.next, offset, value) != kResultOk) {
                    cursor.next = cursor.count;
                    break;
                }
                offset = std::min(offset, frames);
                if (offset > at) {
                    nextChange = std::min(nextChange, offset);
                    break;
                }
                applyPoint(cursor.id, value);
                ++cursor.next;
            }
        }
        if (at >= frames) {
            break;
        }
        if (audio) {
            processPiece(data, at, nextChange - at);
        }
        at = nextChange;
    }
    if (audio) {
        data.outputs[0].silenceFlags = 0;
    }
    return audio || frames == 0 ? kResultOk : kInvalidArgument;
}

void Processor::processPiece(ProcessData& data, int32 from, int32 frames) {
    if (data.symbolicSampleSize == kSample32) {
        processFrames(data.inputs[0].channelBuffers32, data.outputs[0].channelBuffers32, from,
                      frames);
    } else {
        processFrames(data.inputs[0].channelBuffers64, data.outputs[0].channelBuffers64, from,
                      frames);
    }
}

template <typename Sample>
void Processor::processFrames(Sample** in, Sample** out, int32 from, int32 frames) {
    const CompressorParams params =
        paramsFrom([this](int k) { return values_[k].load(std::memory_order_relaxed); });
    const BlockCoefficients& c = coefficients_.get(params, sampleRate_);
    const bool bypassed = bypass_.load(std::memory_order_relaxed);
    if (bypassed || fade_.position() != 0) {
        fade_.setBypassed(bypassed);
        processWithBypass(in, out, from, frames, c);
        return;
    }
    // Read before the core may overwrite it in place.
    const double lastLeft = in[0][from + frames - 1];
    const double lastRight = in[1][from + frames - 1];
    runLinked(core_, c, in[0] + from, in[1] + from, out[0] + from, out[1] + from,
              static_cast<std::size_t>(frames));
    heldLeft_ = lastLeft;
    heldRight_ = lastRight;
}

template <typename Sample>
__attribute__((noinline)) void Processor::processWithBypass(Sample** in, Sample** out, int32 from,
                                                            int32 frames,
                                                            const BlockCoefficients& c) {
    Sample(&wet)[2][kPiece] = [this]() -> Sample(&)[2][kPiece] {
        if constexpr (sizeof(Sample) == sizeof(float)) {
            return wet32_;
        } else {
            return wet64_;
        }
    }();
    for (int32 done = 0; done < frames;) {
        const int32 n = std::min<int32>(kPiece, frames - done);
        const int32 start = from + done;
        for (int ch = 0; ch < 2; ++ch) {
            for (int32 k = 0; k < n; ++k) {
                dry_[ch][k] = in[ch][start + k];
            }
        }
        // The compressor keeps running, so that switching back finds it where it would be.
        runLinked(core_, c, in[0] + start, in[1] + start, wet[0], wet[1],
                  static_cast<std::size_t>(n));
        for (int32 k = 0; k < n; ++k) {
            const double dryLeft = k == 0 ? heldLeft_ : dry_[0][k - 1];
            const double dryRight = k == 0 ? heldRight_ : dry_[1][k - 1];
            const double share = fade_.nextDryShare();
            if (share == 0.0) {
                out[0][start + k] = wet[0][k];
                out[1][start + k] = wet[1][k];
            } else if (share == 1.0) {
                out[0][start + k] = static_cast<Sample>(dryLeft);
                out[1][start + k] = static_cast<Sample>(dryRight);
            } else {
                out[0][start + k] =
                    static_cast<Sample>(wet[0][k] * (1.0 - share) + dryLeft * share);
                out[1][start + k] =
                    static_cast<Sample>(wet[1][k] * (1.0 - share) + dryRight * share);
            }
        }
        heldLeft_ = dry_[0][n - 1];
        heldRight_ = dry_[1][n - 1];
        done += n;
    }
}

} // namespace tovrane::vst3fx
