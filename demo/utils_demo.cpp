// Shows what the built libraries do on this machine until the main program
// exists: the per-user folders the utility library sets up.
#include "QelUtils.h"

#include <cstdio>

static void Show(const char* label, const wchar_t* value) {
    char text[1024] = "(none)";
    if (value) WideCharToMultiByte(CP_UTF8, 0, value, -1, text, sizeof text, nullptr, nullptr);
    printf("%s: %s\n", label, text);
}

int main() {
    Show("per-user data folder", QelUtilsBase::GetQelAppDataDirPath());
    Show("download folder", QelUtilsBase::GetQelDownloadPath());
    return 0;
}
