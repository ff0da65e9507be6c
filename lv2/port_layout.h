#pragma once

// The two LV2 plug-ins' port layouts, read by the plug-ins and by the writer of their
// Turtle descriptions, so the binary and the bundle's data cannot disagree.

#include <cstdint>

#include "parameter_table.h"
#include "plugin_uris.h"

namespace tovrane::lv2 {

inline constexpr const char* kBinaryName = "tovrane.so";

// The control inputs come first, in the parameter table's order, so a port index below
// kParamCount is the parameter index; then the latency output, then the audio ports, then the
// ports added since (the gain-reduction meter, then the bypass switch): sessions saved before
// hold the earlier indices, which stay as they are.
inline constexpr std::uint32_t kLatencyPort = kParamCount;
inline constexpr std::uint32_t kFirstAudioPort = kLatencyPort + 1;

// The output stage holds one sample back.
inline constexpr float kLatencyFrames = 1.0f;

// The meter output and the bypass switch, after the audio ports of each plug-in.
inline constexpr const char* kGainReductionSymbol = "gain_reduction";
inline constexpr const char* kEnabledSymbol = "enabled";

struct AudioPort {
    const char* symbol;
    const char* name;
    bool input;
    const char* groupRole; // "left", "right" or nullptr when the port is in no group
};

namespace stereo {
inline constexpr std::uint32_t kInLeft = kFirstAudioPort;
inline constexpr std::uint32_t kInRight = kFirstAudioPort + 1;
inline constexpr std::uint32_t kOutLeft = kFirstAudioPort + 2;
inline constexpr std::uint32_t kOutRight = kFirstAudioPort + 3;
inline constexpr std::uint32_t kGainReduction = kFirstAudioPort + 4;
inline constexpr std::uint32_t kEnabled = kFirstAudioPort + 5;
inline constexpr std::uint32_t kPortCount = kFirstAudioPort + 6;
inline constexpr AudioPort kAudioPorts[] = {
    {"in_l", "Left In", true, "left"},
    {"in_r", "Right In", true, "right"},
    {"out_l", "Left Out", false, "left"},
    {"out_r", "Right Out", false, "right"},
};
} // namespace stereo

namespace mono {
inline constexpr std::uint32_t kIn = kFirstAudioPort;
inline constexpr std::uint32_t kOut = kFirstAudioPort + 1;
inline constexpr std::uint32_t kGainReduction = kFirstAudioPort + 2;
inline constexpr std::uint32_t kEnabled = kFirstAudioPort + 3;
inline constexpr std::uint32_t kPortCount = kFirstAudioPort + 4;
inline constexpr AudioPort kAudioPorts[] = {
    {"in", "In", true, nullptr},
    {"out", "Out", false, nullptr},
};
} // namespace mono

} // namespace tovrane::lv2
