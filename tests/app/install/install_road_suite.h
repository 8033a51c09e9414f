// The install road's window, shared by its test programs: the main window
// with the simulated phone and the web stand-in, the timers' periods
// shortened through the qelSet.ini of the program folder's copy the cases
// run in; a pump that notes every state a row goes through and whether two
// rows were ever busy at once; and finished downloads added as rows.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "tasks/QelListDlg.h"
#include "phone_window_suite.h"
#include "download_engine.h"
#include "install/install_worker.h"
#include "device/phone_link_state.h"
#include "support/web_standin.h"

namespace install_road {

using qel_test::WebStandIn;

inline const DWORD kWaitMs = 180000;  // a whole install runs a few dozen Windows processes

inline std::wstring ProgramFolder() { return CCommonHelper().GetAppDir(); }
inline std::wstring SettingsFile() { return ProgramFolder() + L"\\qelSet.ini"; }

inline _tagTaskInfo* RowOf(CListCtrl& list, const wchar_t* packageName) {
    for (int row = 0; row < list.GetItemCount(); ++row) {
        auto* item = reinterpret_cast<_tagTaskInfo*>(list.GetItemData(row));
        if (item && item->packageName == packageName) return item;
    }
    return nullptr;
}

inline bool Busy(const CString& state) {
    for (const wchar_t* word : {L"正在检测", L"正在安装", L"正在解压", L"正在复制"})
        if (state.Find(word) >= 0) return true;
    return false;
}

// The statistics events of one package, found by its name among the fields.
inline std::vector<std::vector<std::string>> EventsOf(const std::string& number, const std::string& packageName) {
    std::vector<std::vector<std::string>> found;
    for (const auto& event : StatisticsEvents(number))
        if (std::find(event.begin(), event.end(), packageName) != event.end()) found.push_back(event);
    return found;
}

inline std::vector<std::string> InstalledPackages(const PhoneFolder& phone) {
    std::vector<std::string> names;
    const Json::Value state = phone.State();
    for (const Json::Value& package : state["packages"]) names.push_back(package["name"].asString());
    return names;
}

// The phone's log from line `from` on, one call a line, for a failure's
// message.
inline std::string LogSince(const PhoneFolder& phone, size_t from) {
    const std::vector<std::string> lines = phone.LogLines();
    std::string text;
    for (size_t i = from; i < lines.size(); ++i) text += "\n  " + lines[i];
    return text;
}

inline bool Has(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class InstallRoadSuite : public PhoneWindowSuite {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(WebStandIn::Running()) << "the test needs the WEB option";
        ASSERT_TRUE(WritePrivateProfileStringW(L"timers", L"install", L"300", SettingsFile().c_str()));
        ASSERT_TRUE(WritePrivateProfileStringW(L"timers", L"queue", L"150", SettingsFile().c_str()));
        s_hook = SetWindowsHookExW(WH_CALLWNDPROCRET, &AfterSentMessage, nullptr, GetCurrentThreadId());
        ASSERT_TRUE(OpenPhoneWindow());
        ASSERT_TRUE(PlugIn());
    }
    static void TearDownTestSuite() {
        if (s_hook) UnhookWindowsHookEx(s_hook);
        PumpUntil([] { return InstallWorkerTaskId() == 0; });
        ClosePhoneWindow();
        uninit();  // the download engine's threads end with the program's
    }

    // Handles the window's messages until done() holds, at most kWaitMs;
    // every change of a watched row's state is noted, and no two rows may
    // be busy installing at once.
    static bool PumpUntil(const std::function<bool()>& done) {
        const ULONGLONG deadline = GetTickCount64() + kWaitMs;
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_TIMER && s_dialog && msg.hwnd == s_dialog->m_hWnd) ++s_ticks[msg.wParam & 7];
                if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
                Watch();
            }
            Watch();
            if (done()) return true;
            if (GetTickCount64() >= deadline) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }

    // Keeps the window's thread from its messages until the worker has let
    // go of its row or waits for the window to take a message it sent.
    static bool HoldWindowUntilWorkerHandsOver() {
        const ULONGLONG deadline = GetTickCount64() + kWaitMs;
        while (InstallWorkerTaskId() != 0 && !(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) {
            if (GetTickCount64() >= deadline) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_SENDMESSAGE);
        }
        return true;
    }

    // Progress sent to the window (the disconnection marking the running
    // install failed) is handled inside whatever call the thread is in:
    // each is watched as it returns.
    static LRESULT CALLBACK AfterSentMessage(int code, WPARAM wParam, LPARAM lParam) {
        const auto* sent = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && (sent->message == UM_INSTALL_PROGRESS || sent->message == UM_COPY_PROGRESS)) Watch();
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static void Watch() {
        if (!s_dialog || !s_dialog->m_listDlg->m_hWnd) return;
        CListCtrl& list = s_dialog->m_listDlg->m_listDownload;
        int busy = 0;
        for (int row = 0; row < list.GetItemCount(); ++row) {
            auto* item = reinterpret_cast<_tagTaskInfo*>(list.GetItemData(row));
            if (!item) continue;
            busy += Busy(item->state) ? 1 : 0;
            std::vector<std::wstring>& seen = s_seen[item->taskId];
            if (seen.empty() || seen.back() != item->state.GetString()) seen.push_back(item->state.GetString());
            if (item->taskId == InstallWorkerTaskId()) s_heldStates[item->taskId].insert(item->state.GetString());
        }
        if (busy > 1) s_twoAtOnce = true;
    }

    // The states a row went through, in order.
    static const std::vector<std::wstring>& Seen(const _tagTaskInfo& row) { return s_seen[row.taskId]; }
    static bool SawState(const _tagTaskInfo& row, const std::wstring& part) {
        for (const std::wstring& state : Seen(row))
            if (state.find(part) != std::wstring::npos) return true;
        return false;
    }

    static std::string SeenText(const _tagTaskInfo& row) {
        std::string text;
        for (const std::wstring& state : Seen(row)) text += " \"" + qel_test::Utf8(state) + "\"";
        return text;
    }

    // Waits for `count` more ticks of timer `id`.
    static bool WaitTicks(int id, int count) {
        const int until = s_ticks[id] + count;
        return PumpUntil([&] { return s_ticks[id] >= until; });
    }

    // Plugs the phone in and waits for its app list and its properties,
    // read on threads of their own, the last of the connection's adb work,
    // so that no scripted fault meant for an install meets the connection's
    // commands.
    static ::testing::AssertionResult PlugIn() {
        {
            std::lock_guard<std::mutex> hold(g_lockApps);
            g_vecApps.clear();
        }
        _tagAdbPhoneProps props = CopyAdbPhoneProps();
        props.sdcardFree = kUnread;  // the properties' last
        StoreAdbPhoneProps(props);
        const size_t logged = s_phone->LogLines().size();
        s_phone->Set("usb", "\"plugged\"");
        bool connected = false, listed = false, read = false;
        if (PumpUntil([&] {
                std::lock_guard<std::mutex> hold(g_lockApps);
                connected = g_bPhoneConnected == 1;
                listed = !g_vecApps.empty();
                read = CopyAdbPhoneProps().sdcardFree != kUnread;
                return connected && listed && read;
            }))
            return ::testing::AssertionSuccess();
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "plugged in, the phone " << (connected ? "connected" : "never connected") << ", its app list "
                << (listed ? "came" : "never came") << ", its properties " << (read ? "were read" : "were never read")
                << " within " << kWaitMs / 1000 << " s; the phone saw:" << LogSince(*s_phone, logged);
        return failure;
    }
    static inline const char kUnread[] = "(unread)";

    static CQelPhoneManagerDlg& Dlg() { return *s_dialog; }
    static CListCtrl& Tasks() { return s_dialog->m_listDlg->m_listDownload; }
    static CListCtrl& Finished() { return s_dialog->m_listDlg->m_listFinish; }

    // A row's state, or where it went, for a failure's message.
    static std::string StateOf(const std::wstring& package) {
        if (RowOf(Finished(), package.c_str())) return "finished";
        const _tagTaskInfo* row = RowOf(Tasks(), package.c_str());
        return row ? qel_test::Utf8(row->state.GetString()) : "no row";
    }

    // Adds a finished download of a package file as the download thread
    // leaves it.
    static _tagTaskInfo* AddDownloaded(int taskId, const std::wstring& path, const wchar_t* packageName) {
        _tagTaskInfo row;
        row.taskId = taskId;
        row.name = packageName;
        row.type = L"apk";
        row.packageName = packageName;
        row.versionName = L"1.0";
        row.filePath = path.c_str();
        row.state = L"下载完成,等待安装";
        row.percent = 100;
        Dlg().m_listDlg->AddTaskRow(row);
        return RowOf(Tasks(), packageName);
    }

    static inline std::map<int, std::vector<std::wstring>> s_seen;
    static inline HHOOK s_hook = nullptr;
    // The states a row showed while the install worker held it.
    static inline std::map<int, std::set<std::wstring>> s_heldStates;
    static inline int s_ticks[8] = {};
    static inline bool s_twoAtOnce = false;
};

}  // namespace install_road
