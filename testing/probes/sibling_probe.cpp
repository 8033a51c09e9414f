// A second process for the process and notice tests. With the argument
// "cmd" it answers one command per input line: it calls the utility
// library's process, adb-path and sibling functions in its own process and
// plays windows (a sibling's or the main program's), printing every
// WM_COPYDATA and WM_USER-range message they receive. Without arguments, as
// the shell starts the download manager, it only shows that sibling's
// window until the window is closed.
#include "QelUtils.h"
#include "support/test_files.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const wchar_t kProbeClass[] = L"QelProbeWindow";
// Both are posted to the thread with no window, and RunCommands takes them out before dispatch.
// Their numbers also lie in the range ProbeWindowProc prints, so the same number addressed to a
// window is printed as a received message.
const UINT kCommandMessage = WM_APP + 1;
const UINT kInputEnded = WM_APP + 2;

// Filled by "window" and emptied by "close". A window that WM_CLOSE destroyed keeps its entry
// until then.
std::vector<HWND> g_windows;

using qel_test::Utf8;
using qel_test::Wide;

void Print(const std::string& line) {
    printf("%s\n", line.c_str());
    // Piped output is buffered in blocks, so without the flush a reader waiting for this line
    // could wait forever.
    fflush(stdout);
}

// Received characters as UTF-8, each zero character written as "\0".
std::string CopiedText(const COPYDATASTRUCT* data) {
    const wchar_t* chars = static_cast<const wchar_t*>(data->lpData);
    std::string text;
    // The length comes from cbData, not from a terminating zero, so zeros inside or at the end
    // show: 6 bytes holding a, b and zero print as "ab\0".
    for (DWORD i = 0; i < data->cbData / 2; ++i)
        text += chars[i] ? Utf8(std::wstring(1, chars[i])) : std::string("\\0");
    return text;
}

