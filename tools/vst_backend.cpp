// The VST backend: thin adapters over the host-side loader, for rendering and for info.

#include <cstdio>
#include <vector>

#include "command_error.h"
#include "plugin_backends.h"
#include "vst_plugin.h"

namespace tovrane::tools {

namespace {

// Plays a plug-in with two inputs and two outputs from mono or stereo data. Both sample types go
// through run(), which arranges the channels, and differ only in the plug-in call handed to it.
// The plug-in is running from the end of the constructor until the destructor.
class VstProcessor : public BlockProcessor {
  public:
    VstProcessor(const std::string& binary, const PluginSetup& setup, double sampleRate,
                 int channels)
        : plugin_(binary), mono_(channels == 1), scratch32_(mono_ ? setup.blockFrames : 0),
          scratch64_(mono_ ? setup.blockFrames : 0) {
        // The plug-in must be open before it can take settings, and it gets sample rate, block
        // size and parameters before resume() starts it, so the first block is already processed
        // with the chosen values.
        plugin_.open();
        plugin_.setSampleRate(static_cast<float>(sampleRate));
        // This is also the size of the scratch buffer in mono, so process() must never be given
        // more frames than this.
        plugin_.setBlockSize(static_cast<std::int32_t>(setup.blockFrames));
        for (int i = 0; i < kParamCount; ++i) {
            plugin_.setParameter(i, setup.settings.values[static_cast<std::size_t>(i)]);
        }
        plugin_.resume();
    }
    // The body runs before the members are destroyed, so the plug-in is suspended while it is
    // still loaded.
    ~VstProcessor() override { plugin_.suspend(); }

    void process(const float* const* in, float* const* out, std::size_t frames) override {
        run(in, out, frames, scratch32_,
            [this](auto i, auto o, std::int32_t n) { plugin_.processReplacing(i, o, n); });
    }
    void process(const double* const* in, double* const* out, std::size_t frames) override {
        run(in, out, frames, scratch64_,
            [this](auto i, auto o, std::int32_t n) { plugin_.processDoubleReplacing(i, o, n); });
    }

  private:
    // A mono file feeds both inputs; the right output goes to scratch and is dropped.
    template <typename Sample, typename Call>
    void run(const Sample* const* in, Sample* const* out, std::size_t frames,
             std::vector<Sample>& scratch, Call call) {
        // The casts are needed because the plug-in interface takes inputs as pointers to non-const
        // samples. In mono both entries point to the same buffer. Anything other than mono must
        // bring at least two channels, since in[1] is read.
        Sample* inputs[2] = {const_cast<Sample*>(in[0]),
                             const_cast<Sample*>(mono_ ? in[0] : in[1])};
        // In mono only the left output reaches the caller. The scratch buffer gives the right one
        // its own memory, so that it cannot overwrite the left.
        Sample* outputs[2] = {out[0], mono_ ? scratch.data() : out[1]};
        call(inputs, outputs, static_cast<std::int32_t>(frames));
    }

    hosting::VstPlugin plugin_;
    // Must stay declared before the scratch buffers: members are initialised in this order, and
    // their sizes depend on it. In stereo both buffers are empty.
    bool mono_;
    std::vector<float> scratch32_;
    std::vector<double> scratch64_;
};

// Reads the code from its highest byte down, so 0x41626364 gives "Abcd". Bytes outside printable
// ASCII become '?', which keeps control characters off the terminal. The unsigned cast makes the
// shift well defined in meaning for negative codes too.
std::string fourCharacters(std::int32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<std::uint32_t>(code) >> shift) & 0xFFu);
        s += (c >= 32 && c < 127) ? c : '?';
    }
    return s;
}

// Flags of 0x13 give "hasEditor, canReplacing, other 0x2": known bits by name in table order, the
// remaining ones together as one hexadecimal number.
std::string vstFlagNames(std::int32_t flags) {
    static const std::pair<std::int32_t, const char*> names[] = {
        {1 << 0, "hasEditor"}, {1 << 4, "canReplacing"},  {1 << 5, "programChunks"},
        {1 << 8, "isSynth"},   {1 << 9, "noSoundInStop"}, {1 << 12, "canDoubleReplacing"},
    };
    std::string text;
    std::int32_t known = 0;
    for (const auto& [bit, name] : names) {
        // Collects each named bit whether it is set or not, so that what is left after the loop is
        // exactly the bits without a name.
        known |= bit;
        if (flags & bit) {
            text += text.empty() ? name : std::string(", ") + name;
        }
    }
    if (flags & ~known) {
        char other[32];
        std::snprintf(other, sizeof other, "%sother 0x%X", text.empty() ? "" : ", ",
                      static_cast<unsigned>(flags & ~known));
        text += other;
    }
    return text.empty() ? "none" : text;
}

} // namespace

// The plug-in is only opened and queried, never resumed, and no parameter is set first, so the
// values printed are those it starts with.
void printVstInfo(const std::string& path) {
    hosting::VstPlugin plugin(path);
    plugin.open();
    // A reference into the plug-in object, so it must not be used after `plugin` is gone.
    const AEffect& e = plugin.effect();
    std::printf("VST plug-in %s\n", path.c_str());
    std::printf("  effect name      %s\n", plugin.effectName().c_str());
    std::printf("  vendor           %s\n", plugin.vendorString().c_str());
    std::printf("  product          %s\n", plugin.productString().c_str());
    std::printf("  vendor version   %d\n", static_cast<int>(plugin.vendorVersion()));
    std::printf("  unique ID        '%s' (0x%08X)\n", fourCharacters(e.uniqueID).c_str(),
                static_cast<unsigned>(e.uniqueID));
    std::printf("  version          %d\n", static_cast<int>(e.version));
    std::printf("  VST version      %ld\n", static_cast<long>(plugin.dispatch(effGetVstVersion)));
    std::printf("  category         %ld\n", static_cast<long>(plugin.dispatch(effGetPlugCategory)));
    std::printf("  inputs, outputs  %d, %d\n", static_cast<int>(e.numInputs),
                static_cast<int>(e.numOutputs));
    std::printf("  latency          %d samples\n", static_cast<int>(e.initialDelay));
    std::printf("  programs         %d\n", static_cast<int>(e.numPrograms));
    std::printf("  flags            0x%X: %s\n", static_cast<unsigned>(e.flags),
                vstFlagNames(e.flags).c_str());
    std::printf("  parameters       %d, host range 0 to 1\n", static_cast<int>(e.numParams));
    // Goes by the plug-in's own count instead of kParamCount, so parameters that a render does not
    // set are listed too.
    for (std::int32_t i = 0; i < e.numParams; ++i) {
        std::printf("    %d  %-8s value %.6f  display %-9s label \"%s\"\n", static_cast<int>(i),
                    plugin.parameterName(i).c_str(), static_cast<double>(plugin.getParameter(i)),
                    plugin.parameterDisplay(i).c_str(), plugin.parameterLabel(i).c_str());
    }
}

std::unique_ptr<BlockProcessor> openVstProcessor(const std::string& binary,
                                                 const PluginSetup& setup, double sampleRate,
                                                 int channels) {
    // The constructor opens and starts the plug-in, so a failure to load shows up here and not at
    // the first block.
    return std::make_unique<VstProcessor>(binary, setup, sampleRate, channels);
}

} // namespace tovrane::tools
