/*
 * Starts a child process with each output stream on its own pipe, drains both on threads while
 * waiting, and returns the texts with the exit code. A child that outlives the timeout is ended,
 * and what it wrote before is kept.
 */
#include "process_capture.h"

#include <thread>

namespace qel_phone {

namespace {

void ReadAll(HANDLE pipe, std::string& text) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
}

// Builds the block CreateProcessW expects: each entry ends in a zero, and one further zero closes
// the list.
std::wstring EnvironmentWith(const std::vector<std::wstring>& extra) {
    std::wstring block;
    wchar_t* current = GetEnvironmentStringsW();
    for (const wchar_t* entry = current; *entry; entry += wcslen(entry) + 1) {
        block.append(entry);
        block.push_back(L'\0');
    }
    FreeEnvironmentStringsW(current);
    for (const std::wstring& entry : extra) {
        block.append(entry);
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ~Pipe() {
        if (read) CloseHandle(read);
        if (write) CloseHandle(write);
    }
    bool Open() {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        // Only the write end may be inherited; the read end stays with this process.
        return CreatePipe(&read, &write, &sa, 0) && SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    void CloseWrite() {
        CloseHandle(write);
        write = nullptr;
    }
};

}  // namespace

Captured RunCaptured(const std::wstring& commandLine, DWORD timeoutMs,
                     const std::vector<std::wstring>& extraEnvironment) {
    Captured result;
    Pipe out, err;
    if (!out.Open() || !err.Open()) return result;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out.write;
    startup.hStdError = err.write;
    std::wstring environment = EnvironmentWith(extraEnvironment);
    // CreateProcessW may modify its command line, so it gets a writable copy.
    std::wstring command = commandLine;
    PROCESS_INFORMATION process{};
    result.started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                                    &environment[0], nullptr, &startup, &process) != FALSE;
    // Our copies of the write ends must go before reading starts, or the readers would never see
    // the end of the output.
    out.CloseWrite();
    err.CloseWrite();
    if (!result.started) return result;
    // Two readers are needed: a child blocked on one full pipe would otherwise never finish the
    // other.
    std::thread errorReader(ReadAll, err.read, std::ref(result.err));
    std::thread outputReader(ReadAll, out.read, std::ref(result.out));
    if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        // Termination is asynchronous; the wait makes the exit code final before it is read.
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    outputReader.join();
    errorReader.join();
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return result;
}

}  // namespace qel_phone
