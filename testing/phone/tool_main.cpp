/*
 * Gives the command-line tools their start and their output: arguments turned from wide text to
 * UTF-8, the phone folder looked up beside the program, a name for the call log, and raw printing.
 */
#include "tool_main.h"

#include "command_line.h"
#include "phone_files.h"
#include "phone_text.h"

#include <windows.h>

namespace qel_phone {

std::vector<std::string> ToolArguments() {
    std::vector<std::string> args;
    for (const std::wstring& arg : SplitWindowsArgs(ArgumentsAfterProgram(GetCommandLineW(), ProgramPath()))) {
        args.push_back(ToUtf8(arg));
    }
    return args;
}

std::wstring ToolPhoneFolder() {
    std::wstring folder = FindPhoneFolder(FolderOf(ProgramPath()));
    if (folder.empty()) {
        PrintBytes(true, std::string("error: no phone folder: set ") + kPhoneDirVariable +
                             " or name it in qel_phone.txt beside the program\r\n");
    }
    return folder;
}

std::string LogName(const std::string& tool) {
    char caller[64];
    DWORD length = GetEnvironmentVariableA(kPhoneCallerVariable, caller, sizeof caller);
    // Tool "adb" with caller "usb" logs as "adb:usb". A value too long for the buffer counts as
    // unset.
    return length > 0 && length < sizeof caller ? tool + ":" + std::string(caller, length) : tool;
}

// Writes to the handle directly, so line endings and zero bytes pass through untranslated.
void PrintBytes(bool toStderr, const std::string& bytes) {
    HANDLE handle = GetStdHandle(toStderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD written = 0;
    // A reader that went away must not stop the tool.
    if (!bytes.empty()) WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace qel_phone
