/*
 * Captures what is written to standard error by putting a temporary file in the place of its
 * descriptor, then restores the old descriptor and reads the file into text_. The constructor
 * takes a process-wide mutex and finish() releases it, so captures never overlap. errors(),
 * passOn() and the destructor all go through finish(), whose first call does the work while later
 * ones return the same text.
 */
#include "lilv_messages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace tovrane::hosting {

namespace {
std::mutex standardErrorTaken;
} // namespace

LilvMessages::LilvMessages() : turn_(standardErrorTaken) {
    std::fflush(stderr);
    std::FILE* kept = std::tmpfile();
    if (kept == nullptr) {
        return; // messages then go where they always went
    }
    // The duplicate keeps the temporary file open after fclose; a negative file_ means that
    // nothing is captured.
    file_ = dup(fileno(kept));
    std::fclose(kept);
    if (file_ < 0) {
        return;
    }
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(file_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) {
            close(saved_);
        }
        close(file_);
        file_ = -1;
    }
}

LilvMessages::~LilvMessages() {
    finish();
}

const std::string& LilvMessages::finish() {
    if (finished_) {
        return text_;
    }
    finished_ = true;
    if (file_ >= 0) {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        char block[4096];
        for (off_t at = 0;;) {
            // pread takes its own offset, since the writes left the shared file position at the
            // end.
            const ssize_t n = pread(file_, block, sizeof block, at);
            if (n <= 0) {
                break;
            }
            text_.append(block, static_cast<std::size_t>(n));
            at += n;
        }
        close(file_);
    }
    turn_.unlock();
    return text_;
}

std::string LilvMessages::errors() {
    std::vector<std::string> seen;
    std::string joined;
    std::size_t from = 0;
    const std::string& text = finish();
    while (from < text.size()) {
        const auto end = std::min(text.find('\n', from), text.size());
        std::string line = text.substr(from, end - from);
        from = end + 1;
        const auto error = line.find("error: ");
        if (error == std::string::npos) {
            continue;
        }
        // 7 is the length of "error: ", so "f(): error: bad" is kept as "bad".
        line = line.substr(error + 7);
        bool known = false;
        for (const std::string& s : seen) {
            known = known || s == line;
        }
        if (!known) {
            seen.push_back(line);
            joined += (joined.empty() ? "" : "; ") + line;
        }
    }
    return joined;
}

void LilvMessages::passOn() {
    const std::string& text = finish();
    if (!text.empty()) {
        std::fputs(text.c_str(), stderr);
    }
}

} // namespace tovrane::hosting
