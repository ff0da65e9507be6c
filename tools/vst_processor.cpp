// The VST backend: a thin adapter over the host-side loader.

#include <vector>

#include "command_error.h"
#include "plugin_processor.h"
#include "vst_plugin.h"

namespace tovrane::tools {

namespace {

// Drives one plug-in instance for the length of a render: the constructor opens, configures and
// resumes it, the two process overloads share run, and the destructor suspends it before plugin_
// is destroyed.
class VstProcessor : public BlockProcessor {
  public:
    // The initialisers rely on declaration order: mono_ is set before the scratch vectors that
    // read it. For mono the scratch holds blockFrames samples, so a process call must not pass
    // more frames than that; for other channel counts it stays empty.
    VstProcessor(const std::string& binary, const PluginSetup& setup, double sampleRate,
                 int channels)
        : plugin_(binary), mono_(channels == 1), scratch32_(mono_ ? setup.blockFrames : 0),
          scratch64_(mono_ ? setup.blockFrames : 0) {
        plugin_.open();
        plugin_.setSampleRate(static_cast<float>(sampleRate));
        plugin_.setBlockSize(static_cast<std::int32_t>(setup.blockFrames));
        plugin_.setParameter(0, setup.settings.comp);
        plugin_.setParameter(1, setup.settings.speed);
        plugin_.setParameter(2, setup.settings.dryWet);
        // Rate, block size and parameters are in place before processing is switched on here, so
        // the first block already runs with them.
        plugin_.resume();
    }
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
        // The VST processing entries take float** and double**, hence the casts. In mono, in[1]
        // and out[1] are never read, so the caller's arrays need only one entry.
        Sample* inputs[2] = {const_cast<Sample*>(in[0]),
                             const_cast<Sample*>(mono_ ? in[0] : in[1])};
        Sample* outputs[2] = {out[0], mono_ ? scratch.data() : out[1]};
        call(inputs, outputs, static_cast<std::int32_t>(frames));
    }

    hosting::VstPlugin plugin_;
    bool mono_;
    std::vector<float> scratch32_;
    std::vector<double> scratch64_;
};

} // namespace

std::unique_ptr<BlockProcessor> openVstProcessor(const std::string& binary,
                                                 const PluginSetup& setup, double sampleRate,
                                                 int channels) {
    return std::make_unique<VstProcessor>(binary, setup, sampleRate, channels);
}

} // namespace tovrane::tools
