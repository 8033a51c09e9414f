/*
 * Reduces the header lines of an HTTP reply to a few fields and derives the size of the full
 * entity from them. Feed trims each line and treats it either as a status line, which resets every
 * field, or as a name and value; other lines and unknown names are ignored. EntitySize gives its
 * final answer once all lines of the last reply were fed.
 */
#include "http_reply.h"

#include <cctype>
#include <cstdlib>

namespace qel_transfer {
namespace {

std::string Trim(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

// Only a is lowered, so b must be given in lower case.
bool SameName(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return i == a.size() && !b[i];
}

// A decimal number that fills the whole text; -1 otherwise.
int64_t Number(const std::string& text) {
    // Eighteen digits always fit into int64_t, so the sum below cannot overflow.
    if (text.empty() || text.size() > 18) return -1;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// "bytes first-last/total" or "bytes first-last/*".
void ParseContentRange(const std::string& value, int64_t& first, int64_t& total) {
    first = total = -1;
    if (value.compare(0, 6, "bytes ") != 0) return;
    size_t dash = value.find('-', 6), slash = value.find('/', 6);
    if (dash == std::string::npos || slash == std::string::npos || dash > slash) return;
    // "bytes 100-199/1000" gives first 100 and total 1000; for "*" Number returns -1.
    first = Number(Trim(value.substr(6, dash - 6)));
    total = Number(Trim(value.substr(slash + 1)));
}

}  // namespace

void HttpReplyHead::Feed(const std::string& rawLine) {
    std::string line = Trim(rawLine);
    if (line.compare(0, 5, "HTTP/") == 0) {
        *this = HttpReplyHead();
        size_t space = line.find(' ');
        if (space != std::string::npos) status = std::atoi(line.c_str() + space + 1);
        return;
    }
    // Splitting at the first colon keeps times such as "10:20:30" whole in the value.
    size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    std::string name = Trim(line.substr(0, colon)), value = Trim(line.substr(colon + 1));
    if (SameName(name, "content-length")) contentLength = Number(value);
    else if (SameName(name, "content-range")) ParseContentRange(value, rangeFirst, rangeTotal);
    else if (SameName(name, "etag")) etag = value;
    else if (SameName(name, "last-modified")) lastModified = value;
}

int64_t HttpReplyHead::EntitySize() const {
    if (status == 206) {
        if (rangeTotal >= 0) return rangeTotal;
        // Without a total, the part is taken to reach the end: first 100 and length 900 give 1000.
        return rangeFirst >= 0 && contentLength >= 0 ? rangeFirst + contentLength : -1;
    }
    return contentLength;
}

}  // namespace qel_transfer
