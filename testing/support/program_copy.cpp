#include "program_copy.h"

#include <windows.h>

#include "test_files.h"

namespace qel_test {

namespace {

void CopyFiles(const std::wstring& from, const std::wstring& to, const wchar_t* pattern) {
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

}  // namespace

int RunInProgramFolderCopy(const std::wstring& gtestFilter) {
    wchar_t self[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring program(self);
    const std::wstring source = program.substr(0, program.rfind(L'\\'));
    TempDir folder;
    CopyFiles(source, folder.Path(), L"*.dll");
    for (const wchar_t* sub : {L"skin", L"drv", L"wdj"}) CopyFiles(source + L"\\" + sub, folder / sub, L"*");
    const std::wstring copy = folder / program.substr(program.rfind(L'\\') + 1);
    if (!CopyFileTo(program, copy)) return -2;
    std::wstring command = L"\"" + copy + L"\" --gtest_also_run_disabled_tests --gtest_filter=" + gtestFilter;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, folder.Path().c_str(), &startup,
                        &process))
        return -2;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

}  // namespace qel_test
