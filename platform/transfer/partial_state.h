// What the partial data of a transfer belongs to, kept beside its bytes so
// that a later start (of this process or the next) can continue them: the
// address, the size of the whole file and the server's validators, by which
// a continued request is only served from the same file.
#pragma once

#include <cstdint>
#include <string>

namespace qel_transfer {

struct PartialState {
    std::string url;
    int64_t total = -1;  // -1: the server did not tell
    std::string etag;
    std::string lastModified;
};

// "key=value" lines; values never hold a line end (they come from one
// header line or one URL).
std::string FormatPartialState(const PartialState& state);
// False when the text is not a state of this format or names no address.
bool ParsePartialState(const std::string& text, PartialState& state);

}  // namespace qel_transfer
