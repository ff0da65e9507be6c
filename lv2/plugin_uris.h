#pragma once

// The two LV2 plug-ins' URIs: the plug-ins, the Turtle writer and the host-side programs that
// load the bundle (the command, the benchmarks, the fuzzer) read them here.

namespace tovrane::lv2 {

inline constexpr const char* kStereoUri = "http://veldhaven.example/plugins/tovrane";
inline constexpr const char* kMonoUri = "http://veldhaven.example/plugins/tovrane-mono";

} // namespace tovrane::lv2
