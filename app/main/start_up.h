// The pieces of the program's start-up that do not need the application
// object: the command line and the hand-over to a running instance.
#pragma once

#include <windows.h>

#include <string>

// The prefix of a package path handed to the running instance.
inline constexpr const wchar_t* kHandOverPrefix = L"qel:installpath|";
// How long a second start waits for the running instance to take its
// command line; a hung instance must not hang the second start.
inline constexpr UINT kHandOverTimeoutMs = 10000;

// True when the command line names a package file (.apk, .gpk or .gsv as
// its last, double-quoted argument); sets g_strPendingPackage.
bool ParsePackageArgument(const wchar_t* commandLine);
// The text after the last double quote, the command line's last character
// dropped; empty when it holds no double quote.
std::wstring GetQuotedArgument(const wchar_t* commandLine);
// Lets WM_DROPFILES, WM_COPYDATA and 0x49 through the privilege filter where
// the system has one.
void AllowMessagesThroughFilter();
// Sends the text by WM_COPYDATA (wParam a message-only window of this
// process, dwData 0, UTF-16 without a terminator); false when the receiver
// did not answer in time.
bool SendHandOver(HWND target, const std::wstring& text);
