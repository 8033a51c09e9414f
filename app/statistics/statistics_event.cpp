/*
 * Escapes fields for a line joined by "+", splits such a line back into a number and wide fields,
 * and builds the query from those. The line escape covers two characters and is undone by the
 * split. The query escape is separate: it runs last, over the UTF-8 bytes of the already joined
 * fields, so the joiner is encoded too.
 */
#include "statistics/statistics_event.h"

#include "helper/CommonHelper.h"

#include <cstdio>
#include <memory>

namespace qel_saves {
namespace {

const wchar_t kFieldJoiner = L'\x0001';

CCommonHelper helper;

std::string PercentEncoded(const std::string& bytes) {
    std::string encoded;
    // Unsigned, so that a byte such as 0xE4 prints as "%E4"; a negative char would widen to eight
    // hex digits.
    for (unsigned char c : bytes) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    return encoded;
}

// One pass that never rereads its own output: "%252B" becomes "%2B", not "+".
std::string LineFieldDecoded(const std::string& field) {
    std::string decoded;
    for (size_t i = 0; i < field.size(); ++i) {
        const std::string escape = field.substr(i, 3);
        if (escape == "%25" || escape == "%2B" || escape == "%2b") {
            decoded += escape == "%25" ? '%' : '+';
            i += 2;
        } else {
            decoded += field[i];
        }
    }
    return decoded;
}

}  // namespace

std::string StatisticsLineField(const std::string& field) {
    std::string encoded;
    for (char c : field) {
        if (c == '%')
            encoded += "%25";
        else if (c == '+')
            encoded += "%2B";
        else
            encoded += c;
    }
    return encoded;
}

bool SplitStatisticsLine(const std::string& line, StatisticsEvent& event) {
    event = StatisticsEvent();
    const size_t plus = line.find('+');
    // "+a" has no number and fails, while "12+" passes with one empty field, as substr at the very
    // end gives an empty string.
    if (plus == std::string::npos || plus == 0) return false;
    event.number = line.substr(0, plus);
    size_t start = plus + 1;
    for (;;) {
        const size_t next = line.find('+', start);
        const std::string field = line.substr(start, next == std::string::npos ? next : next - start);
        event.fields.push_back(helper.MultiToWide(LineFieldDecoded(field)));
        if (next == std::string::npos) return true;
        start = next + 1;
    }
}

std::string StatisticsQuery(const std::string& number, const std::vector<std::wstring>& fields) {
    std::wstring content;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) content += kFieldJoiner;
        content += fields[i];
    }
    const std::unique_ptr<char[]> utf8(helper.WideToUtf8Alloc(content.c_str()));
    return "?number=" + PercentEncoded(number) + "&content=" + PercentEncoded(utf8 ? utf8.get() : "");
}

}  // namespace qel_saves
