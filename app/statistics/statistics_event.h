// One statistics event of the main program: the line its sender hands over
// (event number and fields joined by "+", ANSI code page) and the query
// that carries it to the statistics service. Pure.
#pragma once

#include <string>
#include <vector>

namespace qel_saves {

struct StatisticsEvent {
    std::string number;
    std::vector<std::wstring> fields;
};

// One field as the line carries it: its own "%" and "+" percent-encoded
// ("%25", "%2B"), so that a "+" inside it splits nothing.
std::string StatisticsLineField(const std::string& field);

// Splits at every "+" and takes back each field's "%25" and "%2B": an empty
// field keeps its place. False, and nothing to send, without an event number
// or without any field.
bool SplitStatisticsLine(const std::string& line, StatisticsEvent& event);

// "?number=<n>&content=<fields joined by U+0001, UTF-8>", every byte
// outside letters, digits and "-_.~" percent-encoded.
std::string StatisticsQuery(const std::string& number, const std::vector<std::wstring>& fields);

}  // namespace qel_saves
