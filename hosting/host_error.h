#pragma once

#include <stdexcept>

namespace tovrane::hosting {

// An error a user should see: a one-line message that names the file or the failing call.
class HostError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace tovrane::hosting
