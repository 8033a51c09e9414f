// APK install against the simulated phone: the adb lines of success, of
// each install failure and of each adb failure class, the texts and result
// codes they give, the progress the main window receives, and the market
// app's install.
#include "QelGpk.h"
#include "QelUtils.h"
#include "phone_session.h"

#include <gtest/gtest.h>

using qel_test::Utf8;

namespace {

using Calls = std::vector<std::string>;
using Texts = std::vector<std::wstring>;

// These texts are compared as whole strings and in order. A successful install shows the four of
// them from kChecking to kSuccess, so a changed word or an added text fails the tests.
const wchar_t kChecking[] = L"正在检查手机连接...";
const wchar_t kEnvironment[] = L"安装状态：正在检查安装环境...";
const wchar_t kInstalling[] = L"安装状态：正在安装程序，请稍候...";
const wchar_t kSuccess[] = L"安装状态：安装成功！";
// This is the first adb line expected of each install here, and its answer decides whether the
// install line may carry "-s".
const char kSdkQuery[] = "shell getprop ro.build.version.sdk";

// An APK file that the phone knows, named like adb's word of success so
// that the echo of its path is never taken for one.
class ApkInstall : public ::testing::Test {
protected:
    ApkInstall() {
        MakeReady(phone);
        phone.Set("apks/-", "{\"file\":\"Success.apk\",\"package\":\"com.x.game\",\"version_code\":3,"
                            "\"version_name\":\"1.0\"}");
        path = dir / L"Success.apk";
        qel_test::WriteFileBytes(path, std::string(5000, 'a'));
        // The task id is a setting of the library, not part of the request. SucceedsOnTheCard
        // finds the 123 again in the window's install notice.
        SetTaskID(123);
    }

    // The adb line of an install, with or without "-s".
    std::string InstallLine(bool toCard) const {
        // The order of the switches matters, because the tests compare complete adb lines: "-r"
        // first, then "-s" for the card, then the path in UTF-8.
        return std::string("install -r ") + (toCard ? "-s " : "") + Utf8(path);
    }

    // The recorded texts are cleared first, so that back() and fixed indexes in the tests speak of
    // this run alone. The request asks for the card each time; a plain install line therefore
    // comes from the library's own choice.
    unsigned Install() {
        CallBackTexts().clear();
        QelInstallCallBack request;
        wcscpy(request.packagePath, path.c_str());
        request.packageType = 1;
        request.installToCard = 1;
        request.messageProc = RecordText;
        std::string unused;
        // The call goes through the receiver window's Run, after which window.installs holds the
        // notices sent meanwhile. The returned code and request.result are separate outputs and
        // are checked separately.
        const unsigned code = window.Run([&] { return InstallApkOrGpk(&request, nullptr, unused, 0); });
        // The request ends with this method, so the two fields the tests look at are copied into
        // the fixture before that.
        result = request.result;
        certMismatch = request.certMismatch;
        return code;
    }

    void ScriptFault(const std::string& fault) { phone.Set("faults/-", fault); }

    PhoneFolder phone;
    qel_test::TempDir dir;
    std::wstring path;
    ReceiverWindow window;
    int result = 0;
    int certMismatch = 0;
};

}  // namespace

TEST_F(ApkInstall, SucceedsOnTheCard) {
    EXPECT_EQ(1u, Install());
    EXPECT_EQ(1, result);
    EXPECT_EQ(Texts({kChecking, kEnvironment, kInstalling, kSuccess}), CallBackTexts());
    // One install line means that a success on the card is not followed by a try at the other
    // location.
    EXPECT_EQ(Calls({kSdkQuery, InstallLine(true)}), AdbCalls(phone));
    ASSERT_EQ(1u, window.installs.size());
    EXPECT_EQ(123, window.installs[0].taskId);
    EXPECT_EQ(L"正在安装...", window.installs[0].state);
    EXPECT_EQ(-1, window.installs[0].percent);
    EXPECT_EQ(123, window.installs[0].lParam);
}

TEST_F(ApkInstall, OldSystemGetsNoCardInstall) {
    // The value is JSON, hence the inner quotes. SDK 7 is Android 2.1, one step below SDK 8 (2.2),
    // the first system with installs to the card.
    phone.Set("props/ro.build.version.sdk", "\"7\"");
    EXPECT_EQ(1u, Install());
    EXPECT_EQ(1, result);  // 2001 until the install succeeded
    // The refusal is the third text, after the two checking texts, and it does not stop the
    // install: the plain line below still runs.
    EXPECT_EQ(L"安装错误：系统版本低于2.2，不能安装到存储卡！", CallBackTexts()[2]);
    EXPECT_EQ(Calls({kSdkQuery, InstallLine(false)}), AdbCalls(phone));
}

