#pragma once

// What the bindings do with what a host should not send: a NaN or out-of-range parameter value,
// a sample rate that cannot work, a call without frames. One column per binding below, read by
// that binding wherever such a value arrives; a new binding adds its own column. Where the
// columns differ, the reason is given beside them: each is behaviour that hosts and their saved
// projects already see, kept as it was.

#include <cmath>
#include <optional>
#include <type_traits>

#include "parameter_table.h"

namespace tovrane {

// A parameter value outside its range, infinities included.
enum class OutOfRangeValue : unsigned char {
    TakenAsGiven, // stored, read back and used as it came
    Clamped,      // moved to the nearer end of the range
};

// Which of the rates at the edges a binding takes. A NaN rate would leave the envelope's phase
// NaN for good, and a negative one (-0.0 too) makes the phase step negative, so that the phase
// runs away and never completes a period again: no binding takes either.
struct RatesTaken {
    bool zero;     // the phase step becomes 1: one detector value per period
    bool infinity; // the phase step becomes 0: the envelope stands still until the next rate
};

struct HostMisuseRules {
    OutOfRangeValue setValue;      // a value the host sets, or an LV2 control port holds
    OutOfRangeValue restoredValue; // a value read back from the binding's saved state
    RatesTaken rates;
};

// The rules that hold in every binding, without a column:
// - a NaN parameter value is ignored and the parameter keeps the value it had (isIgnoredValue);
// - a call of zero frames, or fewer where the count is signed, writes no sample and leaves the
//   core's state as it was (hasFrames). Anything else such a call does is the format's own: an
//   LV2 run still reads its controls and writes the latency port, an Audio Unit render still
//   applies the parameter events scheduled for it, a VST3 process still applies its parameter
//   changes and reports the meter.

// VST 2.4: a set value is taken as given, so that hosts read back exactly what they wrote (the
// interface has no way to refuse one); a saved chunk is clamped when it is loaded, as a chunk
// may come from anywhere. effSetSampleRate has no answer that hosts read, so a rate it does not
// take is ignored and the last one stays; 0 and infinity have always been taken.
inline constexpr HostMisuseRules kVstMisuseRules{
    OutOfRangeValue::TakenAsGiven, OutOfRangeValue::Clamped, {true, true}};

// LV2: the host owns the control ports and the plug-in only reads them, once per run, so a
// value outside the range the plug-in's data declares is clamped on the way in; the host saves
// and restores the ports' values itself. instantiate refuses (returns null) every rate it does
// not take, 0 and infinity included.
inline constexpr HostMisuseRules kLv2MisuseRules{
    OutOfRangeValue::Clamped, OutOfRangeValue::Clamped, {false, false}};

// Audio Unit: the platform's parameter store keeps what the host set, as hosts read it back,
// and a saved state is restored through the same set; a stream format whose rate it does not
// take is refused with an error.
inline constexpr HostMisuseRules kAuMisuseRules{
    OutOfRangeValue::TakenAsGiven, OutOfRangeValue::TakenAsGiven, {false, false}};

// VST3: a normalised value is 0 to 1 by the format's definition, so one the host sets or
// automates outside that is clamped; the saved state is the VST 2.4 chunk, clamped as the VST 2.4
// plug-in clamps it. setupProcessing answers kResultFalse for every rate it does not take, 0 and
// infinity included. A process call with a negative frame count is refused before it applies
// any parameter change.
inline constexpr HostMisuseRules kVst3MisuseRules{
    OutOfRangeValue::Clamped, OutOfRangeValue::Clamped, {false, false}};

template <typename Value> bool isIgnoredValue(Value value) {
    return std::isnan(value);
}

// A value that is not ignored, under `rule`, for the parameter `info` describes. It is clamped
// in its own type: a binding that stores a narrower one narrows the result. Narrowed first, a
// double just below the minimum 0 would become -0.0f, which is not below it, and stay -0.0f.
template <typename Value>
Value valueUnder(OutOfRangeValue rule, const ParameterInfo& info, Value value) {
    if (rule == OutOfRangeValue::Clamped) {
        return value < info.minimum ? info.minimum : value > info.maximum ? info.maximum : value;
    }
    return value;
}

// The value the parameter takes when `value` arrives for it, or nothing when it keeps its own.
template <typename Value>
std::optional<Value> takenValue(OutOfRangeValue rule, const ParameterInfo& info, Value value) {
    if (isIgnoredValue(value)) {
        return std::nullopt;
    }
    return valueUnder(rule, info, value);
}

inline bool isTakenRate(const RatesTaken& rates, double rate) {
    if (std::isnan(rate) || std::signbit(rate)) {
        return false;
    }
    if (rate == 0.0) {
        return rates.zero;
    }
    return std::isfinite(rate) || rates.infinity;
}

// Whether a call of `frames` frames has any audio to process.
template <typename Count> constexpr bool hasFrames(Count frames) {
    return frames > 0;
}

// hasFrames(frames) && frames <= most, for a `most` of at least 0, in one comparison: an audio
// call's first test, with `most` 0 while it may not run at all.
template <typename Count> constexpr bool hasFramesWithin(Count frames, Count most) {
    using Unsigned = std::make_unsigned_t<Count>;
    return static_cast<Unsigned>(static_cast<Unsigned>(frames) - 1u) < static_cast<Unsigned>(most);
}

} // namespace tovrane
