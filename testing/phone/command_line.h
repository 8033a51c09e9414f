// Command lines as the simulated phone receives them: the Windows command
// line of the adb double, the text its shell command becomes on the phone,
// and the words the phone's shell makes of that text.
#pragma once

#include <string>
#include <vector>

namespace qel_phone {

// Splits a Windows command line into arguments by the C run-time's rules
// (double quotes group, backslashes escape only before a double quote).
std::vector<std::wstring> SplitWindowsArgs(const std::wstring& arguments);

// The part of a command line after the program: a quoted program is skipped
// to its closing quote; an unquoted one by the program's own path, which may
// hold blanks, else up to the first blank.
std::wstring ArgumentsAfterProgram(const std::wstring& commandLine, const std::wstring& programPath);

// Joins arguments from index first on as the old adb client builds a shell
// command: blank-separated, each empty argument or one holding a blank put
// in double quotes.
std::string JoinArgs(const std::vector<std::string>& args, size_t first = 0);

// Splits a command into words as the phone's shell does: single quotes keep
// everything, double quotes keep all but backslash escapes of \ " $ and `,
// a backslash outside quotes takes the next character literally.
std::vector<std::string> SplitShellWords(const std::string& command);

}  // namespace qel_phone
