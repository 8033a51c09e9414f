/*
 * Writes and removes the registry keys that tie three file types to this program, and builds the
 * names and command line that go with them. Ownership is decided by the file name in a ProgID's
 * open command, so removal reads the registry before it deletes from it. The Windows name made by
 * OsNameOf steers the rest: DeraVezirCommand looks for "64" in it and WriteAssociations for
 * "windows_xp". Registry failures are not reported to callers: an unreadable value counts as empty
 * and an unwritable key is skipped.
 */
#include "pages/file_associations.h"

#include <shlwapi.h>

#include <cwctype>
#include <set>

namespace {

// One handled type: the class key that holds its open command, and the extension key whose default
// value points to that class.
struct FileType {
    const wchar_t* progId;
    const wchar_t* extension;
};
const FileType kTypes[] = {{L"apkfile", L".apk"}, {L"gpkfile", L".gpk"}, {L"gsvfile", L".gsv"}};
// ProgIDs of another firm's phone manager that older versions removed
// outright; they go only when they name this program.
const wchar_t* const kForeignProgIds[] = {L"wandoujia", L"Wandoujia2.file", L"Wandoujia2WDAPK.file"};
// Ends in a backslash so that an extension can be appended directly.
const wchar_t* const kFileExts = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The value (default value when name is null) of a key; empty when absent.
std::wstring ReadText(HKEY root, const std::wstring& path, const wchar_t* name) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::wstring();
    wchar_t value[2048] = L"";
    // One character is held back from the size, so the zeroed buffer stays terminated even if the
    // stored text has no terminator. A text over 2047 characters makes the query fail and reads as
    // empty.
    DWORD size = sizeof value - sizeof(wchar_t), type = 0;
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) ? std::wstring(value) : std::wstring();
}

bool KeyExists(HKEY root, const std::wstring& path) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Opens with read and write access, or creates; a key that can be neither
// is passed over.
void WriteText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY key;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS &&
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
        return;
    // The size is in bytes and includes the terminator: "gpkfile" has 7 characters and is written
    // as 16 bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// A ProgID names this program when its open command runs a file of the
// program's name.
bool ProgIdIsOurs(HKEY root, const std::wstring& classes, const std::wstring& progId, const std::wstring& program) {
    // Both sides are lowered and only the file name is sought, so the folder does not matter: for
    // "D:\App\Tool.exe" a command holding "tool.exe" matches. A missing command is never ours.
    const std::wstring command = Lower(ReadText(root, classes + progId + L"\\shell\\open\\command", nullptr));
    return !command.empty() && command.find(Lower(FileNameOf(program))) != std::wstring::npos;
}

void RemoveFromClasses(HKEY root, const std::wstring& classes, const std::wstring& program, bool foreignToo) {
    // Ownership is settled for all types before anything is deleted, because deleting a ProgID
    // also removes the open command that proves it ours. The extensions are then checked against
    // this set.
    std::set<std::wstring> ours;
    for (const FileType& t : kTypes)
        if (ProgIdIsOurs(root, classes, t.progId, program)) ours.insert(Lower(t.progId));
    for (const FileType& t : kTypes) {
        if (ours.count(Lower(t.progId))) SHDeleteKeyW(root, (classes + t.progId).c_str());
        // An extension goes when it points to any of our ProgIDs, not just the one paired with it
        // in the table. An absent default value reads as empty, which is never in the set.
        if (ours.count(Lower(ReadText(root, classes + t.extension, nullptr))))
            SHDeleteKeyW(root, (classes + t.extension).c_str());
    }
    if (!foreignToo) return;
    for (const wchar_t* progId : kForeignProgIds)
        if (ProgIdIsOurs(root, classes, progId, program)) SHDeleteKeyW(root, (classes + progId).c_str());
}

// The Explorer's choice for an extension is ours when it names one of our
// ProgIDs that runs this program, or the program file itself.
void RemoveFileExtChoices(HKEY root, const std::wstring& program) {
    for (const FileType& t : kTypes) {
        const std::wstring key = std::wstring(kFileExts) + t.extension;
        // An extension without a recorded choice is left alone.
        const std::wstring choice = ReadText(root, key + L"\\UserChoice", L"Progid");
        if (choice.empty()) continue;
        // The file name form is the one WriteAssociations stores on Windows XP. The ProgID form is
        // checked against the current user's classes whichever root is being cleaned.
        const bool ours = Lower(choice) == Lower(FileNameOf(program)) ||
                          (Lower(choice) == Lower(t.progId) && ProgIdIsOurs(HKEY_CURRENT_USER, L"SOFTWARE\\Classes\\",
                                                                            t.progId, program));
        // Deletes the extension's whole FileExts key with its subkeys, not only UserChoice.
        if (ours) SHDeleteKeyW(root, key.c_str());
    }
}

// Fills in one type below the given root; a null value name means the key's default value. For
// .apk this gives the class "apkfile" with its open command and icon, and then ".apk" pointing to
// "apkfile".
void WriteClasses(HKEY root, const FileType& t, const std::wstring& program) {
    const std::wstring classes = L"SOFTWARE\\Classes\\", progId = classes + t.progId;
    WriteText(root, progId, nullptr, L"Android安装程序");
    // The quotes keep a program path or file path with blanks together as one argument; the shell
    // puts the opened file in place of %1.
    WriteText(root, progId + L"\\shell\\open\\command", nullptr, L"\"" + program + L"\" \"%1\"");
    WriteText(root, progId + L"\\DefaultIcon", nullptr, program);
    WriteText(root, progId + L"\\shell\\open", nullptr, L"用Tobrelin游戏助手打开");
    WriteText(root, classes + t.extension, nullptr, t.progId);
}

