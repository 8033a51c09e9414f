#include "main/start_up.h"

#include "main/GlobalRecords.h"

#include <shellapi.h>

bool ParsePackageArgument(const wchar_t* commandLine) {
    g_strPendingPackage.clear();
    if (!commandLine || !*commandLine) return false;
    const std::wstring line(commandLine);
    if (line.find(L"tobrelin://") != std::wstring::npos) return false;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine, &argc);
    if (!argv) return false;
    LocalFree(argv);
    if (argc < 1) return false;

    const std::wstring withoutLast = line.substr(0, line.size() - 1);
    const size_t dot = withoutLast.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    const std::wstring ext = withoutLast.substr(dot + 1);
    bool known = false;
    for (const wchar_t* kind : {L"apk", L"gpk", L"gsv"}) known = known || _wcsicmp(ext.c_str(), kind) == 0;
    if (!known) return false;
    // A package needs a path to hand on: a command line without a quoted
    // argument names none.
    g_strPendingPackage = GetQuotedArgument(commandLine);
    return !g_strPendingPackage.empty();
}

std::wstring GetQuotedArgument(const wchar_t* commandLine) {
    const std::wstring line(commandLine ? commandLine : L"");
    if (line.find(L'"') == std::wstring::npos) return {};
    const std::wstring withoutLast = line.substr(0, line.size() - 1);
    const size_t quote = withoutLast.rfind(L'"');
    return quote == std::wstring::npos ? std::wstring() : withoutLast.substr(quote + 1);
}

void AllowMessagesThroughFilter() {
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (!user32) return;
    using FilterFunc = BOOL(WINAPI*)(UINT, DWORD);
    auto filter = reinterpret_cast<FilterFunc>(reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilter")));
    if (filter) {
        filter(WM_DROPFILES, 1);
        filter(WM_COPYDATA, 1);
        filter(0x49, 1);
    }
    FreeLibrary(user32);
}

bool SendHandOver(HWND target, const std::wstring& text) {
    // The sender names a window of its own: by it the running instance
    // tells its own second start from any other program.
    HWND sender = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    COPYDATASTRUCT data{};
    data.dwData = 0;
    data.cbData = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    data.lpData = const_cast<wchar_t*>(text.data());
    DWORD_PTR answer = 0;
    const bool answered = SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender),
                                              reinterpret_cast<LPARAM>(&data), SMTO_BLOCK | SMTO_ABORTIFHUNG,
                                              kHandOverTimeoutMs, &answer) != 0;
    if (sender) DestroyWindow(sender);
    return answered;
}
