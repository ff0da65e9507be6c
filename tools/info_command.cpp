/*
 * Has the chosen plug-in's backend print what it finds at the plug-in's path, then lists the
 * factory presets. A HostError becomes a CommandError with the plug-in status, so the presets
 * follow only when the plug-in could be read.
 */
#include "info_command.h"

#include <cstdio>

#include "command_error.h"
#include "factory_presets.h"
#include "host_error.h"
#include "plugin_backends.h"
#include "plugin_location.h"

namespace tovrane::tools {

namespace {
// The core's table, which --preset and the LV2 bundle's presets read.
void printPresets() {
    std::printf("\nfactory presets (render --preset NAME)\n");
    for (const FactoryPreset& p : kFactoryPresets) {
        std::printf("  %-8s", p.name);
        // Names and values share one index, the parameter table's order.
        for (int i = 0; i < kParamCount; ++i) {
            std::printf("  %s %.2f", kParameters[i].name, static_cast<double>(p.values[i]));
        }
        std::printf("  %s\n", p.what);
    }
}
} // namespace

int runInfo(const InfoOptions& options) {
    const std::string path = pluginPath(options.plugin);
    try {
        pluginBackend(options.plugin.kind).printInfo(path);
    } catch (const hosting::HostError& e) {
        throw CommandError(ExitStatus::Plugin, e.what());
    }
    printPresets();
    return 0;
}

} // namespace tovrane::tools
