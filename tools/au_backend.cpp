// The Audio Unit backend: thin adapters over the host-side loader, for rendering (one kernel per
// channel) and for info.

#include <cstdio>
#include <string>
#include <vector>

#include "au_plugin.h"
#include "command_error.h"
#include "plugin_backends.h"

namespace tovrane::tools {

namespace {

// Wraps hosting::AuPlugin for two uses: a BlockProcessor that renders float blocks, and a printed
// description of the unit. For rendering, the constructor configures and initialises the unit,
// process() renders block by block, and the destructor uninitialises it. A nonzero status on that
// path passes through check(), which throws a CommandError whose message is completed by the call
// text, as in "refused to render". The info path does not use check(): a missing channel table
// becomes a line of text, and a failing parameter query ends the list.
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
        : plugin_(binary) {
        check(plugin_.setStreamFormat(sampleRate, static_cast<std::uint32_t>(channels)),
              "the stream format");
        // The loop index is both the Audio Unit parameter ID and the position in the settings, so
        // the unit's IDs must follow the order of kParameters.
        for (int i = 0; i < kParamCount; ++i) {
            check(plugin_.setParameter(static_cast<std::uint32_t>(i),
                                       setup.settings.values[static_cast<std::size_t>(i)]),
                  (std::string("parameter ") + kParameters[i].name).c_str());
        }
        // As a host does: announce the largest block before initialising, then render each
        // block in one call.
        check(plugin_.setUInt32Property(kAudioUnitProperty_MaximumFramesPerSlice,
                                        static_cast<UInt32>(setup.blockFrames)),
              "the maximum frames per slice");
        // Comes last because an Audio Unit expects its format and slice size while uninitialised.
        // If a check in this constructor throws, the destructor body does not run, so
        // uninitialize() is reached only after a successful initialisation.
        check(plugin_.initialize(), "to initialise");
    }
    ~AuProcessor() override { plugin_.uninitialize(); }

    // The frame count should stay within the blockFrames announced in the constructor, since an
    // Audio Unit refuses larger slices.
    void process(const float* const* in, float* const* out, std::size_t frames) override {
        check(plugin_.render(in, out, static_cast<std::uint32_t>(frames)), "to render");
    }
    // Reported as a usage error, not a plug-in failure, because the caller chose the sample
    // format. Nothing is converted to float.
    void process(const double* const*, double* const*, std::size_t) override {
        throw CommandError(ExitStatus::Usage, "the Audio Unit processes 32-bit float only");
    }

  private:
    hosting::AuPlugin plugin_;
};

// Joins the names of the set bits in table order, such as "readable, writable". Bits outside the
// table are left out, so "none" means no listed bit is set, which is why printAuInfo also prints
// the raw value.
std::string parameterFlagNames(std::uint32_t flags) {
    static const std::pair<std::uint32_t, const char*> names[] = {
        {kAudioUnitParameterFlag_IsReadable, "readable"},
        {kAudioUnitParameterFlag_IsWritable, "writable"},
        {kAudioUnitParameterFlag_HasCFNameString, "name string"},
        {kAudioUnitParameterFlag_CFNameRelease, "name to release"},
        {kAudioUnitParameterFlag_CanRamp, "can ramp"},
    };
    std::string text;
    for (const auto& [bit, name] : names) {
        if (flags & bit) {
            text += text.empty() ? name : std::string(", ") + name;
        }
    }
    return text.empty() ? "none" : text;
}

// The published channel table, or what no table means: any equal input and output count.
std::string channelConfigurations(hosting::AuPlugin& plugin) {
    UInt32 size = 0;
    Boolean writable = false;
    if (plugin.getPropertyInfo(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0,
                               &size, &writable) != 0 ||
        size < sizeof(AUChannelInfo)) {
        return "no channel table: any equal count in and out, one kernel per channel";
    }
    // The reported size is in bytes; an entry is two 16-bit counts, so 8 bytes make two entries.
    std::vector<AUChannelInfo> table(size / sizeof(AUChannelInfo));
    if (plugin.getProperty(kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0,
                           table.data(), &size) != 0) {
        return "channel table unreadable";
    }
    std::string text;
    for (const AUChannelInfo& c : table) {
        // Counts are printed as published, including negative ones, which Audio Units use as
        // wildcards. Entries 1/1 and 2/2 give "1 in 1 out, 2 in 2 out".
        text += (text.empty() ? "" : ", ") + std::to_string(c.inChannels) + " in " +
                std::to_string(c.outChannels) + " out";
    }
    return text;
}

} // namespace

void printAuInfo(const std::string& path) {
    hosting::AuPlugin plugin(path);
    const std::uint32_t version = plugin.version();
    std::printf("Audio Unit %s\n", path.c_str());
    std::printf("  component codes  %s\n", plugin.componentCodes().c_str());
    // The major number fills the upper 16 bits, and minor and patch take a byte each: 0x00010203
    // prints as 1.2.3.
    std::printf("  version          0x%08X (%u.%u.%u)\n", version, version >> 16,
                (version >> 8) & 0xFFu, version & 0xFFu);
    std::printf("  inputs, outputs  %s\n", channelConfigurations(plugin).c_str());
    std::printf("  latency          %g s\n", plugin.latencySeconds());
    std::printf("  tail time        %g s\n", plugin.tailSeconds());
    std::printf("  parameters\n");
    // IDs are tried from 0 upward until one is refused, so a gap in the numbering would end the
    // list early.
    for (std::uint32_t id = 0;; ++id) {
        hosting::AuPlugin::ParameterInfo info;
        if (plugin.parameterInfo(id, info) != 0) {
            break;
        }
        float value = 0.0f;
        plugin.getParameter(id, value);
        std::printf(
            "    %u  %-8s value %g  range %g to %g  default %g  unit %u  flags 0x%08X (%s)\n", id,
            info.name.c_str(), static_cast<double>(value), static_cast<double>(info.minValue),
            static_cast<double>(info.maxValue), static_cast<double>(info.defaultValue), info.unit,
            info.flags, parameterFlagNames(info.flags).c_str());
    }
}

// The processor comes back initialised and ready for process(); a refused setting surfaces here as
// a CommandError.
std::unique_ptr<BlockProcessor> openAuProcessor(const std::string& binary, const PluginSetup& setup,
                                                double sampleRate, int channels) {
    return std::make_unique<AuProcessor>(binary, setup, sampleRate, channels);
}

} // namespace tovrane::tools
