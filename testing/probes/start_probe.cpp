// Starts itself again and again as a child with piped output, as the
// product starts adb, and reports every start that CreateProcessW refused
// (with its error and how long the call took) or whose child did not print
// its line and end with 0. Used by tools/wine/probe-process-start.sh.
//   start_probe.exe <starts>     start_probe.exe child
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The child's output until it closes its end.
std::string ReadAll(HANDLE pipe) {
    std::string text;
    char piece[256];
    DWORD got = 0;
    while (ReadFile(pipe, piece, sizeof piece, &got, nullptr) && got) text.append(piece, got);
    return text;
}

// One start; false, reported, when it did not start or its child misbehaved.
bool StartOnce(const std::wstring& self, int number) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 1024)) {
        printf("start %d: no pipe, error %lu\n", number, GetLastError());
        return false;
    }
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = write;
    PROCESS_INFORMATION process = {};
    std::wstring line = L"\"" + self + L"\" child";
    const ULONGLONG before = GetTickCount64();
    const BOOL started =
        CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    const DWORD error = GetLastError();
    CloseHandle(write);
    bool good = started != 0;
    if (!started) {
        printf("start %d: CreateProcessW failed, error %lu, after %llu ms\n", number, error,
               GetTickCount64() - before);
    } else {
        const std::string out = ReadAll(read);
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        good = code == 0 && out.find("started") != std::string::npos;
        if (!good) printf("start %d: the child ended with %lu and printed \"%s\"\n", number, code, out.c_str());
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(read);
    fflush(stdout);
    return good;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && wcscmp(argv[1], L"child") == 0) {
        printf("started\n");
        return 0;
    }
    const int starts = argc > 1 ? _wtoi(argv[1]) : 100;
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    int failed = 0;
    for (int number = 1; number <= starts; ++number) failed += StartOnce(self, number) ? 0 : 1;
    printf("%d starts, %d failed\n", starts, failed);
    return failed == 0 ? 0 : 1;
}