// Each row makes adb answer with one failure key and lists what must follow: the code, the install
// lines in their order, the last text and the certificate flag. A key that the library does not
// know gives code 3 and the general text.
TEST_F(ApkInstall, EachFailureKeyGivesItsTextAndCode) {
    const char s = 's', p = 'p';  // an install on the card, a plain one
    struct Case {
        const char* key;
        // Nine failures outlast the longest row, which has four installs. With 1 only the card
        // install fails: INSUFFICIENT_STORAGE then expects {s, p}, code 1 and the success text.
        int times;
        // Install returns unsigned, so a failure code of -1 has to be written as unsigned(-1) to
        // compare equal.
        unsigned code;
        // The row {s, p, p, p} stands for one try on the card and three plain ones; a lone s means
        // that the other location is not tried.
        std::vector<char> installs;
        // Where kInstalling is the last text, the failure added none of its own and only the code
        // tells what happened.
        const wchar_t* lastText;
        int certMismatch;
    } cases[] = {
        {"INSTALL_FAILED_ALREADY_EXISTS", 9, unsigned(-1), {s, p}, L"安装错误：安装包已存在，请卸载后再安装", 0},
        {"INSTALL_FAILED_DEXOPT", 9, 24, {s, p}, kInstalling, 0},
        {"INSTALL_FAILED_INSUFFICIENT_STORAGE", 9, 20, {s, p, p, p}, kInstalling, 0},
        {"INSTALL_FAILED_INSUFFICIENT_STORAGE", 1, 1, {s, p}, kSuccess, 0},
        {"INSTALL_FAILED_INVALID_APK", 9, 24, {s, p}, kInstalling, 0},
        {"INSTALL_FAILED_MISSING_SHARED_LIBRARY", 9, 25, {s, p}, kInstalling, 0},
        {"INSTALL_FAILED_OLDER_SDK", 9, 32, {s}, kInstalling, 1},
        {"INSTALL_FAILED_UPDATE_INCOMPATIBLE", 9, unsigned(-1), {s, p}, L"安装错误：可能你之前安装了此程序，但未卸载干净", 0},
        {"INSTALL_PARSE_FAILED_BAD_PACKAGE_NAME", 9, unsigned(-1), {s, p}, L"安装错误：安装包包名错误", 0},
        {"INSTALL_PARSE_FAILED_NO_CERTIFICATES", 9, unsigned(-1), {s, p}, L"安装错误：安装包尚未签名", 0},
        {"INSTALL_PARSE_FAILED_INCONSISTENT_CERTIFICATES", 9, 22, {s}, kInstalling, 1},
        {"INSTALL_FAILED_MEDIA_UNAVAILABLE", 9, unsigned(-1), {s, p, p, p}, L"安装错误：存储卡访问失败", 0},
        {"INSTALL_FAILED_INVALID_INSTALL_LOCATION", 9, unsigned(-1), {s, p}, L"安装错误：无效的安装路径", 0},
        {"INSTALL_PARSE_FAILED_NOT_APK", 9, unsigned(-1), {s, p}, L"安装错误：无效APK安装包", 0},
        {"INSTALL_FAILED_CONTAINER_ERROR", 9, unsigned(-1), {s, p}, L"安装错误：安装失败！", 0},
        {"INSTALL_PARSE_FAILED_CERTIFICATE_ENCODING", 9, 33, {s, p}, L"安装错误：应用证书无效！", 0},
        {"INSTALL_FAILED_NEW_KIND", 9, 3, {s, p}, L"安装异常！查看失败原因", 0},
    };
    for (const Case& c : cases) {
        // A new phone for each row keeps the adb lines and remaining faults of one row out of the
        // next.
        PhoneFolder fresh;
        MakeReady(fresh);
        // The APK was made known to the fixture's phone only, so this one has to be told of it
        // too; without it the row that succeeds at the second try could not.
        fresh.Set("apks", "[{\"file\":\"Success.apk\",\"package\":\"com.x.game\"}]");
        fresh.Set("faults/-", "{\"match\":\"install\",\"install_failure\":\"" + std::string(c.key) +
                                  "\",\"times\":" + std::to_string(c.times) + "}");
        EXPECT_EQ(c.code, Install()) << c.key;
        EXPECT_EQ(c.lastText, CallBackTexts().back()) << c.key;
        EXPECT_EQ(c.certMismatch, certMismatch) << c.key;
        // The SDK version is asked once for the whole install, not again before each try.
        Calls calls = {kSdkQuery};
        for (char install : c.installs) calls.push_back(InstallLine(install == s));
        EXPECT_EQ(calls, AdbCalls(fresh)) << c.key;
    }
}

