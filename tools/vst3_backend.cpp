// The VST3 backend: thin adapters over the host-side loader, for rendering and for info.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host_error.h"
#include "plugin_backends.h"
#include "vst3_plugin.h"

namespace tovrane::tools {

namespace {

using namespace vst3;

// Adapts the plug-in, always driven with two inputs and two outputs, to the BlockProcessor
// interface. The constructor does all the preparation, so process can be called at once. A channel
// count of 1 selects the mono path; any other is treated as stereo, which reads and writes
// channels 0 and 1, so the caller must supply both.
class Vst3Processor : public BlockProcessor {
  public:
    Vst3Processor(const std::string& bundle, const PluginSetup& setup, double sampleRate,
                  int channels)
        : plugin_(bundle), mono_(channels == 1), scratch32_(mono_ ? setup.blockFrames : 0),
          scratch64_(mono_ ? setup.blockFrames : 0) {
        // The sample size and largest block are fixed here for the object's life: later calls must
        // use the process overload of the same precision and pass no more than blockFrames frames.
        plugin_.setup(setup.precision == Precision::Double ? kSample64 : kSample32, sampleRate,
                      static_cast<int32>(setup.blockFrames), kOffline);
        // As a host restoring a project: the values before activation, at the first frame.
        for (int i = 0; i < kParamCount; ++i) {
            // The index doubles as parameter ID and as position in the settings, so the two
            // numberings must stay the same.
            plugin_.setParameter(static_cast<ParamID>(i),
                                 setup.settings.values[static_cast<std::size_t>(i)]);
        }
        plugin_.start();
    }

    void process(const float* const* in, float* const* out, std::size_t frames) override {
        run(in, out, frames, scratch32_);
    }
    void process(const double* const* in, double* const* out, std::size_t frames) override {
        run(in, out, frames, scratch64_);
    }

  private:
    // A mono file feeds both inputs; the right output goes to scratch and is dropped.
    template <typename Sample>
    void run(const Sample* const* in, Sample* const* out, std::size_t frames,
             std::vector<Sample>& scratch) {
        // VST3 declares its channel pointers non-const for inputs and outputs alike, hence the
        // casts. For a mono file both entries point at the same buffer.
        Sample* inputs[2] = {const_cast<Sample*>(in[0]),
                             const_cast<Sample*>(mono_ ? in[0] : in[1])};
        // In mono the scratch holds exactly blockFrames samples, so a longer block would write
        // past its end.
        Sample* outputs[2] = {out[0], mono_ ? scratch.data() : out[1]};
        const tresult r = plugin_.process(inputs, outputs, static_cast<int32>(frames));
        if (r != kResultOk) {
            throw hosting::HostError("process of " + plugin_.module().path() + " answered " +
                                     std::to_string(r));
        }
    }

