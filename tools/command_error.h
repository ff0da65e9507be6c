#pragma once

// The one kind of failure the command reports: a one-line message and the exit status that tells
// scripts what went wrong.

#include <stdexcept>
#include <string>

namespace tovrane::tools {

enum class ExitStatus : int {
    Success = 0,
    Usage = 2,  // unknown command or option, missing or bad option value
    Input = 3,  // input unreadable, unsupported, or a channel count the plug-in cannot take
    Output = 4, // output cannot be written, or would replace the input
    Plugin = 5, // plug-in binary missing or failing as a host loads it
    Batch = 6,  // some files of a batch failed (each reported); the others were written
};

class CommandError : public std::runtime_error {
  public:
    CommandError(ExitStatus status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    ExitStatus status() const { return status_; }

  private:
    ExitStatus status_;
};

} // namespace tovrane::tools
