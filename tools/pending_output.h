#pragma once

// A file that appears under its final name only when it is complete: it is written to a
// temporary file beside the final path and renamed at commit. Until then the temporary file is
// removed when the object goes away, and also when the process is stopped by SIGINT or SIGTERM,
// so a failed or interrupted write leaves nothing behind.

#include <string>

namespace tovrane::tools {

class PendingOutput {
  public:
    // Creates the temporary file. Throws CommandError (output status) when the directory cannot
    // take it. Up to four may be pending at a time.
    explicit PendingOutput(const std::string& finalPath);
    ~PendingOutput();
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;

    int fd() const { return fd_; }
    // Gives up ownership of the descriptor (the caller closes it, e.g. through libsndfile).
    int releaseFd();
    const std::string& temporaryPath() const { return temporaryPath_; }
    const std::string& finalPath() const { return finalPath_; }

    // Closes the descriptor if still held and renames the file to its final path.
    void commit();

  private:
    std::string finalPath_;
    std::string temporaryPath_;
    int fd_ = -1;
    int slot_ = -1;
    bool committed_ = false;
};

// Installs the SIGINT and SIGTERM handlers that remove a pending temporary file before the
// process ends with the signal's default action. Idempotent.
void installInterruptCleanup();

// Throws CommandError (output status) when writing `output` would replace `input` (the same file,
// also through another name) or `output` names a directory.
void checkOutputPath(const std::string& input, const std::string& output);

} // namespace tovrane::tools