void WriteMuiCache(const std::wstring& program) {
    const wchar_t* const cache = L"SOFTWARE\\Microsoft\\Windows\\ShellNoRoam\\MUICache";
    // The value's name is the full program path. The check is needed because WriteText would
    // otherwise create the missing key.
    if (KeyExists(HKEY_CURRENT_USER, cache)) WriteText(HKEY_CURRENT_USER, cache, program.c_str(), L"Tobrelin游戏助手");
}

}  // namespace

std::wstring OsNameOf(DWORD major, DWORD minor, DWORD build, bool wow64, bool workstation) {
    const std::wstring bits = wow64 ? L"_64" : L"_32";
    if (major == 6 && minor == 1)
        return workstation ? (wow64 ? L"win7_64" : L"win7_32") : (wow64 ? L"win2008_server_64" : L"win2008_server");
    if (major == 6 && minor == 0)
        return workstation ? (wow64 ? L"vista_64" : L"vista_32") : (wow64 ? L"win2008_server_64" : L"win2008_server");
    if (major == 6 && minor == 2) {
        // Early builds get names of their own: with wow64 set, 7920 gives "Windows 8
        // Milestone2_64", while 7950 fits no range and gives "Windows 8_64".
        if (build == 7867) return L"Windows 8 Milestone1" + bits;
        if (build >= 7910 && build <= 7947) return L"Windows 8 Milestone2" + bits;
        if (build == 7955) return L"Windows 8 Milestone3" + bits;
        return L"Windows 8" + bits;
    }
    if (major == 5 && (minor == 1 || minor == 2)) {
        if (wow64) return L"windows_xp_64";
        return workstation ? L"windows_xp_32" : L"win2003_server";
    }
    if (major == 5 && minor == 0) return L"win2000";
    return std::wstring();
}

BOOL IsRunningOnWow64() {
    using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
    static const IsWow64Fn isWow64 = reinterpret_cast<IsWow64Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    // A failed call counts as not running under Wow64. A native 64-bit process gets FALSE as well.
    if (isWow64 && !isWow64(GetCurrentProcess(), &wow64)) return FALSE;
    return wow64;
}

std::wstring GetOsName() {
    OSVERSIONINFOEXW info{};
    // GetVersionExW requires the size to be set first; the size of the EX structure is what makes
    // it fill in wProductType.
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return std::wstring();
#pragma GCC diagnostic pop
    return OsNameOf(info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, IsRunningOnWow64() != FALSE,
                    info.wProductType == VER_NT_WORKSTATION);
}

std::wstring DeraVezirCommand(bool registerIt, const std::wstring& systemFolder, const std::wstring& programFolder,
                             const std::wstring& osName) {
    // With "win7_64", system folder "C:\Windows\System32" and program folder "D:\App\",
    // unregistering gives "C:\Windows\System32\regsvr32.exe" /u /s
    // "D:\App\com\x64\QelDeraVezir_x64.dll", both paths in quotes.
    const wchar_t* file = osName.find(L"64") != std::wstring::npos ? L"com\\x64\\QelDeraVezir_x64.dll"
                                                                    : L"com\\x86\\QelDeraVezir.dll";
    return L"\"" + systemFolder + L"\\regsvr32.exe\" " + (registerIt ? L"/s " : L"/u /s ") + L"\"" + programFolder +
           file + L"\"";
}

// The Explorer's choices go first: whether they are ours is read from the
// classes that follow.
void RemoveOwnAssociations(const std::wstring& programPath) {
    RemoveFileExtChoices(HKEY_CURRENT_USER, programPath);
    RemoveFileExtChoices(HKEY_LOCAL_MACHINE, programPath);
    RemoveFromClasses(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\", programPath, true);
    // HKEY_CLASSES_ROOT is the merged view of the machine's and the user's classes and holds the
    // types directly, hence the empty prefix.
    RemoveFromClasses(HKEY_CLASSES_ROOT, L"", programPath, false);
    RemoveFromClasses(HKEY_CURRENT_USER, L"SOFTWARE\\Classes\\", programPath, false);
}

void WriteAssociations(const std::wstring& programPath, const std::wstring& osName) {
    const bool xp = osName.find(L"windows_xp") != std::wstring::npos;
    for (const FileType& t : kTypes) {
        WriteClasses(HKEY_CURRENT_USER, t, programPath);
        const std::wstring choice = std::wstring(kFileExts) + t.extension + L"\\UserChoice";
        // Written only where no choice exists, so a choice the user has made for another program
        // survives.
        if (!KeyExists(HKEY_CURRENT_USER, choice)) WriteText(HKEY_CURRENT_USER, choice, L"Progid", t.progId);
        WriteMuiCache(programPath);
        if (!xp) continue;
        WriteClasses(HKEY_LOCAL_MACHINE, t, programPath);
        // On Windows XP the choice is replaced even when one exists, and it names the program file
        // instead of the ProgID.
        WriteText(HKEY_CURRENT_USER, choice, L"Progid", L"QelPhoneManager.exe");
        WriteMuiCache(programPath);
    }
}
