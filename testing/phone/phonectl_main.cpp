// qel_phonectl.exe: the control tool of the simulated phone, for tests and
// the demo.
//   qel_phonectl [--dir <phone folder>] init | <command of phone_control.h>
// Without --dir the folder is QEL_PHONE_DIR or the one qel_phone.txt beside
// the program names. "init" makes a fresh phone there.
#include "command_line.h"
#include "phone_control.h"
#include "phone_files.h"
#include "phone_text.h"
#include "tool_main.h"

using namespace qel_phone;

int main() {
    std::vector<std::string> args = ToolArguments();
    std::wstring folder;
    if (args.size() >= 2 && args[0] == "--dir") {
        folder = FromUtf8(args[1]);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (folder.empty()) folder = ToolPhoneFolder();
    if (folder.empty()) return 1;
    PhoneStore store(folder);
    if (args.size() == 1 && args[0] == "init") {
        bool ok = MakeFolders(folder) && store.Init();
        if (!ok) PrintBytes(true, "error: cannot make a phone in " + ToUtf8(folder) + "\n");
        return ok ? 0 : 1;
    }
    store.AppendLog("phonectl", JoinArgs(args));
    std::string text;
    bool ok = false;
    if (!store.Update([&](Json::Value& state) { ok = ApplyControl(args, state, text); })) {
        PrintBytes(true, "error: the phone's state cannot be stored\n");
        return 1;
    }
    PrintBytes(!ok, text);
    return ok ? 0 : 1;
}
