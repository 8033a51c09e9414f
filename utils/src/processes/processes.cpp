// Finding and ending processes by executable name, and the caller's parent.
#include "QelUtils.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <cwchar>

namespace {

// Other firms' phone managers, which fight ours for the phone's adb link.
const wchar_t kRelativeManagers[8][32] = {
    L"MoloAndroid.exe",      L"gfan_assistant.exe", L"Android PC Suite.exe",
    L"AndroidInterface.exe", L"AppAssistant.exe",   L"QQMobileMaster.exe",
    L"QQPhoneManager.exe",   L"360MobileMgr.exe",
};

// Calls visit for every process in a fresh snapshot until it returns false;
// false when no snapshot could be taken.
template <typename Visit>
bool WalkProcesses(Visit visit) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        // Stopping early still counts as a completed walk, and the snapshot handle is closed on
        // this path too.
        if (!visit(entry)) break;
    }
    CloseHandle(snapshot);
    return true;
}

bool SameExeName(const PROCESSENTRY32W& entry, const wchar_t* exeName) {
    // szExeFile holds the bare file name without a folder, so callers must pass just that; case is
    // ignored.
    return _wcsicmp(entry.szExeFile, exeName) == 0;
}

}  // namespace

int QelUtilsBase::EnableDebugPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return 0;
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The privilege's identifier is looked up by name because it can differ from one system start
    // to the next. The adjustment runs only if that lookup succeeded.
    BOOL adjusted = LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid) &&
                    AdjustTokenPrivileges(token, FALSE, &privileges, sizeof privileges, nullptr, nullptr);
    CloseHandle(token);
    return adjusted ? 1 : 0;
}

// Ends each process of that name it can open. The result tells whether the process list could be
// walked, not whether a process was ended: no match, or one that refuses to open, still gives 1.
int QelUtilsBase::KillProcess(const wchar_t* exeName, int spareSelf) {
    if (!EnableDebugPrivilege()) return 0;
    if (!exeName) return 1;
    const DWORD self = ::GetCurrentProcessId();
    bool walked = WalkProcesses([&](const PROCESSENTRY32W& entry) {
        // With spareSelf set, a program can end other instances of its own executable and survive
        // the walk.
        if (!SameExeName(entry, exeName) || (spareSelf && entry.th32ProcessID == self)) return true;
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID);
        if (process) {
            TerminateProcess(process, static_cast<UINT>(-1));
            CloseHandle(process);
        }
        // Continuing after a match is what reaches further instances of the same name.
        return true;
    });
    return walked ? 1 : 0;
}

// Returns the first match in snapshot order when several instances run. Zero can stand for "none"
// because the system gives that id to its idle process.
unsigned long QelUtilsBase::GetProcessId(const wchar_t* exeName) {
    if (!exeName || !exeName[0]) return 0;
    unsigned long found = 0;
    WalkProcesses([&](const PROCESSENTRY32W& entry) {
        if (!SameExeName(entry, exeName)) return true;
        found = entry.th32ProcessID;
        return false;
    });
    return found;
}

int QelUtilsBase::FindProcess(const wchar_t* exeName) {
    if (!exeName || !exeName[0]) return 0;
    bool found = false;
    WalkProcesses([&](const PROCESSENTRY32W& entry) {
        // Each visit overwrites found, which is sound only because the walk stops at the first
        // match.
        found = SameExeName(entry, exeName);
        return !found;
    });
    return found ? 1 : 0;
}

int QelUtilsBase::RelativeProcessCheck() {
    for (const wchar_t* name : kRelativeManagers) {
        // Each name takes a snapshot of its own, so a check that finds nothing walks the process
        // list eight times.
        if (FindProcess(name)) return 1;
    }
    return 0;
}

unsigned long QelUtilsBase::GetCurrentProcessParentId() {
    using QueryProc = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    // ntdll is already loaded in every process, so a plain handle lookup is enough and there is no
    // reference to release.
    HMODULE ntdll = GetModuleHandleW(L"Ntdll");
    auto query = ntdll ? reinterpret_cast<QueryProc>(
                             reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationProcess")))
                       : nullptr;
    if (!query) return 0;
    HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, ::GetCurrentProcessId());
    if (!self) return 0;
    // The documented record hides the parent in its last reserved field.
    struct {
        // Order and field widths must match what the system call fills in, as it checks the size
        // passed. With the compiler's natural padding this comes to 24 bytes in a 32-bit build and
        // 48 in a 64-bit one.
        NTSTATUS exitStatus;
        void* pebBaseAddress;
        ULONG_PTR affinityMask;
        LONG basePriority;
        ULONG_PTR uniqueProcessId;
        ULONG_PTR inheritedFromUniqueProcessId;
    } info{};
    ULONG got = 0;
    NTSTATUS status = query(self, ProcessBasicInformation, &info, sizeof info, &got);
    CloseHandle(self);
    // Negative status values are errors. The id is recorded at creation, so the parent may have
    // ended and the number may since belong to another process.
    return status >= 0 ? static_cast<unsigned long>(info.inheritedFromUniqueProcessId) : 0;
}
