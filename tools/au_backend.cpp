// The Audio Unit backend: thin adapters over the host-side loader, for rendering (one kernel per
// channel) and for info.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "au_plugin.h"
#include "command_error.h"
#include "plugin_backends.h"

namespace tovrane::tools {

namespace {

// The unit renders at most this many frames per call until a host raises the limit.
constexpr std::size_t kAuFramesPerSlice = 1156;

void check(OSStatus status, const char* call) {
    if (status != 0) {
        throw CommandError(ExitStatus::Plugin, std::string("the Audio Unit refused ") + call +
                                                   " (status " + std::to_string(status) + ")");
    }
}

class AuProcessor : public BlockProcessor {
  public:
    AuProcessor(const std::string& binary, const PluginSetup& setup, double sampleRate,
                int channels)
        : plugin_(binary), channels_(static_cast<std::size_t>(channels)), in_(channels_),
          out_(channels_) {
        check(plugin_.setStreamFormat(sampleRate, static_cast<std::uint32_t>(channels)),
              "the stream format");
        check(plugin_.setParameter(0, setup.settings.comp), "parameter Comp");
        check(plugin_.setParameter(1, setup.settings.speed), "parameter Speed");
        check(plugin_.setParameter(2, setup.settings.dryWet), "parameter Dry/Wet");
        check(plugin_.initialize(), "to initialise");
    }
    ~AuProcessor() override { plugin_.uninitialize(); }

    void process(const float* const* in, float* const* out, std::size_t frames) override {
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min(kAuFramesPerSlice, frames - done);
            for (std::size_t c = 0; c < channels_; ++c) {
                in_[c] = in[c] + done;
                out_[c] = out[c] + done;
            }
            check(plugin_.render(in_.data(), out_.data(), static_cast<std::uint32_t>(n)),
                  "to render");
            done += n;
        }
    }
    void process(const double* const*, double* const*, std::size_t) override {
        throw CommandError(ExitStatus::Usage, "the Audio Unit processes 32-bit float only");
    }

  private:
    hosting::AuPlugin plugin_;
    std::size_t channels_;
    std::vector<const float*> in_; // the current slice of each channel
    std::vector<float*> out_;
};

} // namespace

void printAuInfo(const std::string& path) {
    hosting::AuPlugin plugin(path);
    const std::uint32_t version = plugin.version();
    std::printf("Audio Unit %s\n", path.c_str());
    std::printf("  component codes  %s\n", plugin.componentCodes().c_str());
    std::printf("  version          0x%08X (%u.%u.%u)\n", version, version >> 16,
                (version >> 8) & 0xFFu, version & 0xFFu);
    std::printf("  inputs, outputs  any equal channel count, one kernel per channel\n");
    std::printf("  latency          %g s\n", plugin.latencySeconds());
    std::printf("  tail time        %g s\n", plugin.tailSeconds());
    std::printf("  parameters\n");
    for (std::uint32_t id = 0;; ++id) {
        hosting::AuPlugin::ParameterInfo info;
        if (plugin.parameterInfo(id, info) != 0) {
            break;
        }
        float value = 0.0f;
        plugin.getParameter(id, value);
        std::printf("    %u  %-8s value %g  range %g to %g  default %g  unit %u  flags 0x%08X\n",
                    id, info.name.c_str(), static_cast<double>(value),
                    static_cast<double>(info.minValue), static_cast<double>(info.maxValue),
                    static_cast<double>(info.defaultValue), info.unit, info.flags);
    }
}

std::unique_ptr<BlockProcessor> openAuProcessor(const std::string& binary, const PluginSetup& setup,
                                                double sampleRate, int channels) {
    return std::make_unique<AuProcessor>(binary, setup, sampleRate, channels);
}

} // namespace tovrane::tools
