#include "program_copy.h"

#include <windows.h>

#include "child_process.h"
#include "test_files.h"

namespace qel_test {

void CopyFolderFiles(const std::wstring& from, const std::wstring& to, const wchar_t* pattern) {
    CreateDirectoryW(to.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE walk = FindFirstFileW((from + L"\\" + pattern).c_str(), &found);
    if (walk == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            CopyFileTo(from + L"\\" + found.cFileName, to + L"\\" + found.cFileName);
    } while (FindNextFileW(walk, &found));
    FindClose(walk);
}

int RunDisabledCasesInCopy(const std::wstring& folder, const std::vector<std::wstring>& items,
                           const std::string& filter) {
    const std::wstring home = BesideTest(L"");
    const std::wstring base = home.substr(0, home.size() - 1);
    CopyFolderFiles(base, folder, L"*.dll");
    for (const std::wstring& item : items) {
        const DWORD attributes = GetFileAttributesW((base + L"\\" + item).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            CopyFolderFiles(base + L"\\" + item, folder + L"\\" + item, L"*");
        else
            CopyFileTo(base + L"\\" + item, folder + L"\\" + item);
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring name = self;
    name = name.substr(name.find_last_of(L'\\') + 1);
    const std::wstring copy = folder + L"\\" + name;
    if (!CopyFileTo(self, copy)) return -1;
    std::wstring command = L"\"" + copy + L"\" --gtest_also_run_disabled_tests --gtest_filter=" +
                           std::wstring(filter.begin(), filter.end());
    // Whatever the copy leaves running (a hung adb, an agent) ends with it,
    // so that nothing keeps the test's output open.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, folder.c_str(),
                        &startup, &process)) {
        if (job) CloseHandle(job);
        return -1;
    }
    if (job) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (job) CloseHandle(job);
    return static_cast<int>(code);
}

}  // namespace qel_test
