/*
 * Starts a child process with its standard streams on two pipes and lets a test exchange text
 * lines with it. Start must succeed before lines are written or read; Wait closes the child's
 * input, so no line can be sent after it. Output is gathered in pending_ until a whole line is
 * there, and what follows that line stays for the next ReadLine. ChildrenEnd and BesideTest work
 * without a ChildProcess object.
 */
#include "support/test_process.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

#include <tlhelp32.h>

#include <vector>

namespace qel_test {

// Wait closes the child's input first, so a child that reads to the end of input can leave by
// itself; one still running after two seconds is terminated.
ChildProcess::~ChildProcess() {
    if (info_.hProcess) {
        if (Wait(2000) < 0) TerminateProcess(info_.hProcess, 1);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
    if (out_) CloseHandle(out_);
}

bool ChildProcess::Start(const std::wstring& commandLine) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr;
    if (!CreatePipe(&childIn, &in_, &sa, 0)) return false;
    if (!CreatePipe(&out_, &childOut, &sa, 0)) return false;
    // Our own pipe ends must not be inherited: a child holding a copy of its input's write end
    // would never see that input end.
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    si.hStdError = childOut;
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring cmd = commandLine;
    BOOL ok = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &si, &info_);
    // Wine refuses a start now and then on a loaded machine (error 1359):
    // the failure says so rather than leave a bare "false".
    if (!ok) ADD_FAILURE() << "cannot start " << Utf8(commandLine) << ": error " << GetLastError();
    // Once the child has its copies these are closed here; otherwise the output pipe would stay
    // open after the child ends and ReadLine could not notice the end.
    CloseHandle(childIn);
    CloseHandle(childOut);
    return ok != FALSE;
}

bool ChildProcess::WriteLine(const std::string& line) {
    std::string data = line + "\n";
    DWORD written = 0;
    return in_ && WriteFile(in_, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
           written == data.size();
}

bool ChildProcess::ReadLine(std::string& line, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            // The line end may be "\n" or "\r\n": from "a\r\nb" the caller gets "a", and "b" waits
            // in pending_.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending_.erase(0, end + 1);
            return true;
        }
        DWORD avail = 0;
        // ReadFile would block on an empty pipe, so the pipe is peeked first. The peek fails once
        // the child's end is closed and everything has been read.
        if (!PeekNamedPipe(out_, nullptr, 0, nullptr, &avail, nullptr)) return false;
        if (avail == 0) {
            // The unsigned difference stays right even when the tick count wraps around to zero.
            if (GetTickCount() - start > timeoutMs) return false;
            Sleep(10);
            continue;
        }
        char buf[4096];
        DWORD got = 0;
        if (!ReadFile(out_, buf, sizeof buf, &got, nullptr) || got == 0) return false;
        pending_.append(buf, got);
    }
}

int ChildProcess::Wait(DWORD timeoutMs) {
    if (in_) {
        CloseHandle(in_);
        in_ = nullptr;
    }
    if (WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<int>(code);
}

std::string Ask(ChildProcess& probe, const std::string& command) {
    std::string reply;
    EXPECT_TRUE(probe.WriteLine(command)) << "cannot send " << command;
    EXPECT_TRUE(probe.ReadLine(reply)) << "no reply to " << command;
    return reply;
}

// Handles are opened for all matching children before any wait, which keeps their process ids from
// being reused meanwhile. Only direct children that run at the time of the snapshot are seen.
bool ChildrenEnd(const wchar_t* exeName, DWORD timeoutMs) {
    std::vector<HANDLE> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId() || _wcsicmp(entry.szExeFile, exeName) != 0) continue;
        if (HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID)) children.push_back(child);
    }
    CloseHandle(snapshot);
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    bool ended = true;
    for (HANDLE child : children) {
        const ULONGLONG now = GetTickCount64();
        // All children share one deadline; after it the rest are still checked, with a wait of 0.
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        // The wait stands left of && so that it runs for each child, even after an earlier one has
        // timed out.
        ended = WaitForSingleObject(child, left) == WAIT_OBJECT_0 && ended;
        CloseHandle(child);
    }
    return ended;
}

std::wstring BesideTest(const std::wstring& name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring dir(self);
    // The + 1 keeps the backslash, so name is appended directly.
    return dir.substr(0, dir.find_last_of(L'\\') + 1) + name;
}

}  // namespace qel_test
