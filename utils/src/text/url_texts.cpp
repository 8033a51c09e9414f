// The exported URL-encoded builders and the app-update text.
#include "QelUtils.h"
#include "coding/text_code.h"
#include "coding/text_convert.h"

#include <cstdlib>
#include <cstring>

int QelUtilsBase::BuildQelURLEncodeString(const char* text, char** out) {
    if (!text || !*text || !out) return 0;
    std::string encoded = qel_internal::UrlEncode(text);
    if (encoded.empty()) return 0;
    char* copy = static_cast<char*>(malloc(encoded.size() + 1));
    if (!copy) return 0;
    memcpy(copy, encoded.c_str(), encoded.size() + 1);
    *out = copy;
    return 1;
}

// A second name for the network library's app-update query; the text is
// URL-encoded only, like every other form field built here.
int QelUtilsBase::BuildQelURLEncodeStringApkUpdate(const char* text, char** out) {
    return BuildQelURLEncodeString(text, out);
}

int QelUtilsAppUpdate::ParseQelAppUpdateInfo(const wchar_t* text) {
    if (!text) return 1;
    std::wstring copy(text);
    return qel_internal::QelTextDecodeWide(copy.c_str());
}
