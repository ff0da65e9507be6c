#pragma once

// The two class identifiers of the VST3 effect, fixed forever: hosts store them in projects.
//
// They follow the published scheme by which a VST3 host finds the VST3 version of a VST 2.4
// plug-in saved in a project: the 16 bytes are the three characters "VST" (processor) or "VSE"
// (controller), then the VST 2.4 unique ID as four characters ('tvrq'), then the first nine
// characters of the effect name in lower case, padded with zero bytes ("tovrane", 0, 0). As GUID
// text:
//   processor  56535474-7672-7174-6F76-72616E650000
//   controller 56534574-7672-7174-6F76-72616E650000

#include "vst3_types.h"

namespace tovrane::vst3fx {

inline constexpr vst3::Uid kProcessorUid =
    vst3::makeUid(0x56535474, 0x76727174, 0x6F767261, 0x6E650000);
inline constexpr vst3::Uid kControllerUid =
    vst3::makeUid(0x56534574, 0x76727174, 0x6F767261, 0x6E650000);

// What the factory and moduleinfo.json tell about the effect: the VST 2.4 plug-in's effect name,
// vendor and version.
inline constexpr const char* kEffectName = "Tovrane";
inline constexpr const char* kVendor = "veldhaven";
inline constexpr const char* kVersion = "1.0.0";
inline constexpr const char* kSubCategories = "Fx|Dynamics";

} // namespace tovrane::vst3fx
