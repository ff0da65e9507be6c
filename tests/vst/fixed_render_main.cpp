// The fixed render of fixed_render.h through the VST 2.4 plug-in's 64-bit callback, so that the
// Linux and the Windows builds can be compared byte for byte.

#include <memory>

#include "fixed_render.h"

using namespace tovrane;
using namespace tovrane::vsttest;

int main(int argc, char** argv) {
    return fixedRenderMain(argc, argv, [](const FixedSetting& s) -> FixedBlock {
        auto plugin = std::make_shared<hosting::VstPlugin>(pluginPath());
        plugin->setParameter(0, s.params.comp);
        plugin->setParameter(1, s.params.speed);
        plugin->setParameter(2, s.params.dryWet);
        plugin->setSampleRate(s.rate);
        return [plugin](Stereo<double>& in, Stereo<double>& out, std::size_t at, std::size_t n) {
            processThrough(*plugin, in, out, at, n);
            return true;
        };
    });
}
