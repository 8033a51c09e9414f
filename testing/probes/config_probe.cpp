// A host program for the configuration tests: it reads the download
// settings through the utility library beside it, so qelDownload.ini can be
// put beside this program rather than beside the test.
#include "QelUtils.h"
#include "command_loop.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    char buf[2048];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, sizeof buf, nullptr, nullptr) <= 0) return "";
    return buf;
}

// "<result>|<SavePath>|<MaxDownloadCount>"
std::string Report(int result, const QelDownloadSpace::QelDownSetting& setting) {
    return std::to_string(result) + "|" + Utf8(setting.SavePath) + "|" +
           std::to_string(setting.MaxDownloadCount);
}

std::string Answer(const std::string& command) {
    QelDownloadSpace::QelDownSetting setting{};
    if (command == "readdown") return Report(QelUtilsBase::ReadDownConfig(&setting), setting);
    if (command == "restoredown") return Report(QelUtilsBase::RestoreDownConfig(&setting), setting);
    return "unknown command";
}

}  // namespace

int main() { return qel_probe::RunCommandLoop(Answer); }
