// A stand-in for the main program's window: the title by which the library
// finds it, the texts sent to it, and the unpack notices posted to it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class MainWindowDouble {
public:
    static constexpr UINT kUnpackNotice = 0x824;

    MainWindowDouble() {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"QelMainWindowDouble";
        RegisterClassW(&windowClass);
        window_ = CreateWindowW(L"QelMainWindowDouble", L"Tobrelin游戏助手", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                nullptr, windowClass.hInstance, nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~MainWindowDouble() { DestroyWindow(window_); }
    MainWindowDouble(const MainWindowDouble&) = delete;
    MainWindowDouble& operator=(const MainWindowDouble&) = delete;

    HWND Handle() const { return window_; }
    const std::vector<std::wstring>& Texts() const { return texts_; }

    // Removes the notices waiting in the queue; each points at the one
    // notice text, which holds the latest notice.
    int TakeNotices(std::string& text) {
        MSG message;
        int count = 0;
        while (PeekMessageW(&message, window_, kUnpackNotice, kUnpackNotice, PM_REMOVE)) {
            ++count;
            text = reinterpret_cast<const char*>(message.lParam);
        }
        return count;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<MainWindowDouble*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_COPYDATA && self) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            self->texts_.emplace_back(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
            return 1;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
    std::vector<std::wstring> texts_;
};
