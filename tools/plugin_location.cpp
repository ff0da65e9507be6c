#include "plugin_location.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include "command_error.h"

// TOVRANE_VST_PLUGIN_RELATIVE, TOVRANE_AU_PLUGIN_RELATIVE and TOVRANE_LV2_BUNDLE_RELATIVE come
// from the build.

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
    const char* relative = kind == PluginKind::Vst  ? TOVRANE_VST_PLUGIN_RELATIVE
                           : kind == PluginKind::Au ? TOVRANE_AU_PLUGIN_RELATIVE
                                                    : TOVRANE_LV2_BUNDLE_RELATIVE;
    return executableDirectory() + "/" + relative;
}

std::string pluginPath(const PluginChoice& choice) {
    const std::string path = choice.file.empty() ? defaultPluginPath(choice.kind) : choice.file;
    // An LV2 plug-in is a bundle folder, found by its manifest.
    const bool bundle = choice.kind == PluginKind::Lv2 || choice.kind == PluginKind::Lv2Mono;
    const std::string file = bundle ? path + "/manifest.ttl" : path;
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw CommandError(
            ExitStatus::Plugin,
            std::string("no ") + pluginKindTitle(choice.kind) +
                (bundle ? " bundle at " : " plug-in binary at ") + path +
                (choice.file.empty() ? " (build it, or name one with --plugin-file)" : ""));
    }
    return path;
}

} // namespace tovrane::tools
