#include "pending_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "command_error.h"

namespace tovrane::tools {

namespace {

// The temporary files the signal handler removes. Fixed buffers because the handler may call
// only async-signal-safe functions.
constexpr int kSlots = 4;
constexpr std::size_t kPathBytes = 4096;
char pendingPath[kSlots][kPathBytes];
volatile std::sig_atomic_t pendingSet[kSlots] = {};

// With kStopSignals, every signal whose default action ends the process and that a handler can
// catch. The faults are included: a crash should not leave hundreds of MB behind either.
constexpr int kFaultSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};

void addTerminatingSignals(sigset_t& set) {
    for (const int s : kStopSignals) {
        sigaddset(&set, s);
    }
    for (const int s : kFaultSignals) {
        sigaddset(&set, s);
    }
}

extern "C" void removePendingAndDie(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (pendingSet[i]) {
            unlink(pendingPath[i]);
        }
    }
    // The default action once the handler returns: raised again, or for a fault, the faulting
    // instruction runs again.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void blockTerminatingSignals(sigset_t& previous) {
    sigset_t block;
    sigemptyset(&block);
    addTerminatingSignals(block);
    sigprocmask(SIG_BLOCK, &block, &previous);
}

int freeSlot() {
    for (int i = 0; i < kSlots; ++i) {
        if (!pendingSet[i]) {
            return i;
        }
    }
    return -1;
}

std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void outputError(const std::string& path, const std::string& why) {
    throw CommandError(ExitStatus::Output, "cannot write " + path + ": " + why);
}

// The path with every symlink of its last component followed; the result may not exist yet
// (a dangling link names the file to create).
std::string followSymlinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            return current;
        }
        const std::string link(target, static_cast<std::size_t>(n));
        current = link[0] == '/' ? link : directoryOf(current) + "/" + link;
    }
    outputError(path, "too many levels of symbolic links");
}

std::string plural(nlink_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

void installInterruptCleanup() {
    const auto install = [](int s) {
        struct sigaction current {};
        if (sigaction(s, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO)) {
            return; // ignored, or someone else's handler (a sanitizer's): left alone
        }
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        sigemptyset(&action.sa_mask);
        addTerminatingSignals(action.sa_mask);
        sigaction(s, &action, nullptr);
    };
    for (const int s : kStopSignals) {
        install(s);
    }
    for (const int s : kFaultSignals) {
        install(s);
    }
}

std::string temporaryNameFor(const std::string& finalName, long nameMax) {
    const std::string tail = std::string(kTemporarySuffix) + "XXXXXX";
    std::string stem = finalName;
    const std::size_t room = nameMax > static_cast<long>(tail.size())
                                 ? static_cast<std::size_t>(nameMax) - tail.size()
                                 : 1;
    const auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; };
    if (stem.size() > room) {
        // Never cut a UTF-8 sequence in two: when the first byte dropped continues a character,
        // the character's leading bytes go too.
        const bool splits = continues(stem[room]);
        stem.resize(room);
        while (splits && !stem.empty() && continues(stem.back())) {
            stem.pop_back();
        }
        if (splits && !stem.empty()) {
            stem.pop_back();
        }
    }
    return stem + tail;
}

