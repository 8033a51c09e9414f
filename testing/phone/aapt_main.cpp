// aapt.exe: the asset tool double. Prints "d badging" of a package file as
// the phone folder's state scripts it, else as the file itself reads.
#include <windows.h>

#include "adb_output.h"
#include "command_line.h"
#include "package_file.h"
#include "phone_files.h"
#include "phone_text.h"
#include "tool_main.h"

using namespace qel_phone;

int main() {
    const std::vector<std::string> args = ToolArguments();
    const std::wstring folder = ToolPhoneFolder();
    if (folder.empty()) return 1;
    PhoneStore store(folder);
    store.AppendLog(LogName("aapt"), JoinArgs(args));
    if (args.size() != 3 || (args[0] != "d" && args[0] != "dump") || args[1] != "badging") {
        PrintBytes(true, "ERROR: unknown command\r\n");
        return 1;
    }
    const Json::Value state = store.Load();
    Sleep(state["aapt_silent_ms"].asUInt());
    const std::wstring path = FromUtf8(args[2]);
    const Json::Value apk = DescribePackageFile(state, path);
    if (!IsFile(path) || apk.isNull()) {
        PrintBytes(true, "ERROR: dump failed because assets could not be loaded\r\n");
        return 1;
    }
    if (apk["bad"].asBool()) {
        PrintBytes(true, "ERROR: dump failed because no AndroidManifest.xml found\r\n");
        return 1;
    }
    PrintBytes(false, BadgingText(apk));
    return 0;
}
