// The form body of a statistics field list.
#pragma once

#include <string>
#include <vector>

namespace qel_internal {

// "type=" + type + "&str=" + the fields joined by the four characters \001,
// as they stand (the statistics service expects no URL coding).
std::string CsvPostBody(const std::vector<std::string>& utf8Fields, const std::string& type);

}  // namespace qel_internal
