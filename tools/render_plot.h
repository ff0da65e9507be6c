#pragma once

// A PNG of one render drawn with cairo: input (behind) and output waveforms over time above, the
// wet path's gain in dB over time below, both as min/max per pixel column so that long renders
// stay readable; columns with samples that are not finite shaded; labelled axes and the
// settings in the title.

#include <string>

#include "level_meter.h"
#include "pending_output.h"

namespace tovrane::tools {

constexpr int kPlotWidth = 1200;
constexpr int kPlotHeight = 720;

// Written through a temporary file beside `path`. Throws CommandError (output status).
void writeRenderPlot(const std::string& path, const LevelMeter& levels, const std::string& title);
// Into a pending file made earlier (so that an unwritable path fails before a long render),
// which the caller commits.
void writeRenderPlot(PendingOutput& target, const LevelMeter& levels, const std::string& title);

} // namespace tovrane::tools
