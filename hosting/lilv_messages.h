#pragma once

// lilv says what went wrong reading a bundle (a Turtle that does not parse, a port without an
// index) only on standard error, then carries on with what it could read. This keeps what it says
// while lilv is called, so that the caller can quote it in its own error, or pass it on when all
// went well.

#include <mutex>
#include <string>

namespace tovrane::hosting {

class LilvMessages {
  public:
    // Standard error goes to a temporary file until finish() (or the end of the object). The
    // process has one standard error: captures on other threads wait for this one to finish,
    // and what other threads write meanwhile is kept with lilv's messages.
    LilvMessages();
    ~LilvMessages();
    LilvMessages(const LilvMessages&) = delete;
    LilvMessages& operator=(const LilvMessages&) = delete;

    // Restores standard error and returns what was written meanwhile.
    const std::string& finish();
    // The error lines among them, without lilv's function names, distinct, joined into one line
    // ("; "); empty when there were none.
    std::string errors();
    // Writes what was kept to standard error, as lilv would have.
    void passOn();

  private:
    std::unique_lock<std::mutex> turn_;
    int saved_ = -1;
    int file_ = -1;
    bool finished_ = false;
    std::string text_;
};

} // namespace tovrane::hosting
