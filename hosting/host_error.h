#pragma once

// The error a host-side call reports to its user: one line naming the file or the failing call.

#include <stdexcept>
#include <string>

namespace tovrane::hosting {

class HostError : public std::runtime_error {
  public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace tovrane::hosting
