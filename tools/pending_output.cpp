#include "pending_output.h"

#include <cerrno>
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

extern "C" void removePendingAndDie(int signal) {
    for (int i = 0; i < kSlots; ++i) {
        if (pendingSet[i]) {
            unlink(pendingPath[i]);
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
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

} // namespace

void installInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

PendingOutput::PendingOutput(const std::string& finalPath) : finalPath_(finalPath) {
    if (finalPath.empty() || finalPath.back() == '/') {
        outputError(finalPath, "not a file name");
    }
    std::string pattern = directoryOf(finalPath) + "/." + baseNameOf(finalPath) + ".partial-XXXXXX";
    if (pattern.size() >= kPathBytes) {
        outputError(finalPath, "path too long");
    }
    // Block the signals while the name is being recorded, so the handler never sees a file that
    // exists but is not yet listed.
    sigset_t block, previous;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    sigprocmask(SIG_BLOCK, &block, &previous);
    slot_ = freeSlot();
    fd_ = slot_ < 0 ? -1 : mkstemp(pattern.data());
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
    // mkstemp makes the file private; give it the permissions a newly created file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

PendingOutput::~PendingOutput() {
    if (fd_ >= 0) {
        close(fd_);
    }
    if (!committed_) {
        unlink(temporaryPath_.c_str());
    }
    pendingSet[slot_] = 0;
}

int PendingOutput::releaseFd() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void PendingOutput::commit() {
    if (fd_ >= 0) {
        const int result = close(fd_);
        fd_ = -1;
        if (result != 0) {
            outputError(finalPath_, std::strerror(errno));
        }
    }
    if (std::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        outputError(finalPath_, std::strerror(errno));
    }
    committed_ = true;
    pendingSet[slot_] = 0;
}

void checkOutputPath(const std::string& input, const std::string& output) {
    struct stat out {};
    if (stat(output.c_str(), &out) != 0) {
        return; // does not exist yet: nothing to replace
    }
    if (S_ISDIR(out.st_mode)) {
        outputError(output, "it is a directory");
    }
    struct stat in {};
    if (stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        outputError(output, "it is the input file");
    }
}

} // namespace tovrane::tools
