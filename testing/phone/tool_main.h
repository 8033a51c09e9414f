// What the phone's command-line tools share: their arguments as UTF-8, the
// phone folder they work on, and printing bytes as they stand.
#pragma once

#include "phone_state.h"

#include <string>
#include <vector>

namespace qel_phone {

// The arguments after the program on the process's command line.
std::vector<std::string> ToolArguments();
// The phone folder beside this program (QEL_PHONE_DIR or qel_phone.txt);
// prints why to standard error and returns empty when there is none.
std::wstring ToolPhoneFolder();
// The tool's name in the call log, with the caller that set QEL_PHONE_CALLER.
std::string LogName(const std::string& tool);
void PrintBytes(bool toStderr, const std::string& bytes);

}  // namespace qel_phone
