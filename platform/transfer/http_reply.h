// The parts of an HTTP reply's head that decide what a transfer does with
// its body: fed one header line at a time, as libcurl hands them over
// (redirects included: every status line starts a new reply).
#pragma once

#include <cstdint>
#include <string>

namespace qel_transfer {

struct HttpReplyHead {
    int status = 0;
    int64_t contentLength = -1;  // -1: not declared
    int64_t rangeFirst = -1;     // from Content-Range; -1: none
    int64_t rangeTotal = -1;     // -1: none or "*"
    std::string etag;
    std::string lastModified;

    // One line as received, line end included or not.
    void Feed(const std::string& line);
    // Size of the whole entity as far as this reply tells it; -1 unknown.
    int64_t EntitySize() const;
};

}  // namespace qel_transfer