// A phone that is gone, or an adb that ended without a word, gets no second
// try at the other location: it would start the same package again.
TEST_F(ApkInstall, AdbFailuresGiveTheirClassTexts) {
    // Each row gives adb's raw output instead of a failure key. The codes 5, 1001 and 3 end the
    // install after the card try, while 20, 1005 and 6 let the plain one follow.
    struct Case {
        const char* fault;
        unsigned code;
        const wchar_t* lastText;
        bool otherLocation;
    } cases[] = {
        {"\"stdout\":\"protocol failure\\r\\n\"", 5, L"手机已断开连接！", false},
        {"\"stderr\":\"error: device not found\\r\\n\"", 1001, L"未连接手机！", false},
        // After a kill-server: adb's server starts and says so, the phone is gone.
        {"\"stdout\":\"* daemon not running. starting it now on port 5037 *\\r\\n* daemon started "
         "successfully *\\r\\n\",\"stderr\":\"error: device not found\\r\\n\"",
         3, L"安装异常！查看失败原因", false},
        {"\"stdout\":\"\"", 3, L"安装异常！查看失败原因", false},
        {"\"stdout\":\"No space left on device\\r\\n\"", 20, L"手机存储空间不足，请卸载不用的程序再安装", true},
        {"\"stderr\":\"error: more than one device and emulator\\r\\n\"", 1005, kInstalling, true},
        {"\"stderr\":\"failed to copy 'Success.apk' to '/data/local/tmp/Success.apk'\\r\\n\"", 6,
         L"复制文件失败！请重试", true},
        // The table's order decides between two failure texts.
        {"\"stdout\":\"failed to copy: protocol failure\\r\\n\"", 5, L"手机已断开连接！", false},
    };
    for (const Case& c : cases) {
        PhoneFolder fresh;
        MakeReady(fresh);
        // The row's fragment is pasted into the JSON object, so it carries quoted keys but no
        // braces. Nine times is more than the two install lines a row can have.
        fresh.Set("faults/-", "{\"match\":\"install\",\"times\":9," + std::string(c.fault) + "}");
        EXPECT_EQ(c.code, Install()) << c.fault;
        EXPECT_EQ(c.lastText, CallBackTexts().back()) << c.fault;
        Calls calls = {kSdkQuery, InstallLine(true)};
        // The row with code 20 thus expects three adb lines, the row with code 5 only two.
        if (c.otherLocation) calls.push_back(InstallLine(false));
        EXPECT_EQ(calls, AdbCalls(fresh)) << c.fault;
    }
}

// With the app on the phone, one query is the whole exchange. With the app missing, the downloaded
// APK is installed, its activity started and the result written to the market settings.
TEST(MarketApp, InstalledAndStartedOnlyWhenMissing) {
    PhoneFolder phone;
    MakeReady(phone);
    InstallQelAndroid();
    EXPECT_EQ(Calls({"shell pm path com.tobrelin.market"}), AdbCalls(phone));

    // Missing on the phone, downloaded into the per-user data folder.
    phone.Set("packages", "[]");
    // Starting from zero leaves Installed at 0, so the 1 read back at the end can only come from
    // InstallQelAndroid.
    QelInstallerSpace::QelMarketSetting setting = {};
    wcscpy(setting.Name, L"tobrelin_market.apk");
    setting.Downloaded = 1;
    // The settings and the APK they name must both be in place before InstallQelAndroid is called,
    // since it takes no arguments that could tell it of them.
    ASSERT_EQ(1, QelUtilsBase::SaveMarketConfig(&setting));
    const std::wstring apk = std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\tobrelin_market.apk";
    ASSERT_TRUE(qel_test::WriteFileBytes(apk, std::string(3000, 'm')));
    PhoneFolder fresh;
    MakeReady(fresh);
    fresh.Set("packages", "[]");
    InstallQelAndroid();
    // The market app is installed without "-s", and it is started only after the install line.
    EXPECT_EQ(Calls({"shell pm path com.tobrelin.market", kSdkQuery, "install -r " + Utf8(apk),
                     "shell am start -n com.tobrelin.market/com.tobrelin.market.QelSplashActivity"}),
              AdbCalls(fresh));
    ASSERT_EQ(1, QelUtilsBase::ReadMarketConfig(&setting));
    EXPECT_EQ(1, setting.Installed);
    // The APK lies in the per-user data folder, not in a test folder that cleans up after itself,
    // so it is removed by hand.
    DeleteFileW(apk.c_str());
}
