/*
 * Works on two quoting grammars: that of a Windows command line and that of the phone's shell.
 * Text flows from ArgumentsAfterProgram to SplitWindowsArgs, then JoinArgs rebuilds one command
 * from the arguments and SplitShellWords cuts it again by the other rules. The functions keep no
 * state and report no errors; an unclosed quote simply runs to the end of the text.
 */
#include "command_line.h"

#include <cwctype>

namespace qel_phone {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Reads one argument from position i; returns the position after it.
size_t ReadWindowsArg(const std::wstring& s, size_t i, std::wstring& arg) {
    // Position i must stand on a non-blank, which SplitWindowsArgs sees to by skipping blanks;
    // otherwise the position would not move.
    bool quoted = false;
    while (i < s.size()) {
        wchar_t c = s[i];
        if (IsBlank(c) && !quoted) break;
        if (c == L'\\') {
            size_t count = 0;
            while (i + count < s.size() && s[i + count] == L'\\') ++count;
            bool beforeQuote = i + count < s.size() && s[i + count] == L'"';
            // Three backslashes before a quote give one backslash and a literal quote. Two give
            // one backslash, and the quote then opens or closes quoting. Three before any other
            // character stay three.
            arg.append(beforeQuote ? count / 2 : count, L'\\');
            i += count;
            if (beforeQuote && count % 2 == 1) {
                arg += L'"';
                ++i;
            }
            continue;
        }
        if (c == L'"') {
            // Inside quotes a doubled quote stands for one and quoting goes on: "a""b" gives a"b.
            if (quoted && i + 1 < s.size() && s[i + 1] == L'"') {
                arg += L'"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        arg += c;
        ++i;
    }
    return i;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    // An empty prefix must not match, or an unknown program path would leave the program's name
    // among the arguments.
    if (prefix.empty() || text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
    }
    return true;
}

}  // namespace

std::vector<std::wstring> SplitWindowsArgs(const std::wstring& arguments) {
    std::vector<std::wstring> args;
    size_t i = 0;
    for (;;) {
        while (i < arguments.size() && IsBlank(arguments[i])) ++i;
        if (i >= arguments.size()) break;
        std::wstring arg;
        i = ReadWindowsArg(arguments, i, arg);
        // An empty argument written as "" is kept, since the quotes moved the position on.
        args.push_back(arg);
    }
    return args;
}

std::wstring ArgumentsAfterProgram(const std::wstring& commandLine, const std::wstring& programPath) {
    if (!commandLine.empty() && commandLine[0] == L'"') {
        size_t close = commandLine.find(L'"', 1);
        return close == std::wstring::npos ? std::wstring() : commandLine.substr(close + 1);
    }
    // For C:\My Tools\adb.exe devices this leaves " devices"; cutting at the first blank would
    // give " Tools\adb.exe devices". The leading blank is skipped later by SplitWindowsArgs.
    if (StartsWithNoCase(commandLine, programPath)) return commandLine.substr(programPath.size());
    size_t blank = commandLine.find_first_of(L" \t");
    return blank == std::wstring::npos ? std::wstring() : commandLine.substr(blank);
}

std::string JoinArgs(const std::vector<std::string>& args, size_t first) {
    std::string joined;
    for (size_t i = first; i < args.size(); ++i) {
        if (i > first) joined += ' ';
        // Quotes within an argument are not escaped, so the phone's shell interprets them. With
        // first = 1, {shell, ls, my dir} becomes ls "my dir".
        bool quote = args[i].empty() || args[i].find(' ') != std::string::npos;
        joined += quote ? "\"" + args[i] + "\"" : args[i];
    }
    return joined;
}

std::vector<std::string> SplitShellWords(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from the word's text so that '' still yields an empty word.
    bool inWord = false;
    for (size_t i = 0; i < command.size(); ++i) {
        char c = command[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            size_t close = command.find('\'', i + 1);
            if (close == std::string::npos) close = command.size();
            word.append(command, i + 1, close - i - 1);
            // The loop's own step then passes the closing quote, and the word goes on: 'a'b is the
            // one word ab.
            i = close;
        } else if (c == '"') {
            for (++i; i < command.size() && command[i] != '"'; ++i) {
                // Before other characters the backslash stays, so "\n" remains two characters.
                if (command[i] == '\\' && i + 1 < command.size() &&
                    std::string("\\\"$`").find(command[i + 1]) != std::string::npos) {
                    ++i;
                }
                word += command[i];
            }
        } else if (c == '\\' && i + 1 < command.size()) {
            word += command[++i];
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

}  // namespace qel_phone