PendingOutput::PendingOutput(const std::string& finalPath) : finalPath_(finalPath) {
    if (finalPath == "-") {
        fd_ = dup(STDOUT_FILENO);
        if (fd_ < 0) {
            outputError("standard output", std::strerror(errno));
        }
        return;
    }
    if (finalPath.empty() || finalPath.back() == '/') {
        outputError(finalPath, "not a file name");
    }
    mode_t mode = 0666;
    uid_t owner = 0;
    gid_t group = 0;
    bool replaces = false;
    struct stat existing {};
    if (stat(finalPath.c_str(), &existing) == 0 &&
        (S_ISCHR(existing.st_mode) || S_ISFIFO(existing.st_mode))) {
        // Written in place: a device or FIFO is never replaced by a file. Opened by the name
        // given, as /dev/stdout reaches a pipe only through the kernel's own links.
        fd_ = open(finalPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            outputError(finalPath, std::strerror(errno));
        }
        return;
    }
    targetPath_ = followSymlinks(finalPath);
    if (stat(targetPath_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            outputError(finalPath, "it is a directory");
        }
        if (S_ISBLK(existing.st_mode)) {
            outputError(finalPath, "it is a block device");
        }
        if (!S_ISREG(existing.st_mode)) {
            outputError(finalPath, "it is not a regular file");
        }
        if (existing.st_nlink > 1) {
            outputError(finalPath,
                        "it has " +
                            plural(existing.st_nlink - 1, "other hard link", "other hard links") +
                            ", which replacing it would leave behind");
        }
        // Root may write anything, so the permission bits decide, not access() alone.
        if ((existing.st_mode & 0222) == 0 || access(targetPath_.c_str(), W_OK) != 0) {
            outputError(finalPath, "it is read-only");
        }
        mode = existing.st_mode & 0777;
        owner = existing.st_uid;
        group = existing.st_gid;
        replaces = true;
    }
    const std::string directory = directoryOf(targetPath_);
    const long nameMax = pathconf(directory.c_str(), _PC_NAME_MAX);
    std::string pattern =
        directory + "/" + temporaryNameFor(baseNameOf(targetPath_), nameMax > 0 ? nameMax : 255);
    if (pattern.size() >= kPathBytes) {
        outputError(finalPath, "path too long");
    }
    // Block the signals while the name is being recorded, so the handler never sees a file that
    // exists but is not yet listed.
    sigset_t previous;
    blockTerminatingSignals(previous);
    slot_ = freeSlot();
    fd_ = slot_ < 0 ? -1 : mkostemp(pattern.data(), O_CLOEXEC);
    const int error = slot_ < 0 ? EMFILE : errno;
    if (fd_ >= 0) {
        std::memcpy(pendingPath[slot_], pattern.c_str(), pattern.size() + 1);
        pendingSet[slot_] = 1;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (fd_ < 0) {
        outputError(finalPath, std::strerror(error));
    }
    temporaryPath_ = pattern;
    // The file that replaces another keeps its owner and group where the system lets us, as a
    // file written in place would (root may give it to anyone; others can keep a group they are
    // in). Before the mode, as a change of owner clears the set-user and set-group bits.
    if (replaces && fchown(fd_, owner, group) != 0) {
        [[maybe_unused]] const int ignored = fchown(fd_, static_cast<uid_t>(-1), group);
    }
    // mkstemp makes the file private; give it the permissions of the file it replaces, or those
    // a newly created file would get.
    if (!replaces) {
        const mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    fchmod(fd_, mode);
}

PendingOutput::~PendingOutput() {
    if (fd_ >= 0) {
        close(fd_);
    }
    if (!writesDirectly() && !committed_) {
        unlink(temporaryPath_.c_str());
    }
    if (slot_ >= 0) {
        pendingSet[slot_] = 0;
    }
}

namespace {

bool isRegularFile(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// A rename is on disk once its directory is; file systems that cannot sync a directory say
// EINVAL, and there is nothing more to do on them.
int syncDirectory(const std::string& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return error;
}

} // namespace

void PendingOutput::commit() {
    if (fd_ >= 0) {
        // After a failed write-back the kernel may drop the pages: the file is not known to be
        // on disk, so it must not replace the old one.
        if (isRegularFile(fd_) && fsync(fd_) != 0) {
            outputError(finalPath_, std::string(std::strerror(errno)) + " (syncing it to disk)");
        }
        const int result = close(fd_);
        fd_ = -1;
        if (result != 0) {
            outputError(finalPath_, std::strerror(errno));
        }
    }
    if (!writesDirectly() && std::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        outputError(finalPath_, std::strerror(errno));
    }
    // The file is in place: from here on nothing is left to remove, whatever the sync says.
    committed_ = true;
    if (slot_ >= 0) {
        pendingSet[slot_] = 0;
    }
    if (!writesDirectly()) {
        if (const int error = syncDirectory(directoryOf(targetPath_))) {
            outputError(finalPath_, std::string("the file is in place, but its directory could "
                                                "not be synced to disk (") +
                                        std::strerror(error) + "), so it may not survive a crash");
        }
    }
}

DeferredSignals::DeferredSignals() {
    blockTerminatingSignals(previous_);
}

DeferredSignals::~DeferredSignals() {
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

namespace {

struct FileIdentity {
    bool exists = false;
    dev_t device = 0; // of the file, or of its directory when it does not exist
    ino_t inode = 0;
    std::string name; // only when it does not exist
    bool operator==(const FileIdentity& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && name == o.name;
    }
};

FileIdentity identityOf(const std::string& path, int standardFd) {
    FileIdentity id;
    struct stat info {};
    if (path == "-") {
        if (fstat(standardFd, &info) == 0) {
            id = {true, info.st_dev, info.st_ino, {}};
        }
        return id;
    }
    if (stat(path.c_str(), &info) == 0) {
        return {true, info.st_dev, info.st_ino, {}};
    }
    const std::string target = followSymlinks(path); // a dangling link names the file it makes
    if (stat(target.c_str(), &info) == 0) {
        return {true, info.st_dev, info.st_ino, {}};
    }
    if (stat(directoryOf(target).c_str(), &info) == 0) {
        return {false, info.st_dev, info.st_ino, baseNameOf(target)};
    }
    return {false, 0, 0, target}; // the write fails later with its own message
}

} // namespace

bool namesStandardOutput(const std::string& path) {
    if (path == "-") {
        return true;
    }
    struct stat out {};
    if (fstat(STDOUT_FILENO, &out) != 0 || S_ISCHR(out.st_mode)) {
        return false; // a terminal or /dev/null takes text and audio alike
    }
    return identityOf(path, STDOUT_FILENO) == identityOf("-", STDOUT_FILENO);
}

void checkDistinctFiles(const std::string& input, const std::string& output,
                        const std::string& plot) {
    const struct {
        const std::string& path;
        const char* role;
        int standardFd;
    } files[] = {{input, "the input", STDIN_FILENO},
                 {output, "the output", STDOUT_FILENO},
                 {plot, "the plot", STDOUT_FILENO}};
    FileIdentity ids[3];
    for (int i = 0; i < 3; ++i) {
        if (!files[i].path.empty()) {
            ids[i] = identityOf(files[i].path, files[i].standardFd);
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = i + 1; j < 3; ++j) {
            if (!files[i].path.empty() && !files[j].path.empty() && ids[i] == ids[j]) {
                throw CommandError(ExitStatus::Usage,
                                   std::string(files[i].role) + " and " + files[j].role +
                                       " are one file: " + files[i].path + " and " + files[j].path);
            }
        }
    }
}

} // namespace tovrane::tools
