#pragma once

// Renders one audio file through a block processor: reads it in blocks, processes them, meters
// input and output, and writes the result safely beside its final name.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio_file.h"
#include "block_processor.h"
#include "command_line.h"
#include "level_meter.h"

namespace tovrane::tools {

struct RenderJob {
    std::string input;
    std::string output;
    Precision precision = Precision::Single;
    SampleFormat sampleFormat = SampleFormat::Automatic;
    std::size_t blockFrames = kDefaultBlockFrames;
    bool showProgress = true; // on standard error, when it is a terminal
    // What the wet-path gain trace follows: the plug-in's settings and how its envelopes see the
    // channels.
    EffectSettings settings;
    EnvelopeLink link = EnvelopeLink::Linked;
};

struct RenderReport {
    AudioFormat input; // as its header states it
    int outputFormat = 0;
    LevelMeter levels{1, 1};
    std::int64_t framesRead = 0;
    double seconds = 0.0;              // wall time of reading, processing and writing the audio
    std::vector<std::string> warnings; // one line each, for standard error
};

// Makes the processor once the input's rate and channel count are known; may throw
// CommandError (e.g. a channel count the plug-in cannot take).
using ProcessorFactory = std::function<std::unique_ptr<BlockProcessor>(const AudioFormat&)>;

// Called after the audio is complete but before it appears under its name; a throw here leaves
// no output either. May be empty.
using BeforeCommit = std::function<void(const RenderReport&)>;

// Called once a file is in place under its name, before any terminating signal is let through,
// with its path: to record it. A throw here is the render's failure. May be empty.
using AfterCommit = std::function<void(const std::string& path)>;

// Told the frames rendered so far after each chunk. May be empty.
using FramesDone = std::function<void(std::int64_t)>;

// Throws CommandError; on any failure the output path is left as it was (a device or FIFO is
// written directly, so it has what was written before the failure).
RenderReport renderFile(const RenderJob& job, const ProcessorFactory& makeProcessor,
                        const BeforeCommit& beforeCommit = {}, const AfterCommit& afterCommit = {},
                        const FramesDone& framesDone = {});

// One line: duration, peak and RMS in and out, the wet gain's range, time and realtime factor.
std::string summaryLine(const RenderReport& report);

} // namespace tovrane::tools