LRESULT CALLBACK ProbeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // Printed inside the call, because the sender's data is valid only until WM_COPYDATA
        // returns.
        Print("copydata " + std::to_string(data->dwData) + " " + std::to_string(data->cbData) + " " +
              CopiedText(data));
        return TRUE;
    }
    // Stops below 0xC000, where registered messages begin; those get the default handling.
    // InSendMessage is true only for a message that another thread or process sent.
    if (message >= WM_USER && message < 0xC000) {
        Print("message " + std::to_string(message) + " " + std::to_string(wParam) + " " +
              std::to_string(lParam) + (InSendMessage() ? " sent" : " posted"));
        return 0;
    }
    // No quit message is posted here: in command mode the loop must outlive its windows.
    if (message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterClassNamed(const wchar_t* name) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ProbeWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = name;
    // Several "window" commands may name one class, so a class that exists already counts as
    // success.
    return RegisterClassW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND MakeWindow(const std::wstring& className, const std::wstring& title) {
    if (!RegisterClassNamed(className.c_str())) return nullptr;
    // Without WS_VISIBLE the window can be found and receives messages but does not appear on the
    // screen.
    return CreateWindowExW(0, className.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Text after the first n space-separated words of a command.
std::string Rest(const std::string& command, int n) {
    // For "window - My title" and n = 2 the position goes from 0 to 7 to 9, which leaves "My
    // title" with its space. With too few words the result is empty.
    size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; ++i) {
        at = command.find(' ', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? std::string() : command.substr(at);
}

// Counts from 0, so word 0 is the verb. A missing word is empty, which atoi turns into 0 for the
// numeric arguments.
std::string Word(const std::string& command, int n) {
    std::string rest = Rest(command, n);
    return rest.substr(0, rest.find(' '));
}

// The filter callback has no parameter for context, so Answer leaves the reply here before it
// makes the call.
int g_filterAnswer;

int Filter(const wchar_t* adbPath) {
    // Each path offered gives a line of its own ahead of the command's answer, so a reader must
    // expect "filter" lines before the reply.
    Print("filter " + Utf8(adbPath));
    return g_filterAnswer;
}

std::string PathReply(const wchar_t* path) { return path ? Utf8(path) : "(null)"; }

using Notice = void (*)(unsigned, WPARAM, LPARAM, int);

Notice NoticeNamed(const std::string& name) {
    if (name == "installer") return QelUtilsBase::NoticeQelInstaller;
    if (name == "update") return QelUtilsBase::NoticeQelUpdate;
    if (name == "guide") return QelUtilsBase::NoticeQelGuide;
    if (name == "download") return QelUtilsBase::NoticeQelDownload;
    if (name == "pause") return QelUtilsBase::NoticeQelPauseDownTask;
    if (name == "remove") return QelUtilsBase::NoticeQelRemoveDownTask;
    if (name == "resume") return QelUtilsBase::NoticeQelResumeDownTask;
    return nullptr;
}

// Runs on the main thread, which made the windows; DestroyWindow works only on the thread that
// created a window.
std::string Answer(const std::string& command) {
    const std::string verb = Word(command, 0);
    if (verb == "window") {
        std::string cls = Word(command, 1);
        HWND window = MakeWindow(cls == "-" ? kProbeClass : Wide(cls), Wide(Rest(command, 2)));
        if (!window) return "fail";
        g_windows.push_back(window);
        return "ok";
    }
    if (verb == "close") {
        for (HWND window : g_windows) DestroyWindow(window);
        g_windows.clear();
        return "ok";
    }
    if (verb == "instance") {
        // Kept in a local string so that the pointer into it stays valid and writable during the
        // call; with no text it points at the terminating zero.
        std::wstring line = Wide(Rest(command, 2));
        return std::to_string(
            QelUtilsBase::CheckInstanceIsAlreadyExisted(Wide(Word(command, 1)).c_str(), &line[0]));
    }
    if (verb == "find") return std::to_string(QelUtilsBase::FindProcess(Wide(Rest(command, 1)).c_str()));
    // The number comes before the name because the name takes the rest of the line: "kill 3 my
    // tool.exe" passes "my tool.exe" and 3.
    if (verb == "kill")
        return std::to_string(
            QelUtilsBase::KillProcess(Wide(Rest(command, 2)).c_str(), atoi(Word(command, 1).c_str())));
    if (verb == "parent") return std::to_string(QelUtilsBase::GetCurrentProcessParentId());
    if (verb == "pid") return std::to_string(GetCurrentProcessId());
    if (verb == "adbpath" || verb == "qeladbpath") {
        const std::string mode = Word(command, 1);
        // "none" passes no filter, "accept" a filter that answers 1, and any other word a filter
        // that answers 0.
        g_filterAnswer = mode == "accept";
        int (*filter)(const wchar_t*) = mode == "none" ? nullptr : Filter;
        return PathReply(verb == "adbpath" ? QelUtilsBase::GetCurrentAdbProcessPath(filter)
                                           : QelUtilsBase::GetCurrentQelAdbProcessPath(filter));
    }
    if (verb == "notice") {
        Notice notice = NoticeNamed(Word(command, 1));
        if (!notice) return "unknown notice";
        notice(static_cast<unsigned>(atoi(Word(command, 2).c_str())), atoi(Word(command, 3).c_str()),
               atoi(Word(command, 4).c_str()), atoi(Word(command, 5).c_str()));
        return "ok";
    }
    if (verb == "sendmsg") return std::to_string(QelUtilsBase::SendMsg(Wide(Rest(command, 1)).c_str()));
    return "unknown command";
}

// Reading blocks, so it has its own thread; the main thread must keep handling messages, or
// another process that sends one to a window here would hang.
DWORD WINAPI ReadInput(LPVOID mainThread) {
    const DWORD thread = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(mainThread));
    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        // The string now belongs to RunCommands, which deletes it after answering.
        PostThreadMessageW(thread, kCommandMessage, 0, reinterpret_cast<LPARAM>(new std::string(line)));
    }
    // Posted messages keep their order, so the commands read before the end of input are answered
    // first.
    PostThreadMessageW(thread, kInputEnded, 0, 0);
    return 0;
}

int RunCommands() {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists before input comes
    const DWORD self = GetCurrentThreadId();
    // Closing the handle does not stop the thread; nothing waits for it, and it ends with the
    // process.
    CloseHandle(CreateThread(nullptr, 0, ReadInput, reinterpret_cast<LPVOID>(static_cast<ULONG_PTR>(self)),
                             0, nullptr));
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The window test keeps a message meant for a window, even one with the same number, on
        // its way to the window procedure.
        if (!msg.hwnd && msg.message == kInputEnded) break;
        if (!msg.hwnd && msg.message == kCommandMessage) {
            std::string* command = reinterpret_cast<std::string*>(msg.lParam);
            const bool quit = *command == "quit";
            if (!quit) Print(Answer(*command));
            delete command;
            if (quit) break;
            continue;
        }
        DispatchMessageW(&msg);
    }
    return 0;
}

// What the shell starts as the download manager: its window, until closed.
int ShowDownloadManager() {
    HWND window = MakeWindow(L"Farnwick", L"Tobrelin下载管理器");
    if (!window) return 1;
    // The window procedure posts no quit message, so the loop asks before each wait whether the
    // window still exists.
    MSG msg;
    while (IsWindow(window) && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // Any other argument leads to the window too, so only an exact "cmd" starts reading input.
    const bool commands = argv && argc > 1 && wcscmp(argv[1], L"cmd") == 0;
    LocalFree(argv);
    return commands ? RunCommands() : ShowDownloadManager();
}
