#include "plugin_location.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "command_error.h"
#include "plugin_backends.h"
#include "vst3_plugin.h"

namespace tovrane::tools {

namespace {
std::string executableDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return ".";
    }
    std::string exe(path, static_cast<std::size_t>(n));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}
} // namespace

std::string defaultPluginPath(PluginKind kind) {
    return executableDirectory() + "/" + pluginBackend(kind).defaultRelativePath;
}

std::string pluginPath(const PluginChoice& choice) {
    // A name without a slash would make the loader search the library path (and the run path of
    // this executable) for it: "./" keeps it the file in the working directory.
    std::string path = choice.file.empty() ? defaultPluginPath(choice.kind) : choice.file;
    if (path.find('/') == std::string::npos) {
        path = "./" + path;
    }
    // An LV2 plug-in is a bundle folder, found by its manifest; a VST3 one by its module (or the
    // module file itself).
    const PluginKindInfo& kind = pluginKindInfo(choice.kind);
    const std::string file = choice.kind == PluginKind::Vst3 ? hosting::vst3ModulePath(path)
                             : kind.bundle                   ? path + "/manifest.ttl"
                                                             : path;
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw CommandError(
            ExitStatus::Plugin,
            std::string("no ") + kind.title +
                (kind.bundle ? " bundle at " : " plug-in binary at ") + path +
                (choice.file.empty() ? " (build it, or name one with --plugin-file)" : ""));
    }
    return path;
}

} // namespace tovrane::tools
