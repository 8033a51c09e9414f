/*
 * Recognizes the commands that pages send as addresses, and decides whether the sending page may
 * give them. Origin checks rest on HttpHostOf for web pages and on LocalPathOf for the local error
 * page; both compare without regard to case. The parsers take the raw command text and signal bad
 * input by an empty string or false. Everything here works on its arguments alone and keeps no
 * state.
 */
#include "pages/page_commands.h"

#include <cwctype>

namespace {

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// "file:///C:/a%20b/x.html" and "C:\a b\x.html" alike become "c:\a b\x.html".
std::wstring LocalPathOf(const std::wstring& url) {
    std::wstring path = url;
    if (Lower(path.substr(0, 5)) == L"file:") {
        path = path.substr(5);
        while (!path.empty() && path[0] == L'/') path.erase(0, 1);
    }
    std::wstring out;
    for (size_t i = 0; i < path.size(); ++i) {
        // Decodes only a "%" with two hex digits after it, so "%20" becomes a blank; a cut-off or
        // malformed escape is copied as it stands.
        if (path[i] == L'%' && i + 2 < path.size() && iswxdigit(path[i + 1]) && iswxdigit(path[i + 2])) {
            out += static_cast<wchar_t>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += path[i] == L'/' ? L'\\' : path[i];
        }
    }
    return Lower(out);
}

}  // namespace

// Case matters, and a text shorter than the word does not match.
bool StartsWith(const std::wstring& text, const wchar_t* word) { return text.compare(0, wcslen(word), word) == 0; }

PageCommand RecognizePageCommand(const std::wstring& url, bool homeBrowser) {
    if (StartsWith(url, L"qel:navigate")) return PageCommand::Navigate;
    if (StartsWith(url, L"qel:download")) return PageCommand::Download;
    if (StartsWith(url, L"qel:refresh")) return PageCommand::Refresh;
    if (StartsWith(url, L"qel:login")) return PageCommand::Login;
    if (homeBrowser && StartsWith(url, L"qel:biggame")) return PageCommand::BigGame;
    return PageCommand::None;
}

std::wstring HttpHostOf(const std::wstring& url) {
    const std::wstring lower = Lower(url.substr(0, 8));
    size_t start = lower.compare(0, 7, L"http://") == 0 ? 7 : lower.compare(0, 8, L"https://") == 0 ? 8 : 0;
    if (start == 0) return std::wstring();
    // A port or user name stays in the result, so IsAddressOnHost matches only a host text that
    // has it too.
    const size_t end = url.find_first_of(L"/?#\\", start);
    return url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

bool IsAddressOnHost(const std::wstring& url, const std::wstring& host) {
    const std::wstring found = HttpHostOf(url);
    // The whole host must be equal, so a subdomain does not match. Without the empty check, an
    // address with no host would match an empty host.
    return !found.empty() && Lower(found) == Lower(host);
}

bool IsSameLocalFile(const std::wstring& url, const std::wstring& path) {
    // Two empty paths would compare equal, so a page not yet known would pass as an unset error
    // page.
    return !url.empty() && !path.empty() && LocalPathOf(url) == LocalPathOf(path);
}

std::wstring NavigateTarget(const std::wstring& command, const std::wstring& pageHost) {
    // The first 17 characters are cut off as the command part; a command with nothing after them
    // has no target.
    if (command.size() <= 17) return std::wstring();
    const std::wstring target = command.substr(17);
    return IsAddressOnHost(target, pageHost) ? target : std::wstring();
}

bool PageCommandAllowed(bool topFrame, const std::wstring& pageUrl, const std::wstring& trustedHost,
                        const std::wstring& errorPage) {
    // A command from a subframe is refused even when the top page is on the trusted host.
    return topFrame && (IsAddressOnHost(pageUrl, trustedHost) || IsSameLocalFile(pageUrl, errorPage));
}

bool ParseLoginCommand(const std::wstring& command, std::wstring& userId, std::wstring& userName) {
    static const std::wstring idKey = L"|userid=", nameKey = L"|username=";
    const size_t id = command.find(idKey), name = command.find(nameKey);
    if (id == std::wstring::npos || name == std::wstring::npos) return false;
    const size_t idStart = id + idKey.size();
    // "|userid=42|username=Ann" has the id at 8 and the name key at 10, giving "42" and "Ann". If
    // the name key comes first the id counts as empty and the command is refused, with both
    // outputs untouched.
    const std::wstring foundId = name > idStart ? command.substr(idStart, name - idStart) : std::wstring();
    if (foundId.empty()) return false;
    userId = foundId;
    // The name runs to the end of the command and may be empty.
    userName = command.substr(name + nameKey.size());
    return true;
}

bool StoreSubTabsFor(const std::wstring& url, bool checks[4]) {
    static const struct {
        const wchar_t* text;
        int tab;  // -1: none of them
    } kMarks[] = {{L"action=store", 0}, {L"action=big", 1}, {L"action=wangyou", 2}, {L"action=category", 3},
                  {L"action=search", -1}};
    bool hit = false;
    for (const auto& mark : kMarks) {
        const size_t at = url.find(mark.text);
        // A mark at the very start of the address does not count.
        if (at == std::wstring::npos || at == 0) continue;
        hit = true;
        // Sets all four at once: "action=big" checks only the second, "action=search" clears them
        // all. If several marks occur, the last in the table wins; with none, the caller's values
        // stay as they were.
        for (int i = 0; i < 4; ++i) checks[i] = i == mark.tab;
    }
    return hit;
}
