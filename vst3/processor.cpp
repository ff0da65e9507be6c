#include "processor.h"

#include <algorithm>
#include <optional>

#include "blocks.h"
#include "class_ids.h"
#include "host_misuse_rules.h"
#include "saved_state.h"
#include "text16.h"

namespace tovrane::vst3fx {

namespace {

using namespace vst3;

void runLinked(LinkedCoreState& core, const BlockCoefficients& c, const float* inL,
               const float* inR, float* outL, float* outR, std::size_t frames) {
    processLinkedBlock32(core, c, {inL, inR, outL, outR, frames});
}

void runLinked(LinkedCoreState& core, const BlockCoefficients& c, const double* inL,
               const double* inR, double* outL, double* outR, std::size_t frames) {
    processLinkedBlock64(core, c, {inL, inR, outL, outR, frames});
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

Processor::Processor() {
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
    readyFrames_ = ready_ ? maxSamples_ : 0;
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
    toText16(dir == kInput ? "Input" : "Output", bus.name);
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

// The envelope, the output stage's hold and the bypass's delayed frame start over, and the next
// block starts where the bypass switch is, without a fade; the noise keeps its sequence (no new
// seeds), as the LV2 plug-in's activate leaves it. Parameter values and the switch are kept.
void Processor::resetForActivation() {
    resetEnvelope(core_.envelope);
    resetClip(core_.clipLeft);
    resetClip(core_.clipRight);
    resetBypass(bypass32_);
    resetBypass(bypass64_);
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
    bool bypassed = false;
    const tresult r = readState(state, values_, bypassed);
    if (bypassed) {
        bypass_.store(true, std::memory_order_relaxed);
    }
    return r;
}

tresult PLUGIN_API Processor::getState(IBStream* state) {
    return writeState(state, values_);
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
    if (!isTakenRate(kVst3MisuseRules.rates, setup.sampleRate) || setup.maxSamplesPerBlock < 0 ||
        canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) {
        return kResultFalse;
    }
    sampleRate_ = setup.sampleRate;
    maxSamples_ = setup.maxSamplesPerBlock;
    setUp_ = true;
    updateReady();
    return kResultOk;
}

tresult PLUGIN_API Processor::setProcessing(TBool /*state*/) {
    return kResultOk;
}

void Processor::applyPoint(ParamID id, ParamValue value) {
    const std::optional<float> taken = storedValue(value);
    if (!taken) {
        return;
    }
    const float stored = *taken;
    if (id == kBypassId) {
        bypass_.store(stored >= 0.5f, std::memory_order_relaxed);
    } else if (id == kProgramId) {
        storePreset(presetAt(stored), values_);
    } else if (id < kParamCount) {
        values_[id].store(stored, std::memory_order_relaxed);
    }
}

// The common call first, in as few steps as may be: frames within the set-up, no parameter
// changes, usable stereo buffers. Everything else goes the checked way.
tresult PLUGIN_API Processor::process(ProcessData& data) {
    const int32 frames = data.numSamples;
    IParameterChanges* changes = data.inputParameterChanges;
    // One comparison for ready and 0 < frames <= maxSamples_.
    if (hasFramesWithin(frames, readyFrames_) && usableStereo(data.inputs, data.numInputs) &&
        usableStereo(data.outputs, data.numOutputs) &&
        (changes == nullptr || changes->getParameterCount() <= 0)) {
        if (data.symbolicSampleSize == kSample32) {
            data.outputs->silenceFlags = 0;
            processFrames(data.inputs->channelBuffers32, data.outputs->channelBuffers32, 0, frames);
            if (data.outputParameterChanges != nullptr) {
                reportMeter(data.outputParameterChanges, core_.lowestWetGain);
            }
            return kResultOk;
        }
        if (data.symbolicSampleSize == kSample64) {
            data.outputs->silenceFlags = 0;
            processFrames(data.inputs->channelBuffers64, data.outputs->channelBuffers64, 0, frames);
            if (data.outputParameterChanges != nullptr) {
                reportMeter(data.outputParameterChanges, core_.lowestWetGain);
            }
            return kResultOk;
        }
    }
    return processChecked(data);
}

// The meter's reading for the call, as one point at its start: the deepest gain reduction the
// call's frames went through (none for a call without audio), as the core's gain factor.
__attribute__((noinline)) void Processor::reportMeter(IParameterChanges* changes,
                                                      double lowestGain) {
    int32 index = 0;
    IParamValueQueue* queue = changes->addParameterData(kGainReductionId, index);
    if (queue != nullptr) {
        int32 point = 0;
        queue->addPoint(0, lowestGain, point);
    }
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
    const bool audio = hasFrames(frames) && usableStereo(data.inputs, data.numInputs) &&
                       usableStereo(data.outputs, data.numOutputs);
    IParameterChanges* changes = data.inputParameterChanges;
    const int32 queueCount = changes != nullptr ? changes->getParameterCount() : 0;
    double lowestGain = 1.0;
    if (queueCount > 0) {
        lowestGain = applyChanges(data, changes, queueCount, audio);
    } else if (audio) {
        processPiece(data, 0, frames);
        lowestGain = core_.lowestWetGain;
    }
    if (data.outputParameterChanges != nullptr) {
        reportMeter(data.outputParameterChanges, lowestGain);
    }
    if (!audio) {
        return frames == 0 ? kResultOk : kInvalidArgument;
    }
    data.outputs[0].silenceFlags = 0;
    return kResultOk;
}

// The block runs in pieces between change points: each point takes effect at its offset (offsets
// before the block count as 0, at or beyond its end as its end, out of order as the previous).
// Returns the deepest gain factor of the pieces.
double Processor::applyChanges(ProcessData& data, IParameterChanges* changes, int32 queueCount,
                               bool audio) {
    double lowestGain = 1.0;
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
        if (isInputParam(id) && points > 0) {
            cursors[queues++] = {queue, id, points, 0};
        }
    }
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
            lowestGain = std::min(lowestGain, core_.lowestWetGain);
        }
        at = nextChange;
    }
    return lowestGain;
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

template <> BypassState<float, 2>& Processor::bypassState<float>() {
    return bypass32_;
}

template <> BypassState<double, 2>& Processor::bypassState<double>() {
    return bypass64_;
}

// Frames [from, from + frames) through the compressor and the bypass switch (the core's), with
// the values as they stand. The switch's plain case, on and steady, is the one every block takes
// outside a switch; it is written out here as processWithBypass runs it (the last input frame
// kept for the delayed path, then the compressor), so that it stays a few steps.
template <typename Sample>
inline __attribute__((always_inline)) void Processor::processFrames(Sample** in, Sample** out,
                                                                    int32 from, int32 frames) {
    const CompressorParams params =
        paramsFrom([this](int k) { return values_[k].load(std::memory_order_relaxed); });
    const BlockCoefficients& c = coefficients_.get(params, sampleRate_);
    BypassState<Sample, 2>& bypass = bypassState<Sample>();
    const bool bypassed = bypass_.load(std::memory_order_relaxed);
    if (bypass.started && bypass.position == 0 && !bypassed) {
        const Sample* inLeft = in[0] + from;
        const Sample* inRight = in[1] + from;
        // Kept before the core may overwrite them in place (it reads no bypass state).
        bypass.held[0] = inLeft[frames - 1];
        bypass.held[1] = inRight[frames - 1];
        runLinked(core_, c, inLeft, inRight, out[0] + from, out[1] + from,
                  static_cast<std::size_t>(frames));
        return;
    }
    processSwitching(bypass, bypassed, in, out, from, frames, c);
}

// The core's lowestWetGain is left as the deepest of the passes, as after one call.
template <typename Sample>
__attribute__((noinline)) void
Processor::processSwitching(BypassState<Sample, 2>& bypass, bool bypassed, Sample** in,
                            Sample** out, int32 from, int32 frames, const BlockCoefficients& c) {
    const Sample* const ins[2] = {in[0] + from, in[1] + from};
    Sample* const outs[2] = {out[0] + from, out[1] + from};
    double lowestGain = 1.0;
    processWithBypass(bypass, bypassed, ins, outs, static_cast<std::size_t>(frames),
                      [&](const Sample* const(&i)[2], Sample* const(&o)[2], std::size_t n) {
                          runLinked(core_, c, i[0], i[1], o[0], o[1], n);
                          lowestGain = std::min(lowestGain, core_.lowestWetGain);
                      });
    core_.lowestWetGain = lowestGain;
}

} // namespace tovrane::vst3fx
