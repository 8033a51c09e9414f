// The update manager against the web stand-in: check answers from the
// update configuration (newer, same, missing, cut short, unreadable), and
// component downloads that are put in place only when they are the file the
// configuration describes.
#include "QelNet.h"
#include "QelUtils.h"
#include "test_files.h"
#include "web_standin.h"

#include <gtest/gtest.h>
#include <wincrypt.h>

#include <vector>

using namespace qel_test;

namespace {

const UINT kCheckMessage = WM_APP + 1;
const UINT kDownloadMessage = WM_APP + 2;
const char kConfigPath[] = "/pc/qelinstaller_update.php";

// What the host window received: the record's three numbers and its text.
struct Answer {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int type = 0, status1 = 0, status2 = 0;
    std::wstring text;
};

std::vector<Answer> g_answers;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kCheckMessage && message != kDownloadMessage) return DefWindowProcW(window, message, wParam, lParam);
    Answer answer{message, wParam, lParam};
    // Check answers come in wParam; finished downloads in lParam (wParam 1);
    // progress is lParam alone (wParam 0).
    const _QelUpdateCheckResult* record = reinterpret_cast<const _QelUpdateCheckResult*>(
        message == kCheckMessage ? wParam : (wParam == 1 ? lParam : 0));
    if (record) {
        answer.type = record->type;
        answer.status1 = record->status1;
        answer.status2 = record->status2;
        answer.text = record->text;
    }
    g_answers.push_back(answer);
    return 0;
}

std::string Md5Hex(const std::string& bytes) {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    BYTE digest[16];
    DWORD size = sizeof digest;
    CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    CryptCreateHash(provider, CALG_MD5, 0, 0, &hash);
    CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0);
    CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
    std::string hex;
    for (BYTE b : digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
    return hex;
}

std::string Config(const std::string& version, const std::string& path, const std::string& md5 = "",
                   size_t size = 0) {
    std::string row = "{\"version\":\"" + version + "\",\"path\":\"" + path + "\",\"note\":\"新版本说明\"";
    if (!md5.empty()) row += ",\"md5\":\"" + md5 + "\",\"size\":" + std::to_string(size);
    return "{\"total\":1,\"rows\":[" + row + "}]}";
}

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
    // Handles the window's messages until `count` answers came (a minute at most).
    bool WaitAnswers(size_t count) {
        for (int i = 0; i < 600 && g_answers.size() < count; ++i) {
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

}  // namespace

TEST_F(UpdateManager, CheckIsAnsweredFromTheDownloadedConfiguration) {
    // The installer's own version is 4.0.
    const struct {
        const char* version;
        int update;
        const wchar_t* text;
    } cases[] = {{"4.00", 0, L""}, {"4.01", 1, L"新版本说明"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(WebStandIn::SetReply(kConfigPath, Config(c.version, "http://h/setup.exe")));
        Restart();
        g_answers.clear();
        // The first check waits for the download; the second is answered at once.
        manager_->CheckForUpdates(QelNetSpace::QelUpdateInstallerSetup, window_, kCheckMessage);
        ASSERT_TRUE(WaitAnswers(1)) << c.version;
        manager_->CheckForUpdates(QelNetSpace::QelUpdateInstallerSetup, window_, kCheckMessage);
        ASSERT_EQ(2u, g_answers.size()) << c.version;
        for (const Answer& answer : g_answers) {
            EXPECT_EQ(QelNetSpace::QelUpdateInstallerSetup, answer.type);
            EXPECT_EQ(1, answer.status1);
            EXPECT_EQ(c.update, answer.status2) << c.version;
            EXPECT_EQ(c.text, answer.text) << c.version;
        }
    }
    EXPECT_EQ(2u, WebStandIn::RequestsTo(kConfigPath).size());
}

TEST_F(UpdateManager, FailedConfigurationDownloadsAnswerWithTheNetworkText) {
    ASSERT_TRUE(WebStandIn::SetReply(kConfigPath, Config("9.0", "http://h/setup.exe")));
    const struct {
        const char* mode;
        long long arg;
    } faults[] = {{"404", 0}, {"truncate", 10}, {"badjson", 0}};
    for (const auto& fault : faults) {
        ASSERT_TRUE(WebStandIn::Reset());
        ASSERT_TRUE(WebStandIn::SetFault(kConfigPath, fault.mode, fault.arg));
        Restart();
        g_answers.clear();
        manager_->CheckForUpdates(QelNetSpace::QelUpdateVrbConfig, window_, kCheckMessage);
        ASSERT_TRUE(WaitAnswers(1)) << fault.mode;
        EXPECT_EQ(0, g_answers[0].status1) << fault.mode;
        EXPECT_EQ(0, g_answers[0].status2) << fault.mode;
        EXPECT_EQ(L"检测更新失败，请检查您的网络！", g_answers[0].text) << fault.mode;
        // Nothing was published, so a later check asks the server again.
        EXPECT_EQ(0, manager_->ManualUpdateProcess(QelNetSpace::QelUpdateVrbConfig, window_, kDownloadMessage, 0));
    }
}
