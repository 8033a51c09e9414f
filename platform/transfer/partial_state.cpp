/*
 * Turns a PartialState into text and back. The text opens with a magic line, followed by one line
 * for each field; parsing demands that first line, then takes the keys in whatever order they come
 * and passes over unknown ones.
 */
#include "partial_state.h"

#include <cstdlib>

namespace qel_transfer {
namespace {

const char kMagic[] = "qel-partial 1";

// A line end inside a value would begin a new line and could be read back as another key, so it is
// dropped.
std::string Clean(const std::string& value) {
    std::string out;
    for (char c : value)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

}  // namespace

std::string FormatPartialState(const PartialState& state) {
    return std::string(kMagic) + "\n" +
           "url=" + Clean(state.url) + "\n" +
           "total=" + std::to_string(state.total) + "\n" +
           "etag=" + Clean(state.etag) + "\n" +
           "modified=" + Clean(state.lastModified) + "\n";
}

bool ParsePartialState(const std::string& text, PartialState& state) {
    // Reset first, so a key missing from the text keeps its default, such as -1 for total.
    state = PartialState();
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (first) {
            if (line != kMagic) return false;
            first = false;
            continue;
        }
        // Split at the first '=' only: "url=a?b=c" gives the key "url" and the value "a?b=c".
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "url") state.url = value;
        else if (key == "total") state.total = value.empty() ? -1 : std::strtoll(value.c_str(), nullptr, 10);
        else if (key == "etag") state.etag = value;
        else if (key == "modified") state.lastModified = value;
    }
    // Empty text never enters the loop, so first is still true and the result is false.
    return !first && !state.url.empty();
}

}  // namespace qel_transfer
