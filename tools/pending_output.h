#pragma once

// A file that appears under its final name only when it is complete: it is written to a
// temporary file beside the final path and renamed at commit. Until then the temporary file is
// removed when the object goes away, and also when the process is ended by any terminating
// signal that can be caught, so a failed or interrupted write leaves nothing behind.
//
// What the final path names decides how it is written:
//   nothing yet, or a regular file   temporary file beside it, renamed over it at commit
//   a symlink                        the same, for the file the link points to (the link stays)
//   a character device or a FIFO     written directly, never replaced (-o /dev/null, a pipe)
//   "-"                              standard output, directly
//   a directory, a block device, a socket, a read-only file, a file with other hard links:
//                                    refused, nothing is written

#include <csignal>
#include <string>
#include <sys/types.h>

namespace tovrane::tools {

// The temporary file's name: the final name, shortened from its end where the file system needs
// it, followed by this and six random characters.
inline constexpr const char* kTemporarySuffix = ".tovrane-partial-";

// The signals sent from outside whose default action ends the process and that a handler can
// catch (the faults aside, which are the process's own).
inline constexpr int kStopSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                                       SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

class PendingOutput {
  public:
    // Opens the temporary file (or the device). Throws CommandError (output status) when the
    // path cannot be written. Up to four may be pending at a time.
    explicit PendingOutput(const std::string& finalPath);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    // Held until commit (or the end of the object): writers write to it and never close it.
    int fd() const { return fd_; }
    // Empty when the output is written directly.
    const std::string& temporaryPath() const { return temporaryPath_; }
    const std::string& finalPath() const { return finalPath_; }
    bool writesDirectly() const { return temporaryPath_.empty(); }

    // Makes the file durable and puts it in place: syncs it to disk (a regular file), closes
    // it, renames it over its final name and syncs the directory. Throws CommandError (output
    // status) with the system's reason when any of those fails; until the rename, the final
    // path is left as it was and the temporary file is removed.
    void commit();

  private:
    std::string finalPath_;  // as the user named it
    std::string targetPath_; // the file that is replaced: finalPath_ with symlinks followed
    std::string temporaryPath_;
    int fd_ = -1;
    int slot_ = -1;
    bool committed_ = false;
};

// Installs the handlers that remove pending temporary files before the process ends with the
// signal's default action, for every terminating signal whose action is still the default (an
// ignored SIGHUP under nohup stays ignored). Idempotent.
void installInterruptCleanup();

// Holds back the terminating signals while it lives (they arrive when it ends), so that a step
// and its record, e.g. a file put in place and listed, happen both or neither.
class DeferredSignals {
  public:
    DeferredSignals();
    ~DeferredSignals();
    DeferredSignals(const DeferredSignals&) = delete;
    DeferredSignals& operator=(const DeferredSignals&) = delete;

  private:
    sigset_t previous_;
};

// The name the file system accepts for the temporary file of `finalName` (a name without
// directory) when it takes names of up to `nameMax` bytes; the six X are replaced by mkstemp.
std::string temporaryNameFor(const std::string& finalName, long nameMax);

// Throws CommandError (usage status) when two of the paths name one file: compared by identity
// (device and inode of the file, or of its directory plus the name when it does not exist yet),
// with symlinks followed, so that "./out.wav" and "out.wav", or two hard links, are one file.
// Empty paths are skipped; "-" is standard input for `input` and standard output otherwise.
void checkDistinctFiles(const std::string& input, const std::string& output,
                        const std::string& plot);

// Whether `path` is where standard output goes ("-", or /dev/stdout or the name of the file or
// FIFO it goes to; a device does not count), so that the report goes elsewhere.
bool namesStandardOutput(const std::string& path);

} // namespace tovrane::tools
