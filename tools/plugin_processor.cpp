#include "plugin_processor.h"

#include <cstdlib>

#include "command_error.h"
#include "host_error.h"
#include "plugin_backends.h"
#include "plugin_location.h"

namespace tovrane::tools {

std::unique_ptr<BlockProcessor> openPluginProcessor(const PluginSetup& setup,
                                                    const AudioFormat& format,
                                                    const std::string& inputName) {
    const bool stereo =
        setup.plugin.kind == PluginKind::Vst || setup.plugin.kind == PluginKind::Lv2;
    if (stereo && format.channels > 2) {
        throw CommandError(ExitStatus::Input,
                           inputName + " has " + std::to_string(format.channels) +
                               " channels; the " + pluginKindTitle(setup.plugin.kind) +
                               " plug-in takes mono or stereo: use --plugin au or lv2-mono");
    }
    const std::string binary = pluginPath(setup.plugin);
    // The plug-ins seed their noise from rand when an instance (VST) or a kernel (Audio Unit) is
    // made, so seeding here makes every render repeat bit for bit.
    std::srand(setup.seed);
    try {
        switch (setup.plugin.kind) {
        case PluginKind::Vst:
            return openVstProcessor(binary, setup, format.sampleRate, format.channels);
        case PluginKind::Au:
            return openAuProcessor(binary, setup, format.sampleRate, format.channels);
        case PluginKind::Lv2:
        case PluginKind::Lv2Mono:
            break;
        }
        return openLv2Processor(binary, setup.plugin.kind == PluginKind::Lv2, setup,
                                format.sampleRate, format.channels);
    } catch (const hosting::HostError& e) {
        throw CommandError(ExitStatus::Plugin, e.what());
    }
}

} // namespace tovrane::tools
