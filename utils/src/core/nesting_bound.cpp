#include "core/nesting_bound.h"

#include <cstdio>
#include <cstring>

namespace qel_internal {

namespace {

// Where the text from `from` holds `what`, or the end.
const char* Find(const char* from, const char* end, const char* what) {
    const size_t n = strlen(what);
    for (const char* p = from; p + n <= end; ++p)
        if (memcmp(p, what, n) == 0) return p;
    return end;
}

bool StartsWith(const char* p, const char* end, const char* what) {
    const size_t n = strlen(what);
    return static_cast<size_t>(end - p) >= n && memcmp(p, what, n) == 0;
}

// Past the end of the start tag at p (on its '<'); selfClosed tells "/>".
// Quoted values may hold '>'.
const char* SkipStartTag(const char* p, const char* end, bool& selfClosed) {
    char quote = 0;
    for (++p; p < end; ++p) {
        if (quote) {
            if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == '>') {
            selfClosed = p[-1] == '/';
            return p + 1;
        }
    }
    selfClosed = false;
    return end;
}

const char* PastMarker(const char* from, const char* end, const char* marker) {
    const char* at = Find(from, end, marker);
    return at == end ? end : at + strlen(marker);
}

}  // namespace

// Every '<' that opens neither an end tag, a comment, a CDATA section, a
// declaration nor a processing instruction counts as a level, so the count
// is never below the parser's own.
bool XmlNestsWithinBound(const char* text, size_t length) {
    const char* end = text + length;
    int depth = 0;
    for (const char* p = text; p < end;) {
        if (*p != '<') {
            ++p;
        } else if (StartsWith(p, end, "<!--")) {
            p = PastMarker(p + 4, end, "-->");
        } else if (StartsWith(p, end, "<![CDATA[")) {
            p = PastMarker(p + 9, end, "]]>");
        } else if (StartsWith(p, end, "<!") || StartsWith(p, end, "<?")) {
            p = PastMarker(p + 2, end, ">");
        } else if (StartsWith(p, end, "</")) {
            if (depth > 0) --depth;
            p = PastMarker(p + 2, end, ">");
        } else {
            if (++depth > kMostNestingLevels) return false;
            bool selfClosed = false;
            p = SkipStartTag(p, end, selfClosed);
            if (selfClosed) --depth;
        }
    }
    return true;
}

// Comments are skipped as the reader skips them, so a quote inside one
// cannot hide the brackets after it.
bool JsonNestsWithinBound(const char* text, size_t length) {
    const char* end = text + length;
    int depth = 0;
    for (const char* p = text; p < end; ++p) {
        if (*p == '"') {
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\') ++p;
            if (p >= end) break;
        } else if (StartsWith(p, end, "//")) {
            while (p + 1 < end && p[1] != '\n' && p[1] != '\r') ++p;
        } else if (StartsWith(p, end, "/*")) {
            p = PastMarker(p + 2, end, "*/") - 1;
        } else if (*p == '[' || *p == '{') {
            if (++depth > kMostNestingLevels) return false;
        } else if ((*p == ']' || *p == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

bool ParseBoundedXml(TiXmlDocument& document, const std::string& text, TiXmlEncoding encoding) {
    if (!XmlNestsWithinBound(text.data(), text.size())) return false;
    document.Parse(text.c_str(), nullptr, encoding);
    return true;
}

bool LoadBoundedXmlFile(TiXmlDocument& document, const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    std::string text;
    char block[16384];
    for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;) text.append(block, n);
    fclose(file);
    return XmlNestsWithinBound(text.data(), text.size()) && document.LoadFile(path.c_str());
}

}  // namespace qel_internal
