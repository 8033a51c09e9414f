/*
 * Turns wide text fields into one narrow line joined by "+" and hands it to PostStatistics,
 * escaping each field before the join.
 */
#include "statistics/download_statistics.h"

#include <ctime>

#include "helper/CommonHelper.h"
#include "statistics/statistics_event.h"

std::string StatisticsLine(std::initializer_list<CString> fields) {
    CCommonHelper helper;
    std::string line;
    bool first = true;
    for (const CString& field : fields) {
        std::string narrow;
        helper.CStringToStdString(field, narrow);
        // A flag decides, not an empty line, so an empty first field keeps its place: {"", "a"}
        // gives "+a".
        if (!first) line += '+';
        line += qel_saves::StatisticsLineField(narrow);
        first = false;
    }
    return line;
}

void PostStatisticsFields(std::initializer_list<CString> fields) {
    CCommonHelper().PostStatistics(StatisticsLine(fields));
}

CString NowText() {
    return CCommonHelper().AnsiToWide(CCommonHelper().ULongToString(static_cast<unsigned long>(time(nullptr))).c_str()).c_str();
}
