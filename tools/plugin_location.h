#pragma once

// Where the plug-in binaries are: by default at a fixed place relative to this executable in the
// build tree (worked out when the build is configured), so nothing from outside changes the path
// silently; --plugin-file names another one explicitly.

#include <string>

#include "command_line.h"

namespace tovrane::tools {

// The binary to load. Throws CommandError (plug-in status) when it does not exist.
std::string pluginPath(const PluginChoice& choice);

// The default for a kind, whether or not it exists.
std::string defaultPluginPath(PluginKind kind);

} // namespace tovrane::tools
