/*
 * Gives the phone code its tool paths, a way to end processes by name, and text conversions. The
 * conversions share two helpers, which call Windows once for the size and once for the text.
 * AppDir and AdbPath report failure as an empty path, so callers can test for it.
 */
#include "phone_services.h"

#include <windows.h>
#include <tlhelp32.h>

namespace qel_phone_link {
namespace {

std::wstring ToWide(UINT codePage, const std::string& text) {
    // Windows rejects a length of zero, so an empty text is answered before the call.
    if (text.empty()) return {};
    // The length is passed explicitly, so no terminating null is counted: the two UTF-8 bytes of
    // "é" give n = 1.
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string ToNarrow(UINT codePage, const std::wstring& text) {
    if (text.empty()) return {};
    // The count is in bytes, not characters: "é" needs 2 in UTF-8.
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string narrow(n, '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n, nullptr, nullptr);
    return narrow;
}

}  // namespace

std::wstring AppDir() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A return value of MAX_PATH means the path was cut, and its last backslash could then belong
    // to another folder.
    if (n == 0 || n >= MAX_PATH) return {};
    std::wstring folder(path, n);
    // The backslash itself is dropped: "C:\Qel\app.exe" gives "C:\Qel".
    return folder.substr(0, folder.rfind(L'\\'));
}

std::wstring AdbPath() {
    const std::wstring path = AppDir() + L"\\drv\\qel_adb.exe";
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : path;
}

void KillProcessesNamed(const wchar_t* imageName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    // Process32FirstW fails unless the structure's size is filled in first; the other fields start
    // at zero.
    PROCESSENTRY32W entry = {sizeof entry};
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // Only the file name is compared, letter case aside, so processes of that name from any
        // folder are ended. One that cannot be opened is passed over and the search goes on.
        if (_wcsicmp(entry.szExeFile, imageName) != 0) continue;
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (!process) continue;
        TerminateProcess(process, 1);
        CloseHandle(process);
    }
    CloseHandle(snapshot);
}

std::wstring AnsiToWide(const std::string& text) { return ToWide(CP_ACP, text); }
std::string WideToAnsi(const std::wstring& text) { return ToNarrow(CP_ACP, text); }
std::wstring Utf8ToWide(const std::string& text) { return ToWide(CP_UTF8, text); }
std::string WideToUtf8(const std::wstring& text) { return ToNarrow(CP_UTF8, text); }

}  // namespace qel_phone_link
