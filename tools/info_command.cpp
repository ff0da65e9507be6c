/*
 * Resolves the chosen plug-in's path, has its format's backend print the description, and turns a
 * host error into a command error with the plug-in exit status.
 */
#include "info_command.h"

#include "command_error.h"
#include "host_error.h"
#include "plugin_backends.h"
#include "plugin_location.h"

namespace tovrane::tools {

int runInfo(const InfoOptions& options) {
    const std::string path = pluginPath(options.plugin);
    try {
        pluginBackend(options.plugin.kind).printInfo(path);
    } catch (const hosting::HostError& e) {
        throw CommandError(ExitStatus::Plugin, e.what());
    }
    return 0;
}

} // namespace tovrane::tools
