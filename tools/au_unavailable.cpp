// Stands in for the Audio Unit backend in a tree whose host-side Audio Unit loader is not built.

#include "command_error.h"
#include "plugin_backends.h"

namespace tovrane::tools {

namespace {
[[noreturn]] void unavailable() {
    throw CommandError(ExitStatus::Plugin, "this tovrane was built without the Audio Unit host");
}
} // namespace

std::unique_ptr<BlockProcessor> openAuProcessor(const std::string&, const PluginSetup&, double,
                                                int) {
    unavailable();
}

void printAuInfo(const std::string&) {
    unavailable();
}

} // namespace tovrane::tools
