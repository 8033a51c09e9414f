/*
 * Runs this test program again from another folder, with its DLLs and chosen items copied there,
 * and returns the copy's exit code. RunInOwnFolder does so when an environment variable lists the
 * items; it clears the variable first, because the copy inherits the environment and would
 * otherwise copy itself again. RunDisabledCasesInCopy picks the cases by a filter instead. Both go
 * through RunCopy, which returns only after the copy has ended.
 */
#include "support/program_copy.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

#include "support/test_process.h"
#include "support/test_files.h"

namespace qel_test {

namespace {

const wchar_t kOwnFolderVariable[] = L"QEL_TEST_OWN_FOLDER";

std::wstring ProgramFolder() {
    const std::wstring home = BesideTest(L"");
    // Cuts off the last character, the separator, since the callers add their own backslash.
    return home.substr(0, home.size() - 1);
}

std::vector<std::wstring> SplitItems(const std::wstring& text) {
    std::vector<std::wstring> items;
    // Empty items are skipped: "a,,b" gives a and b. After the last item the position becomes size
    // + 1, which ends the loop.
    for (size_t at = 0; at <= text.size();) {
        const size_t comma = std::min(text.find(L',', at), text.size());
        if (comma > at) items.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return items;
}

// The arguments of this process, each in double quotes.
std::wstring OwnArguments() {
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring text;
    // Starts at 1 to leave out the program's name, which RunCopy replaces by the copy's path.
    for (int i = 1; args && i < count; ++i) text += L" \"" + std::wstring(args[i]) + L"\"";
    if (args) LocalFree(args);
    return text;
}

// Copies the program and the items into `folder` and runs it there with
// `arguments`; the copy's exit code, -1 when it could not start.
int RunCopy(const std::wstring& folder, const std::vector<std::wstring>& items, const std::wstring& arguments) {
    const std::wstring base = ProgramFolder();
    CopyFolderFiles(base, folder, L"*.dll");
    for (const std::wstring& item : items) {
        // A folder item brings only the files directly in it. A failed copy of an item is not
        // reported here; only the program's own copy decides about -1.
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
    std::wstring command = L"\"" + copy + L"\"" + arguments;
    // Whatever the copy leaves running (a hung adb, an agent) ends with it,
    // so that nothing keeps the test's output open.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Started suspended so that it is in the job before it runs; a process it started earlier
    // would escape the job. Inherited handles let it write to the same output.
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
    // Closing the last handle ends what still runs in the job, so this comes after the exit code
    // is read.
    if (job) CloseHandle(job);
    return static_cast<int>(code);
}

// The pictures of screenshot tests stay beside the build's test programs,
// where they are looked for.
void KeepPictures(const std::wstring& copy) {
    const std::wstring from = copy + L"\\test-output", to = ProgramFolder() + L"\\test-output";
    WIN32_FIND_DATAW found;
    HANDLE walk = FindFirstFileW((from + L"\\*").c_str(), &found);
    if (walk == INVALID_HANDLE_VALUE) return;
    CreateDirectoryW(to.c_str(), nullptr);
    do {
        const std::wstring name = found.cFileName;
        // Only the folders in test-output are kept, each with its direct files; files lying loose
        // in it are not.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..")
            CopyFolderFiles(from + L"\\" + name, to + L"\\" + name, L"*");
    } while (FindNextFileW(walk, &found));
    FindClose(walk);
}

}  // namespace

void CopyFolderFiles(const std::wstring& from, const std::wstring& to, const wchar_t* pattern) {
    // Makes one level only, so the parent must exist. A folder that is already there is no
    // problem.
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
    // Widens character by character, which is right for ASCII only. The filter is not quoted, so a
    // space would split it.
    return RunCopy(folder, items,
                   L" --gtest_also_run_disabled_tests --gtest_filter=" + std::wstring(filter.begin(), filter.end()));
}

bool RunInOwnFolder(int& code) {
    wchar_t value[1024];
    const DWORD length = GetEnvironmentVariableW(kOwnFolderVariable, value, 1024);
    // A value too long for the buffer returns the size needed, so 1024 or more counts as not set.
    // On false the code is left untouched.
    if (length == 0 || length >= 1024) return false;
    // The copy runs its cases itself.
    SetEnvironmentVariableW(kOwnFolderVariable, nullptr);
    // Must outlive KeepPictures, which still reads from the folder.
    TempDir folder;
    code = RunCopy(folder.Path(), SplitItems(value), OwnArguments());
    KeepPictures(folder.Path());
    return true;
}

}  // namespace qel_test
