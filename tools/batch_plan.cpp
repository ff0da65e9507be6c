/*
 * Works out what a batch will write and refuses it before a render starts. planBatch expands
 * folders first, then names each output from the output folder and the input's last path
 * component, and only then looks for collisions, since those checks need the complete list. The
 * output folder itself is examined last, so a collision is reported ahead of a missing folder.
 * makeBatchDirectory, called afterwards with the finished plan, acts on the directoryMissing flag
 * that checkDirectory left there.
 */
#include "batch_plan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "audio_file.h"
#include "command_error.h"
#include "make_folders.h"

namespace tovrane::tools {

namespace {

// The size test keeps the root: "//" ends as "/", while "in//" becomes "in". An empty path stays
// empty.
std::string withoutTrailingSlashes(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    return p;
}

// The slashes have to go first: in "a/b/" the last slash is the final character, and the name
// would come out empty instead of "b".
std::string baseName(const std::string& path) {
    const std::string p = withoutTrailingSlashes(path);
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The root already ends in its slash, so adding another would give "//name".
std::string joined(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

// stat follows symlinks, so a link to a folder counts as one. A path that cannot be examined gives
// false, which keeps it in planBatch's list as a plain file.
bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A folder's entries in byte order of their names, hidden ones left out.
std::vector<std::string> visibleEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) {
        throw CommandError(ExitStatus::Input,
                           "cannot read the folder " + folder + ": " + std::strerror(errno));
    }
    while (const dirent* e = readdir(d)) {
        // The test for a leading dot also drops the "." and ".." entries.
        if (e->d_name[0] != '.') {
            names.emplace_back(e->d_name);
        }
    }
    closedir(d);
    // readdir promises no order; sorting makes the order of the renders repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

void addFolder(const std::string& folder, BatchPlan& plan) {
    const std::string base = withoutTrailingSlashes(folder);
    for (const std::string& name : visibleEntries(base)) {
        const std::string path = joined(base, name);
        // The zeroed structure matters when stat fails, as on a dangling link: its mode then
        // matches no file type, and the entry is listed as "not a regular file".
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            plan.skipped.push_back({path, S_ISDIR(info.st_mode) ? "a folder (folders are not "
                                                                  "searched)"
                                                                : "not a regular file"});
        } else if (!isBatchAudioName(name)) {
            plan.skipped.push_back({path, "not a .wav, .aif, .aiff or .flac file"});
        } else {
            // The output stays empty here; planBatch fills it in once all inputs are known.
            plan.items.push_back({path, {}});
        }
    }
}

using Identity = std::pair<dev_t, ino_t>;

// Makes two independent checks: by output path among the planned files, then by device and inode
// against files already on disk. The first catches outputs that do not exist yet, which the second
// cannot see.
void refuseCollisions(const BatchPlan& plan) {
    std::map<std::string, const BatchItem*> byOutput;
    for (const BatchItem& item : plan.items) {
        // emplace leaves an existing entry alone, so on a clash `earlier` is the first input with
        // that output: a/x.wav and b/x.wav both lead to DIR/x.wav. Naming one file twice is
        // refused the same way.
        const auto [earlier, fresh] = byOutput.emplace(item.output, &item);
        if (!fresh) {
            throw CommandError(ExitStatus::Usage,
                               "two inputs would write one output: " + earlier->second->input +
                                   " and " + item.input + " both to " + item.output);
        }
    }
    // An output that exists is compared with every input by identity, symlinks followed, so a
    // link or a second hard link in DIR to an input counts as that input.
    std::map<Identity, const std::string*> inputs;
    for (const BatchItem& item : plan.items) {
        struct stat info {};
        if (stat(item.input.c_str(), &info) == 0) {
            inputs.emplace(Identity{info.st_dev, info.st_ino}, &item.input);
        }
    }
    for (const BatchItem& item : plan.items) {
        struct stat info {};
        // An output that cannot be examined, normally because it does not exist yet, has no
        // identity to compare.
        if (stat(item.output.c_str(), &info) != 0) {
            continue;
        }
        // The search covers the whole batch, not just the item's own input, because one render
        // could otherwise replace a file that a later one has still to read.
        const auto found = inputs.find(Identity{info.st_dev, info.st_ino});
        if (found != inputs.end()) {
            throw CommandError(ExitStatus::Usage, "the input and the output are one file: " +
                                                      *found->second + " and " + item.output);
        }
    }
}

void checkDirectory(BatchPlan& plan, const std::string& shown, bool makeDirectory) {
    struct stat info {};
    if (stat(plan.directory.c_str(), &info) != 0) {
        // Only a missing folder can be put right by --mkdir. Other errors, such as a path
        // component that is a file, are refused with or without it.
        if (errno != ENOENT || !makeDirectory) {
            throw CommandError(ExitStatus::Output,
                               "cannot write into " + shown + ": " + std::strerror(errno) +
                                   (errno == ENOENT ? " (--mkdir makes it)" : ""));
        }
        plan.directoryMissing = true;
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        throw CommandError(ExitStatus::Output, "cannot write into " + shown + ": not a folder");
    }
    // Creating a file in a folder takes both write and search permission on it.
    if (access(plan.directory.c_str(), W_OK | X_OK) != 0) {
        throw CommandError(ExitStatus::Output,
                           "cannot write into " + shown + ": " + std::strerror(errno));
    }
}

} // namespace

// An output keeps its input's name, so a folder contributes only the names whose output can be
// written.
bool isBatchAudioName(const std::string& name) {
    return hasOutputExtension(name);
}

BatchPlan planBatch(const std::vector<std::string>& inputs, const std::string& outputFolder,
                    bool makeDirectory) {
    BatchPlan plan;
    plan.directory = withoutTrailingSlashes(outputFolder);
    for (const std::string& input : inputs) {
        if (isDirectory(input)) {
            addFolder(input, plan);
        } else {
            plan.items.push_back({input, {}});
        }
    }
    for (BatchItem& item : plan.items) {
        item.output = joined(plan.directory, baseName(item.input));
    }
    refuseCollisions(plan);
    checkDirectory(plan, outputFolder, makeDirectory);
    return plan;
}

void makeBatchDirectory(const BatchPlan& plan) {
    if (!plan.directoryMissing) {
        return;
    }
    std::string failed;
    if (const int error = makeFolders(plan.directory, failed)) {
        throw CommandError(ExitStatus::Output,
                           "cannot make the folder " + failed + ": " + std::strerror(error));
    }
    // The path is looked at again, so the batch goes on only if it now leads to a folder.
    if (!isDirectory(plan.directory)) {
        throw CommandError(ExitStatus::Output, "cannot make the folder " + plan.directory);
    }
}

} // namespace tovrane::tools
