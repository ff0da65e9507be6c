/*
 * Calls mkdir on each prefix that ends before a slash or at the end: "a/b" tries "a", then "a/b".
 * Starting at 1 skips the empty prefix of an absolute path.
 */
#include "make_folders.h"

#include <cerrno>
#include <sys/stat.h>

namespace tovrane::tools {

int makeFolders(const std::string& path, std::string& failed) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') {
            continue;
        }
        const std::string prefix = path.substr(0, at);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            // Saved first, as the string assignment may change errno.
            const int error = errno;
            failed = prefix;
            return error;
        }
    }
    return 0;
}

} // namespace tovrane::tools
