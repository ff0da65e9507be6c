// The fixed render of tests/vst/fixed_render.h through the VST3 bundle's 64-bit process call,
// loaded by hosting/vst3_plugin: the Linux and the Windows bundle, and the VST 2.4 plug-in's
// rendering, are compared byte for byte.

#include <memory>

#include "fixed_render.h"
#include "vst3_plugin.h"

using namespace tovrane;
using namespace tovrane::vsttest;

int main(int argc, char** argv) {
    std::shared_ptr<hosting::Vst3Module> module; // loaded once, by the first setting
    return fixedRenderMain(argc, argv, [&module](const FixedSetting& s) -> FixedBlock {
        if (!module) {
            module = std::make_shared<hosting::Vst3Module>(TOVRANE_VST3_PATH);
        }
        auto plugin = std::make_shared<hosting::Vst3Plugin>(module);
        plugin->setup(vst3::kSample64, s.rate, static_cast<vst3::int32>(kFixedBlock));
        plugin->setParameter(0, s.params.comp);
        plugin->setParameter(1, s.params.speed);
        plugin->setParameter(2, s.params.dryWet);
        plugin->start();
        return [plugin](Stereo<double>& in, Stereo<double>& out, std::size_t at, std::size_t n) {
            double* inputs[2] = {in.left.data() + at, in.right.data() + at};
            double* outputs[2] = {out.left.data() + at, out.right.data() + at};
            return plugin->process(inputs, outputs, static_cast<vst3::int32>(n)) == vst3::kResultOk;
        };
    });
}
