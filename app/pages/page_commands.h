// The "qel:" page commands by which the embedded pages talk to the program,
// and the rules that decide whether a page may give one.
#pragma once

#include <string>

enum class PageCommand { None, Navigate, Download, Refresh, Login, BigGame };

// The command an address of a main browser starts with (case-sensitive);
// "qel:biggame" counts only in the home browser.
PageCommand RecognizePageCommand(const std::wstring& url, bool homeBrowser);

// Whether text starts with word, case-sensitively.
bool StartsWith(const std::wstring& text, const wchar_t* word);

// The host part ("host" or "host:port") of an http or https address; empty
// for any other address.
std::wstring HttpHostOf(const std::wstring& url);
// Whether url is an http or https address on host (letter case aside).
bool IsAddressOnHost(const std::wstring& url, const std::wstring& host);
// Whether url names the local file path (as a path or a file: address).
bool IsSameLocalFile(const std::wstring& url, const std::wstring& path);

// The address a "qel:navigate" command opens: the text after its first 17
// characters, when that is an http(s) address on the page host; else empty.
std::wstring NavigateTarget(const std::wstring& command, const std::wstring& pageHost);

// Whether a command may act: it comes from the top frame, and the page that
// frame shows lies on the trusted host or is the program's own error page.
bool PageCommandAllowed(bool topFrame, const std::wstring& pageUrl, const std::wstring& trustedHost,
                        const std::wstring& errorPage);

// The user of a "qel:login|userid=...|username=..." command: the id between
// the first "|userid=" and the first "|username=" (empty when the name comes
// first), the name everything after "|username=". False when the text lacks
// a key or the id is empty.
bool ParseLoginCommand(const std::wstring& command, std::wstring& userId, std::wstring& userName);

// Check states of the four store sub-tabs (home, big games, online games,
// categories) that an address of the store browser selects; false when the
// address selects none of them.
bool StoreSubTabsFor(const std::wstring& url, bool checks[4]);
