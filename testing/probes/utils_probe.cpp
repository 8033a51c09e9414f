// A second process that loads the utility library beside it and answers one
// command per input line, so tests can watch what processes share.
#include "QelUtils.h"
#include "command_loop.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Narrow(const wchar_t* text) {
    if (!text) return "(null)";
    char buf[1024];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, sizeof buf, nullptr, nullptr);
    return buf;
}

std::string Answer(const std::string& command) {
    if (command == "installerpath") return Narrow(QelUtilsBase::GetQelInstallerPath());
    if (command == "attached") return std::to_string(QelUtilsBase::IsAttachedTest());
    if (command == "resume") {
        QelUtilsBase::ResumeAttachedTest();
        return "ok";
    }
    if (command == "errorcode") return std::to_string(QelUtilsBase::GetLastErrorCode());
    return "unknown command";
}

}  // namespace

int main() { return qel_probe::RunCommandLoop(Answer); }
