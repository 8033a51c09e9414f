// CCommonHelper: paths, sizes, time and date texts, processes and USB
// vendor ids.
#include "helper/CommonHelper.h"

#include "places/program_places.h"

#include <tlhelp32.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// IsPhoneVendorId lowers its input before comparing, so entries must be written in lower case.
const wchar_t* const kPhoneVendors[] = {
    L"19d2", L"0930", L"0fce", L"04dd", L"04e8", L"1f53", L"05c6", L"04da", L"0471", L"10a9",
    L"2257", L"0955", L"2080", L"0409", L"22b8", L"1004", L"0482", L"2116", L"24e3", L"1ebf",
    L"12d1", L"0bb4", L"18d1", L"091e", L"0489", L"0b05", L"0502", L"054c", L"2006"};

// Two decimals in every case: 1.5 with "M" gives "1.50M".
std::string SizeText(double value, const char* unit) {
    char text[64];
    snprintf(text, sizeof text, "%.2f%s", value, unit);
    return text;
}

}  // namespace

std::wstring CCommonHelper::GetAppDir() { return ProgramFolder(); }

// Empty when the program folder is unknown or the tool is not in it, so callers can test the
// result before starting anything.
std::wstring CCommonHelper::GetAdbPath() {
    const std::wstring folder = GetAppDir();
    if (folder.empty()) return {};
    const std::wstring adb = folder + L"\\drv\\qel_adb.exe";
    return FileExists(adb.c_str()) ? adb : std::wstring();
}

// Folders count as existing too. An error other than the two "not found" codes, such as denied
// access, also gives 1, because something may be there.
int CCommonHelper::FileExists(const wchar_t* path) {
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return 1;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : 1;
}

// The text after the last dot, without the dot and with its case kept: "a.tar.gz" gives "gz".
std::wstring CCommonHelper::GetFileExt(const std::wstring& path) {
    const size_t dot = path.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : path.substr(dot + 1);
}

// Needs a backslash in the path, else the result is empty. Without keepExt the name is cut at its
// last dot, so "C:\x\b.tar.gz" gives "b.tar", and a name without a dot gives an empty text.
std::wstring CCommonHelper::GetFileName(const std::wstring& path, bool keepExt) {
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) return {};
    const std::wstring name = path.substr(slash + 1);
    if (keepExt) return name;
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(0, dot);
}

// Unlike GetFileName, this takes a bare name and returns a name without a dot whole. A dot before
// the last backslash belongs to a folder: "C:\a.b\file" gives "file".
std::wstring CCommonHelper::GetFileTitle(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return path.substr(start);
    return dot < start ? std::wstring() : path.substr(start, dot - start);
}

// Returns the low 32 bits of the size, so values repeat from 4 GiB on. A missing file and an empty
// one both give 0.
unsigned int CCommonHelper::GetFileSize(const wchar_t* path) {
    struct _stat64 status;
    if (!path || _wstat64(path, &status) != 0) return 0;
    return static_cast<unsigned int>(status.st_size & 0xFFFFFFFFu);
}

// Works on the 32-bit result of GetFileSize. 1536 bytes give "1.50K" and 500 give "500.00B".
std::string CCommonHelper::GetFileSizeText(const wchar_t* path) {
    const unsigned int size = GetFileSize(path);
    if (size >= (1u << 30)) return SizeText(size / 1073741824.0, "G");
    if (size >= (1u << 20)) return SizeText(size / 1048576.0, "M");
    if (size < 1024) return SizeText(size, "B");
    return SizeText(size / 1024.0, "K");
}

// Uses the same steps as GetFileSizeText, but takes a double, so totals above 4 GiB keep their
// value.
std::string CCommonHelper::FormatSize(double bytes) {
    if (bytes >= 1073741824.0) return SizeText(bytes / 1073741824.0, "G");
    if (bytes >= 1048576.0) return SizeText(bytes / 1048576.0, "M");
    if (bytes >= 1024.0) return SizeText(bytes / 1024.0, "K");
    return SizeText(bytes, "B");
}

// Seconds since 1970, cut to 32 bits and read as a signed number.
std::wstring CCommonHelper::GetTimeText() {
    return std::to_wstring(static_cast<int>(static_cast<unsigned long long>(time(nullptr)) & 0xFFFFFFFFu));
}

std::wstring CCommonHelper::GetDateText() {
    SYSTEMTIME now;
    // The date is UTC, not local, and has no leading zeros, as in 2024-3-5.
    GetSystemTime(&now);
    const std::string date = IntToString(now.wYear) + "-" + IntToString(now.wMonth) + "-" + IntToString(now.wDay);
    return std::wstring(date.begin(), date.end());
}

// Stops at the first process that cannot be opened or ended: the rest are
// left running.
void CCommonHelper::KillProcessByName(const CString& exeName) {
    std::wstring wanted(exeName.GetString());
    // Both names are lowered, so case does not matter; the comparison is with the bare executable
    // name, not a path.
    for (wchar_t& c : wanted) c = towlower(c);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    std::vector<DWORD> ids;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        std::wstring name(entry.szExeFile);
        for (wchar_t& c : name) c = towlower(c);
        if (name == wanted) ids.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    for (DWORD id : ids) {
        // Id 0 is the system's idle process, which cannot be opened; without this test it could
        // end the loop early.
        if (id == 0) continue;
        HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, id);
        if (!process) return;
        const BOOL ended = TerminateProcess(process, 0);
        // Closed before the result is tested, so the early return leaks no handle.
        CloseHandle(process);
        if (!ended) return;
    }
}

// Compares the whole text, so "04E8" matches but "0x04e8" does not. The second argument is
// ignored.
int CCommonHelper::IsPhoneVendorId(const std::wstring& vendorId, const std::wstring&) {
    std::wstring id(vendorId);
    for (wchar_t& c : id) c = static_cast<wchar_t>(c < 128 ? std::tolower(c) : c);
    for (const wchar_t* known : kPhoneVendors)
        if (id == known) return 1;
    return 0;
}

// Reads the size from the directory entry without opening the file. It is the low 32 bits, 0 when
// nothing is found; a wildcard gives the first match.
unsigned int GetFileSizeByFind(const CString& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(path.GetString(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FindClose(search);
    return found.nFileSizeLow;
}
