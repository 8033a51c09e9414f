/*
 * Joins the fields of a statistics event, converts the line to narrow text and sends it.
 */
#include "download_statistics.h"

#include <ctime>

#include "CommonHelper.h"

void PostStatisticsFields(std::initializer_list<CString> fields) {
    CCommonHelper helper;
    CString line;
    bool first = true;
    for (const CString& field : fields) {
        // A flag marks the first field, so an empty one keeps its place: "" and "a" give "+a".
        if (!first) line += L"+";
        line += field;
        first = false;
    }
    std::string narrow;
    helper.CStringToStdString(line, narrow);
    helper.PostStatistics(narrow);
}

CString NowText() {
    return CCommonHelper().AnsiToWide(CCommonHelper().ULongToString(static_cast<unsigned long>(time(nullptr))).c_str()).c_str();
}
