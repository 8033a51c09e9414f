// The host window of the update manager's tests and the configurations
// they serve: what the window received, and a fixture that makes the
// manager, the window and a clean stand-in for each test.
#pragma once

#include "QelNet.h"
#include "QelUtils.h"
#include "support/web_standin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel_test {

const UINT kCheckMessage = WM_APP + 1;
const UINT kDownloadMessage = WM_APP + 2;
const char kConfigPath[] = "/pc/qelinstaller_update.php";

// What the host window received: the record's three numbers and its text.
struct Answer {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    int type = 0, status1 = 0, status2 = 0;
    std::wstring text;
};

extern std::vector<Answer> g_answers;
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
std::string Md5Hex(const std::string& bytes);
// An update configuration of one row; md5 and size only when md5 is given.
std::string Config(const std::string& version, const std::string& path, const std::string& md5 = "",
                   size_t size = 0);

class UpdateManager : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WebStandIn::Running());
        ASSERT_TRUE(WebStandIn::Reset());
        g_answers.clear();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = HostProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"QelNetUpdateHost";
        RegisterClassW(&windowClass);
        window_ = CreateWindowW(L"QelNetUpdateHost", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window_);
        manager_ = QelUpdateManager::GetUpdateInstance();
        ASSERT_TRUE(manager_);
    }
    void TearDown() override {
        QelUpdateManager::ReleaseUpdateInstance();
        DestroyWindow(window_);
    }
    // Handles the window's messages until `count` answers came (a minute at
    // most: by the clock, as every message ends a wait early).
    bool WaitAnswers(size_t count) {
        const ULONGLONG deadline = GetTickCount64() + 60000;
        while (g_answers.size() < count && GetTickCount64() < deadline) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        }
        return g_answers.size() >= count;
    }
    // The last answer to a finished (or refused) download.
    const Answer* Finished() const {
        for (auto answer = g_answers.rbegin(); answer != g_answers.rend(); ++answer)
            if (answer->message == kDownloadMessage && answer->wParam == 1) return &*answer;
        return nullptr;
    }
    bool WaitFinished() {
        for (size_t seen = g_answers.size(); !Finished(); seen = g_answers.size())
            if (!WaitAnswers(seen + 1)) return false;
        return true;
    }
    void Restart() {
        QelUpdateManager::ReleaseUpdateInstance();
        manager_ = QelUpdateManager::GetUpdateInstance();
    }
    std::wstring UserFile(const wchar_t* name) const {
        return std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\" + name;
    }

    HWND window_ = nullptr;
    QelUpdateManager* manager_ = nullptr;
};

}  // namespace qel_test
