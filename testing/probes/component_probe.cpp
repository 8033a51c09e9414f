// A second process for the component upkeep: it loads the utility library
// beside it, so the upkeep takes its components from this folder. "check"
// starts the upkeep and answers "done" once the upkeep's thread has ended.
#include "QelUtils.h"
#include "command_loop.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace {

std::set<DWORD> ThreadsOfThisProcess() {
    std::set<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(entry.th32ThreadID);
    CloseHandle(snapshot);
    return ids;
}

// The upkeep closes its thread handle at once; its thread is found as the
// one that was not there before.
void CheckAndWait() {
    const std::set<DWORD> before = ThreadsOfThisProcess();
    QelUtilsBase::CheckQelComponent();
    for (DWORD id : ThreadsOfThisProcess()) {
        if (before.count(id)) continue;
        HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
        if (!thread) continue;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

}  // namespace

int main() {
    return qel_probe::RunCommandLoop([](const std::string& command) -> std::string {
        if (command != "check") return "unknown command";
        CheckAndWait();
        return "done";
    });
}
