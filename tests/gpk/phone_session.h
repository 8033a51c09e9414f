// What the package library's tests share: the simulated phone with the adb
// lines it was asked, and a stand-in for the main window that records the
// progress the library posts to it.
#pragma once

#include "phone_fixture.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The adb double's calls of this test process, arguments only, in order;
// the engine's own adb calls are left out.
std::vector<std::string> AdbCalls(const PhoneFolder& phone);

// A phone on the cable that adb reaches, its daemon running.
void MakeReady(const PhoneFolder& phone);

struct InstallProgress {
    int taskId;
    std::wstring state;
    int percent;
    LPARAM lParam;
};

// The window titled "Tobrelin游戏助手".
class ReceiverWindow {
public:
    ReceiverWindow();
    ~ReceiverWindow();
    ReceiverWindow(const ReceiverWindow&) = delete;
    ReceiverWindow& operator=(const ReceiverWindow&) = delete;

    HWND Handle() const { return window_; }

    // Runs work on a second thread while this one handles the window's
    // messages; every message posted before work returned is handled.
    unsigned Run(const std::function<unsigned()>& work);

    std::vector<InstallProgress> installs;  // UM_INSTALL_PROGRESS
    std::vector<std::string> copies;        // UM_COPY_PROGRESS texts (code page 936)
    std::vector<std::string> stages;        // WM_USER+286 texts
    std::vector<UINT> notices;              // any other message of WM_USER and above

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
};

// An environment variable of this process (the library reads its waits
// there) for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) { SetEnvironmentVariableW(name, value); }
    ~ScopedVariable() { SetEnvironmentVariableW(name_, nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* name_;
};

// Texts handed to an install request's message call-back.
std::vector<std::wstring>& CallBackTexts();
void RecordText(const wchar_t* text, int progress);

// Wide text of code page 936 bytes, for the copy progress texts.
std::wstring FromGbk(const std::string& text);
