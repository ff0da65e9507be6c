// The Audio Unit backend: a thin adapter over the host-side loader, one kernel per channel.

#include <algorithm>
#include <string>
#include <vector>

#include "au_plugin.h"
#include "command_error.h"
#include "plugin_processor.h"

namespace tovrane::tools {

namespace {

// The unit renders at most this many frames per call until a host raises the limit.
constexpr std::size_t kAuFramesPerSlice = 1156;

// Any nonzero status becomes a CommandError with the plug-in exit status. `call` completes the
// sentence, so it is a phrase such as "to render".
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
        // The stream format goes in before initialize(), because an Audio Unit settles its formats
        // when it is initialised.
        check(plugin_.setStreamFormat(sampleRate, static_cast<std::uint32_t>(channels)),
              "the stream format");
        check(plugin_.setParameter(0, setup.settings.comp), "parameter Comp");
        check(plugin_.setParameter(1, setup.settings.speed), "parameter Speed");
        check(plugin_.setParameter(2, setup.settings.dryWet), "parameter Dry/Wet");
        check(plugin_.initialize(), "to initialise");
    }
    ~AuProcessor() override { plugin_.uninitialize(); }

    void process(const float* const* in, float* const* out, std::size_t frames) override {
        // A block longer than kAuFramesPerSlice is split: 3000 frames go out as calls of 1156,
        // 1156 and 688. With zero frames nothing is rendered. A slice that fails throws at once
        // and leaves the rest of `out` unwritten.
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
    // BlockProcessor requires this overload; reaching it is reported as a usage error rather than
    // narrowing the samples to float.
    void process(const double* const*, double* const*, std::size_t) override {
        throw CommandError(ExitStatus::Usage, "the Audio Unit processes 32-bit float only");
    }

  private:
    hosting::AuPlugin plugin_;
    // Must stay declared before in_ and out_: members are initialised in declaration order, and
    // both vectors take their size from it.
    std::size_t channels_;
    std::vector<const float*> in_; // the current slice of each channel
    std::vector<float*> out_;
};

} // namespace

std::unique_ptr<BlockProcessor> openAuProcessor(const std::string& binary, const PluginSetup& setup,
                                                double sampleRate, int channels) {
    return std::make_unique<AuProcessor>(binary, setup, sampleRate, channels);
}

} // namespace tovrane::tools
