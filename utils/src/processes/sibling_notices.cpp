// The maker's sibling programs (installer, updater, connection guide,
// download manager): single-instance check with hand-over of a second
// start's command line, window-message notices, the text message to the
// main program's window, and opening a web address.
#include "QelUtils.h"

#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

const wchar_t kSiblingClass[] = L"Farnwick";
const wchar_t kMainWindowTitle[] = L"Tobrelin游戏助手";

struct SiblingRow {
    wchar_t title[64];
    wchar_t eventName[32];
    wchar_t exeName[32];
};

enum SiblingIndex { kInstaller = 0, kUpdate = 1, kGuide = 2, kDownload = 3 };

const SiblingRow kSiblings[4] = {
    {L"Tobrelin安卓游戏安装器", L"QelInstallerEvent", L"QelInstaller.exe"},
    {L"Tobrelin在线升级", L"QelUpdateEvent", L"QelUpdate.exe"},
    {L"Tobrelin连接向导", L"QelGuideEvent", L"QelGuide.exe"},
    {L"Tobrelin下载管理器", L"QelDownloadEvent", L"QelDownload.exe"},
};

// The installer's window carries its version after the bare title.
std::wstring WindowTitle(int row) {
    if (row != kInstaller) return kSiblings[row].title;
    wchar_t title[80];
    _snwprintf(title, 80, L"%s %.2f", kSiblings[row].title, QelUtilsBase::GetQelInstallerVersion());
    title[79] = L'\0';
    return title;
}

HWND FindSibling(int row) { return FindWindowW(kSiblingClass, WindowTitle(row).c_str()); }

int FindRow(const wchar_t* title) {
    if (!title) return -1;
    for (int row = 0; row < 4; ++row) {
        if (wcscmp(kSiblings[row].title, title) == 0) return row;
    }
    return -1;
}

void BringWindowToFront(HWND window) {
    if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
    if (IsIconic(window)) SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(GetLastActivePopup(window));
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The command line goes with its terminating zero; a hung sibling is given
// up after ten seconds.
LRESULT SendCommandLine(HWND window, int row, const wchar_t* commandLine) {
    if (!window || !commandLine || !commandLine[0] || !IsWindow(window)) return 0;
    COPYDATASTRUCT data{};
    data.dwData = static_cast<ULONG_PTR>(row);
    data.cbData = static_cast<DWORD>(2 * (wcslen(commandLine) + 1));
    data.lpData = const_cast<wchar_t*>(commandLine);
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                             10000, &answer))
        return 0;
    return static_cast<LRESULT>(answer);
}

bool Deliver(HWND window, unsigned message, WPARAM wParam, LPARAM lParam, int post) {
    if (!window) return false;
    if (post) {
        PostMessageW(window, message, wParam, lParam);
    } else {
        SendMessageW(window, message, wParam, lParam);
    }
    return true;
}

void NoticeSibling(int row, unsigned message, WPARAM wParam, LPARAM lParam, int post) {
    Deliver(FindSibling(row), message, wParam, lParam, post);
}

// Folder of the calling process's executable, without the last backslash.
std::wstring HostExeFolder() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return {};
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash ? std::wstring(path, static_cast<size_t>(slash - path)) : std::wstring();
}

}  // namespace

int QelUtilsBase::CheckInstanceIsAlreadyExisted(const wchar_t* title, wchar_t* commandLine) {
    const int row = FindRow(title);
    if (row < 0) return 0;
    // Held until the process ends: its existence marks the first instance.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, kSiblings[row].eventName);
    if (!event || GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    HWND window = FindSibling(row);
    if (!window) {
        // An earlier instance without a window is stuck: end it and run.
        KillProcess(kSiblings[row].exeName, 1);
        return 0;
    }
    BringWindowToFront(window);
    SendCommandLine(window, row, commandLine);
    return 1;
}

int QelUtilsBase::CheckQelInstallerIsAlreadyExisted() { return FindSibling(kInstaller) ? 1 : 0; }

void QelUtilsBase::NoticeQelInstaller(unsigned message, WPARAM wParam, LPARAM lParam, int post) {
    NoticeSibling(kInstaller, message, wParam, lParam, post);
}

void QelUtilsBase::NoticeQelUpdate(unsigned message, WPARAM wParam, LPARAM lParam, int post) {
    NoticeSibling(kUpdate, message, wParam, lParam, post);
}

void QelUtilsBase::NoticeQelGuide(unsigned message, WPARAM wParam, LPARAM lParam, int post) {
    NoticeSibling(kGuide, message, wParam, lParam, post);
}

void QelUtilsBase::NoticeQelDownload(unsigned message, WPARAM wParam, LPARAM lParam, int post) {
    if (Deliver(FindSibling(kDownload), message, wParam, lParam, post)) return;
    const std::wstring program = HostExeFolder() + L"\\" + kSiblings[kDownload].exeName;
    ShellExecuteW(nullptr, L"open", program.c_str(), nullptr, nullptr, SW_HIDE);
    // No wait: a program that has not made its window yet misses this one.
    Deliver(FindSibling(kDownload), message, wParam, lParam, post);
}

void QelUtilsBase::NoticeQelPauseDownTask(unsigned message, WPARAM wParam, LPARAM lParam, int post) {
    NoticeSibling(kDownload, message, wParam, lParam, post);
}

void QelUtilsBase::NoticeQelRemoveDownTask(unsigned message, WPARAM wParam, LPARAM lParam, int post) {
    NoticeSibling(kDownload, message, wParam, lParam, post);
}

void QelUtilsBase::NoticeQelResumeDownTask(unsigned message, WPARAM wParam, LPARAM lParam, int post) {
    NoticeSibling(kDownload, message, wParam, lParam, post);
}

int QelUtilsBase::SendMsg(const wchar_t* text) {
    if (!text) return 0;
    std::wstring copy = text;
    HWND window = FindWindowW(nullptr, kMainWindowTitle);
    if (!window) return 0;
    // The receiver takes the text by its length alone; no terminator goes.
    COPYDATASTRUCT data{};
    data.dwData = 0;
    data.cbData = static_cast<DWORD>(2 * copy.size());
    data.lpData = &copy[0];
    SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    return 1;
}

void QelUtilsBase::Navigate(const wchar_t* url) {
    HINSTANCE result = ShellExecuteW(nullptr, L"open", url, nullptr, nullptr, SW_SHOWNOACTIVATE);
    if (reinterpret_cast<INT_PTR>(result) <= 32)
        ShellExecuteW(nullptr, L"open", L"iexplore.exe", url, nullptr, SW_SHOWNOACTIVATE);
}
