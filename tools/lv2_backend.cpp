// The LV2 backend: thin adapters over the host-side loader, for rendering (the stereo plug-in, or
// one mono instance per channel) and for info.

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_error.h"
#include "lv2_plugin.h"
#include "parameter_table.h"
#include "plugin_backends.h"
#include "plugin_uris.h"

namespace tovrane::tools {

namespace {

using lv2::kMonoUri;
using lv2::kStereoUri;

// The rate info instantiates the plug-in at to show that its binary loads.
constexpr double kInfoSampleRate = 48000.0;

// One instance with its control values, activated; the audio ports are connected per block.
class Lv2Channel {
  public:
    // The ports are bound to the addresses of controls_ and latency_, so this object must stay
    // where it was built; Lv2Processor holds each one through a unique_ptr, which lets its vector
    // grow without moving them.
    Lv2Channel(const hosting::Lv2Plugin& plugin, const EffectSettings& settings, double rate)
        : instance_(plugin, rate), controls_(settings.values) {
        // Ports are found by symbol, so their order in the bundle need not match the table;
        // settings.values must follow the order of kParameters, as index k serves both.
        for (int k = 0; k < kParamCount; ++k) {
            instance_.connect(plugin.portIndex(kParameters[k].symbol),
                              &controls_[static_cast<std::size_t>(k)]);
        }
        // An output port needs storage too: the plug-in writes its latency here during run.
        instance_.connect(plugin.portIndex("latency"), &latency_);
        instance_.activate();
    }
    hosting::Lv2Instance& instance() { return instance_; }

  private:
    hosting::Lv2Instance instance_;
    std::array<float, kParamCount> controls_;
    float latency_ = 0.0f;
};

// Drives one stereo instance, or one mono instance per channel, over blocks of float samples. The
// plug-in is loaded once and shared by its instances.
class Lv2Processor : public BlockProcessor {
  public:
    // scratch_ has room for setup.blockFrames samples, and only when a stereo plug-in meets a mono
    // file; process must not be given longer blocks then. In the other cases it stays empty.
    Lv2Processor(const std::string& bundle, bool stereo, const PluginSetup& setup,
                 double sampleRate, int channels)
        : plugin_(bundle, stereo ? kStereoUri : kMonoUri), stereo_(stereo), mono_(channels == 1),
          scratch_(stereo && channels == 1 ? setup.blockFrames : 0) {
        // In channel order, so that each instance draws its noise seed as a kernel would.
        for (int c = 0; c < (stereo ? 1 : channels); ++c) {
            channels_.push_back(std::make_unique<Lv2Channel>(plugin_, setup.settings, sampleRate));
        }
        if (stereo) {
            // process addresses these by position: 0 and 1 are the inputs, 2 and 3 the outputs.
            // For mono, 0 is the input and 1 the output.
            ports_ = {plugin_.portIndex("in_l"), plugin_.portIndex("in_r"),
                      plugin_.portIndex("out_l"), plugin_.portIndex("out_r")};
        } else {
            ports_ = {plugin_.portIndex("in"), plugin_.portIndex("out")};
        }
    }

    // Audio ports are connected again on each call, because the caller may pass different buffers
    // for each block.
    void process(const float* const* in, float* const* out, std::size_t frames) override {
        const auto n = static_cast<std::uint32_t>(frames);
        if (stereo_) {
            // A mono file feeds both inputs; the right output goes to scratch and is dropped.
            hosting::Lv2Instance& i = channels_[0]->instance();
            i.connect(ports_[0], in[0]);
            i.connect(ports_[1], mono_ ? in[0] : in[1]);
            i.connect(ports_[2], static_cast<void*>(out[0]));
            i.connect(ports_[3], static_cast<void*>(mono_ ? scratch_.data() : out[1]));
            i.run(n);
            return;
        }
        // Each instance keeps its own state, so channel c must go to instance c in every block;
        // two channels mean two runs of n frames.
        for (std::size_t c = 0; c < channels_.size(); ++c) {
            hosting::Lv2Instance& i = channels_[c]->instance();
            i.connect(ports_[0], in[c]);
            i.connect(ports_[1], static_cast<void*>(out[c]));
            i.run(n);
        }
    }
    // Double samples are refused instead of being narrowed to float unnoticed.
    void process(const double* const*, double* const*, std::size_t) override {
        throw CommandError(ExitStatus::Usage, "the LV2 plug-ins process 32-bit float only");
    }

  private:
    // Declared before channels_: members are destroyed in reverse order, so the instances go
    // before the plug-in they were made from.
    hosting::Lv2Plugin plugin_;
    bool stereo_;
    bool mono_;
    std::vector<float> scratch_;
    std::vector<std::unique_ptr<Lv2Channel>> channels_;
    std::vector<std::uint32_t> ports_;
};

// The separator goes in only once text holds something, so "a" and "b" give "a, b"; an empty list
// gives "none".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text.empty() ? "none" : text;
}

std::string portKind(const hosting::Lv2Port& port) {
    std::string kind = port.audio ? "audio" : port.control ? "control" : "other";
    kind += port.input ? " in" : " out";
    return kind;
}

} // namespace

namespace {

// The probe sits in its own block, so it is gone again before the first line is printed.
void printLv2Info(const std::string& bundle, bool stereo) {
    const hosting::Lv2Plugin plugin(bundle, stereo ? kStereoUri : kMonoUri);
    // What a host reads of the plug-in includes its binary: a bundle whose library cannot give
    // an instance is not shown as if it worked.
    { const hosting::Lv2Instance probe(plugin, kInfoSampleRate); }
    std::printf("LV2 plug-in %s\n", plugin.name().c_str());
    std::printf("  URI                %s\n", plugin.uri().c_str());
    std::printf("  author             %s\n", plugin.author().c_str());
    std::printf("  binary             %s\n", plugin.binaryPath().c_str());
    std::printf("  required features  %s\n", joined(plugin.requiredFeatures()).c_str());
    std::printf("  optional features  %s\n", joined(plugin.optionalFeatures()).c_str());
    std::printf("  ports\n");
    for (const hosting::Lv2Port& port : plugin.ports()) {
        std::printf("    %u  %-8s %-12s %-11s", port.index, port.symbol.c_str(), port.name.c_str(),
                    portKind(port).c_str());
        // Range and default are printed for control inputs alone; audio ports and outputs end
        // after their kind.
        if (port.control && port.input) {
            std::printf(" range %g to %g  default %g", static_cast<double>(port.minimum),
                        static_cast<double>(port.maximum), static_cast<double>(port.defaultValue));
        }
        if (port.reportsLatency) {
            std::printf(" reports the latency in frames");
        }
        std::printf("\n");
    }
}

} // namespace

// `channels` should be 1 or 2: for any count but 1, process uses the first two buffers of each
// side and no others.
std::unique_ptr<BlockProcessor> openLv2StereoProcessor(const std::string& bundle,
                                                       const PluginSetup& setup, double sampleRate,
                                                       int channels) {
    return std::make_unique<Lv2Processor>(bundle, true, setup, sampleRate, channels);
}

// Takes any channel count, as each channel gets an instance of its own.
std::unique_ptr<BlockProcessor> openLv2MonoProcessor(const std::string& bundle,
                                                     const PluginSetup& setup, double sampleRate,
                                                     int channels) {
    return std::make_unique<Lv2Processor>(bundle, false, setup, sampleRate, channels);
}

void printLv2StereoInfo(const std::string& bundle) {
    printLv2Info(bundle, true);
}

void printLv2MonoInfo(const std::string& bundle) {
    printLv2Info(bundle, false);
}

} // namespace tovrane::tools