    hosting::Vst3Plugin plugin_;
    // Must stay declared before the scratch buffers: members are initialized in declaration order,
    // and the buffers' sizes depend on this flag.
    bool mono_;
    std::vector<float> scratch32_;
    std::vector<double> scratch64_;
};

// Joins the names of the set bits in table order: kCanAutomate with kIsBypass gives "automatable,
// bypass". Bits that are not in the table are ignored, and if nothing matches the result is
// "none".
std::string flagNames(int32 flags) {
    static const std::pair<int32, const char*> names[] = {
        {vst3::ParameterInfo::kCanAutomate, "automatable"},
        {vst3::ParameterInfo::kIsReadOnly, "read-only"},
        {vst3::ParameterInfo::kIsList, "list"},
        {vst3::ParameterInfo::kIsHidden, "hidden"},
        {vst3::ParameterInfo::kIsProgramChange, "program"},
        {vst3::ParameterInfo::kIsBypass, "bypass"},
    };
    std::string text;
    for (const auto& [bit, name] : names) {
        if (flags & bit) {
            text += text.empty() ? name : std::string(", ") + name;
        }
    }
    return text.empty() ? "none" : text;
}

} // namespace

// Calls neither setup nor start on the plug-in, so latency, tail and parameter values are what it
// reports before any render settings are applied.
void printVst3Info(const std::string& bundle) {
    hosting::Vst3Plugin plugin(bundle);
    hosting::Vst3Module& module = plugin.module();
    const PFactoryInfo factory = module.factoryInfo();
    std::printf("VST3 module %s\n", module.path().c_str());
    std::printf("  factory vendor   %s\n", factory.vendor);
    for (const hosting::Vst3ClassInfo& c : module.classes()) {
        std::printf("  class            %s  %s \"%s\"", hosting::vst3UidText(c.cid).c_str(),
                    c.category.c_str(), c.name.c_str());
        if (!c.subCategories.empty()) {
            std::printf("  %s", c.subCategories.c_str());
        }
        if (!c.version.empty()) {
            std::printf("  version %s (%s)", c.version.c_str(), c.sdkVersion.c_str());
        }
        std::printf("\n");
    }
    IComponent& component = plugin.component();
    IAudioProcessor& processor = plugin.processor();
    for (BusDirection dir : {kInput, kOutput}) {
        for (int32 k = 0; k < component.getBusCount(kAudio, dir); ++k) {
            BusInfo bus{};
            // A bus whose description cannot be fetched is left out, and the listing goes on with
            // the next index.
            if (component.getBusInfo(kAudio, dir, k, bus) == kResultOk) {
                std::printf("  %-17s%d: \"%s\", %d channels\n",
                            dir == kInput ? "input bus" : "output bus", static_cast<int>(k),
                            hosting::vst3Text(bus.name).c_str(),
                            static_cast<int>(bus.channelCount));
            }
        }
    }
    std::printf("  sample sizes     %s%s\n",
                processor.canProcessSampleSize(kSample32) == kResultTrue ? "32" : "",
                processor.canProcessSampleSize(kSample64) == kResultTrue ? ", 64" : "");
    std::printf("  latency          %u samples\n", static_cast<unsigned>(plugin.latency()));
    // VST3 marks an endless tail with the largest unsigned 32-bit value, which appears here as
    // 4294967295.
    std::printf("  tail             %u samples\n",
                static_cast<unsigned>(processor.getTailSamples()));
    std::printf("  controller       %s\n", plugin.controller() == nullptr   ? "none"
                                           : plugin.controllerIsComponent() ? "the component itself"
                                                                            : "a class of its own");
    const std::vector<vst3::ParameterInfo> parameters = plugin.parameters();
    std::printf("  parameters       %d\n", static_cast<int>(parameters.size()));
    // A first pass finds the longest title so that the second can pad them all to one column. The
    // size is in bytes, which is also how printf counts a field width.
    std::size_t width = 0;
    for (const vst3::ParameterInfo& p : parameters) {
        width = std::max(width, hosting::vst3Text(p.title).size());
    }
    for (const vst3::ParameterInfo& p : parameters) {
        // The current value and the default are both normalized, from 0 to 1; valueText turns the
        // current one into the plug-in's own display text. A step count of 0 means a continuous
        // parameter, and n means n + 1 discrete values, so 1 is a switch.
        const double value = plugin.controller()->getParamNormalized(p.id);
        std::printf("    %u  %-*s  value %.6f  display %-9s default %g  steps %d  %s\n",
                    static_cast<unsigned>(p.id), static_cast<int>(width),
                    hosting::vst3Text(p.title).c_str(), value,
                    plugin.valueText(p.id, value).c_str(), p.defaultNormalizedValue,
                    static_cast<int>(p.stepCount), flagNames(p.flags).c_str());
    }
}

// The processor comes back already started with its settings applied; an exception from loading or
// setup passes to the caller, and no processor is returned.
std::unique_ptr<BlockProcessor> openVst3Processor(const std::string& bundle,
                                                  const PluginSetup& setup, double sampleRate,
                                                  int channels) {
    return std::make_unique<Vst3Processor>(bundle, setup, sampleRate, channels);
}

} // namespace tovrane::tools
