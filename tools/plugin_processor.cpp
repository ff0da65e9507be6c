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
    const PluginKindInfo& kind = pluginKindInfo(setup.plugin.kind);
    if (kind.maxChannels > 0 && format.channels > kind.maxChannels) {
        const std::string others =
            pluginKindList([](const PluginKindInfo& k) { return k.maxChannels == 0; }, "--plugin ");
        throw CommandError(ExitStatus::Input,
                           inputName + " has " + std::to_string(format.channels) +
                               " channels; the " + kind.title + " plug-in takes at most " +
                               std::to_string(kind.maxChannels) + ": use " + others);
    }
    const std::string binary = pluginPath(setup.plugin);
    // The plug-ins seed their noise from rand when an instance (VST) or a kernel (Audio Unit) is
    // made, so seeding here makes every render repeat bit for bit.
    std::srand(setup.seed);
    try {
        return pluginBackend(setup.plugin.kind)
            .open(binary, setup, format.sampleRate, format.channels);
    } catch (const hosting::HostError& e) {
        throw CommandError(ExitStatus::Plugin, e.what());
    }
}

} // namespace tovrane::tools
