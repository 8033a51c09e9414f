/*
 * Joins the fields into one form body, with the separator only between fields, so an empty list
 * gives "str=" with nothing after it.
 */
#include "stats/csv_post_body.h"

namespace qel_internal {

std::string CsvPostBody(const std::vector<std::string>& utf8Fields, const std::string& type) {
    std::string joined;
    for (size_t i = 0; i < utf8Fields.size(); ++i) {
        if (i > 0) joined += "\\001";
        joined += utf8Fields[i];
    }
    return "type=" + type + "&str=" + joined;
}

}  // namespace qel_internal
