// GPK install and uninstall against the simulated phone: the data part's
// way to the phone with its progress texts and clean-up, a push that fails,
// and manifest or request texts that try to steer paths or shell commands.
#include "QelGpk.h"
#include "QelUtils.h"
#include "support/test_process.h"
#include "package_fixtures.h"
#include "phone_session.h"

#include <gtest/gtest.h>

#include <algorithm>

using qel_test::FileExists;
using qel_test::Utf8;

namespace {

using Calls = std::vector<std::string>;
using Texts = std::vector<std::wstring>;

// Copy paths that start with /mnt/sdcard and with /sdcard both lead here. The entries in the
// package already begin with "com.x.y/", and that folder must appear only once in the target path.
const char kObbFolder[] = "/sdcard/Android/obb/com.x.y/";

// Both texts go into the JSON as they are, so a caller has to escape backslashes for JSON as well
// as for C++.
std::string Manifest(const std::string& packageName, const std::string& copyPath) {
    return "{\"apkBaseInfo\":{\"appName\":\"Game\",\"appSize\":20,\"packageName\":\"" + packageName +
           "\",\"versionCode\":5,\"versionName\":\"1.0\"},\"dataBaseInfo\":{\"copyPath\":\"" + copyPath +
           "\"},\"gpkBaseInfo\":{\"cpuType\":0,\"screenDensity\":15,\"sdkVersion\":8},\"gpkVersion\":1000}";
}

class GpkInstall : public ::testing::Test {
protected:
    GpkInstall() {
        MakeReady(phone);
        phone.Set("apks/-", "{\"file\":\"application.apk\",\"package\":\"com.x.y\",\"version_code\":5}");
        // A folder of the user's named like the package file.
        CreateDirectoryW((dir / L"game").c_str(), nullptr);
        // The file stands in a folder named like game.gpk without its extension, the place an
        // unpacker might pick and later delete. It must outlast the install.
        qel_test::WriteFileBytes(dir / L"game\\keep.txt", "mine");
        SetTaskID(123);
    }

    // The data entries add up to 45000 bytes: 40000, 3000, 1000 and 1000. The last two have names
    // close to the package's own files: ICON.PNG is still pushed as data, while data.apk.bak is
    // left out.
    void WriteGpk(const std::string& manifest) {
        ASSERT_TRUE(qel_fixture::WriteZip(
            path, qel_fixture::GpkEntries(manifest, {qel_fixture::File("com.x.y/main.5.com.x.y.obb", std::string(40000, 'o')),
                                                     qel_fixture::File("com.x.y/sub/a.dat", std::string(3000, 'a')),
                                                     qel_fixture::File("com.x.y/ICON.PNG", std::string(1000, 'i')),
                                                     qel_fixture::File("com.x.y/data.apk.bak", std::string(1000, 'b'))})));
    }

    // Installs as the main program's install worker does: with the record
    // read from the package's manifest.
    unsigned Install() {
        CallBackTexts().clear();
        QelGpkSpace::QelGpkInfoElement info = {};
        // The manifest is read again for each install, so WriteGpk has to come first. The record
        // must outlive the install call, because the request only points to it.
        EXPECT_EQ(1, QelUtilsGpk::ParseGpkMainifest(path.c_str(), &info));
        QelInstallCallBack request;
        wcscpy(request.packagePath, path.c_str());
        request.packageType = 0;
        request.installToCard = 1;
        request.info = &info;
        request.messageProc = RecordText;
        std::string unused;
        const unsigned code = window.Run([&] { return InstallApkOrGpk(&request, nullptr, unused, 0); });
        // The record is released after the install has returned and before the code is handed on.
        QelUtilsGpk::ReleaseGpkMainifest(&info);
        return code;
    }

    // The simulated phone keeps its files in a folder "fs", so "/sdcard/a/b" becomes
    // "<phone>\fs\sdcard\a\b".
    std::wstring OnPhone(const std::string& phonePath) const {
        std::wstring local = phone.Path() + L"\\fs" + qel_test::Wide(phonePath);
        std::replace(local.begin(), local.end(), L'/', L'\\');
        return local;
    }

    // These are the files that must arrive. "data.apk.bak" is missing on purpose, and the tests
    // check it apart.
    std::vector<std::string> DataFiles() const {
        return {"main.5.com.x.y.obb", "sub/a.dat", "ICON.PNG"};
    }

    // One expected line runs from "<dir>\~com.x.y\com.x.y\sub\a.dat" to
    // "/sdcard/Android/obb/com.x.y/sub/a.dat": backslashes on the computer's side, slashes on the
    // phone's.
    Calls Pushes() const {
        Calls pushes;
        const std::wstring unpacked = dir / L"~com.x.y\\com.x.y\\";
        for (const std::string& file : DataFiles()) {
            std::string local = file;
            std::replace(local.begin(), local.end(), '/', '\\');
            pushes.push_back("push " + Utf8(unpacked) + local + " " + kObbFolder + file);
        }
        // The order of the pushes is not part of what is tested, so both sides are sorted before
        // they are compared.
        std::sort(pushes.begin(), pushes.end());
        return pushes;
    }

    PhoneFolder phone;
    qel_test::TempDir dir;
    // The initializer uses dir, so dir has to stay declared before it.
    std::wstring path = dir / L"game.gpk";
    ReceiverWindow window;
};

Calls Sorted(Calls calls) {
    std::sort(calls.begin(), calls.end());
    return calls;
}

// These lines come before the first push, with the SDK version asked twice. A package with a
// refused manifest gets only as far as the third.
const Calls kChecks = {"shell getprop ro.build.version.sdk", "shell ls -l /sdcard", "shell ls /sdcard/",
                       "shell /mnt/shell/emulated/obb", "shell getprop ro.build.version.sdk"};

}  // namespace

TEST_F(GpkInstall, DataPartReachesThePhoneWithProgress) {
    WriteGpk(Manifest("com.x.y", "/mnt/sdcard/Android/obb/com.x.y"));
    EXPECT_EQ(1u, Install());

    const Calls calls = AdbCalls(phone);
    // Five checks, three pushes and one install make nine. The test must stop here on another
    // count, because the ranges and the index below would run past the end.
    ASSERT_EQ(9u, calls.size()) << ::testing::PrintToString(calls);
    EXPECT_EQ(kChecks, Calls(calls.begin(), calls.begin() + 5));
    EXPECT_EQ(Pushes(), Sorted(Calls(calls.begin() + 5, calls.begin() + 8)));
    // The APK is installed from the unpack folder, after the data has been copied.
    EXPECT_EQ("install -r -s " + Utf8(dir / L"~com.x.y\\application.apk"), calls[8]);
    for (const std::string& file : DataFiles()) EXPECT_TRUE(FileExists(OnPhone(kObbFolder + file))) << file;
    EXPECT_FALSE(FileExists(OnPhone(std::string(kObbFolder) + "data.apk.bak")));

    // 44000 of the data part's 45000 bytes are pushed; the package's own
    // files stay behind.
    ASSERT_FALSE(window.copies.empty());
    // The total counts the file that is not pushed, so the last text does not reach 100: 44000 *
    // 100 / 45000 is 97 after cutting, and the sizes come out as 43K and 44K.
    EXPECT_EQ(L"正在复制数据包: (43K/44K)|97|123", FromGbk(window.copies.back()));
    int percent = 0;
    for (const std::string& text : window.copies) {
        // The length is measured in GBK bytes, as the window receives the text, not in characters.
        EXPECT_LE(text.size(), 50u) << text;
        const std::wstring wide = FromGbk(text);
        EXPECT_EQ(0u, wide.find(L"正在复制数据包: (")) << Utf8(wide);
        EXPECT_EQ(L"|123", wide.substr(wide.size() - 4)) << Utf8(wide);
        // The number is read from behind the first bar and ends at the second: "97|123" gives 97.
        const int now = _wtoi(wide.substr(wide.find(L'|') + 1).c_str());
        // Progress may stand still from one text to the next but must not go back.
        EXPECT_GE(now, percent) << Utf8(wide);
        percent = now;
    }
    ASSERT_EQ(2u, window.installs.size());
    EXPECT_EQ(L"正在解压数据包...", window.installs[0].state);
    EXPECT_EQ(L"正在安装...", window.installs[1].state);
    EXPECT_EQ(123, window.installs[1].taskId);
    EXPECT_EQ(-1, window.installs[1].percent);
    EXPECT_EQ(std::vector<std::string>({"startCopyDataFile", "installRunning"}), window.stages);
    // The checking text may stand anywhere in the list; only the last text has a fixed place.
    EXPECT_NE(CallBackTexts().end(),
              std::find(CallBackTexts().begin(), CallBackTexts().end(), L"安装状态：正在校验数据包文件..."));
    EXPECT_EQ(L"安装状态：安装成功！", CallBackTexts().back());

    // Only the unpack folder goes.
    EXPECT_FALSE(FileExists(dir / L"~com.x.y"));
    EXPECT_TRUE(FileExists(dir / L"game\\keep.txt"));
}

// The game package the web stand-in serves installs like one from the store:
// its data file lands in the game's own folder, not in the shared one.
TEST_F(GpkInstall, ServedGameDataLandsInItsPackageFolder) {
    const std::string game = "com.tobrelin.standin.longzhi";
    ASSERT_TRUE(qel_test::CopyFileTo(qel_test::BesideTest(L"web-files\\longzhi.gpk"), path));
    phone.Set("apks/1/package", game);
    EXPECT_EQ(1u, Install());
    const std::string obb = "main.21." + game + ".obb";
    // The full name is built from the version and the package, "main.21.<package>.obb", and must
    // lie one folder deeper than the shared obb folder.
    EXPECT_TRUE(FileExists(OnPhone("/sdcard/Android/obb/" + game + "/" + obb)));
    EXPECT_FALSE(FileExists(OnPhone("/sdcard/Android/obb/" + obb)));
}

// One of the three files cannot be copied. The install then ends with the copy failure's code 6,
// without trying the APK, and removes the data from the phone and the unpack folder from the
// computer.
TEST_F(GpkInstall, FailedPushFailsTheInstallAndTakesBackTheData) {
    WriteGpk(Manifest("com.x.y", "/sdcard/Android/obb/com.x.y"));
    phone.Set("faults/-", "{\"match\":\"a.dat\",\"stderr\":\"failed to copy 'a.dat' to "
                          "'/sdcard/Android/obb/com.x.y/sub/a.dat': Read-only file system\\r\\n\"}");
    EXPECT_EQ(6u, Install());
    EXPECT_EQ(L"复制文件失败！请重试", CallBackTexts().back());
    const Calls calls = AdbCalls(phone);
    // No adb line may contain "install", since an app without its data would be of no use.
    for (const std::string& call : calls) EXPECT_EQ(std::string::npos, call.find("install")) << call;
    // The removal covers each data file, the one that failed included, with its path in single
    // quotes for the phone's shell.
    for (const std::string& file : DataFiles()) {
        EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "shell rm '" + std::string(kObbFolder) + file + "'"))
            << file;
        EXPECT_FALSE(FileExists(OnPhone(kObbFolder + file))) << file;
    }
    EXPECT_FALSE(FileExists(dir / L"~com.x.y"));
}

TEST_F(GpkInstall, StalledPushEndsAtItsBound) {
    WriteGpk(Manifest("com.x.y", "/sdcard/Android/obb/com.x.y"));
    // Each push would be silent for 15 seconds, and nine times covers all three files. With a
    // limit of 3 seconds the push is given up long before adb would answer.
    phone.Set("faults/-", "{\"match\":\"push\",\"silent_ms\":15000,\"times\":9}");
    ScopedVariable bound(L"QEL_GPK_LONG_IDLE_MS", L"3000");
    // A push that ran out of time has its own code, 2005, although the text is the same as for a
    // push that adb reports as failed.
    EXPECT_EQ(2005u, Install());
    EXPECT_EQ(L"复制文件失败！请重试", CallBackTexts().back());
}

// The package name becomes a folder name on the computer, so a bad one ends at the temporary
// folder. The copy path becomes part of shell commands and targets on the phone, so a bad one ends
// as an unreadable manifest.
TEST_F(GpkInstall, ManifestTextsCannotSteerPathsOrCommands) {
    struct Case {
        std::string packageName;
        std::string copyPath;
        const wchar_t* text;
    } cases[] = {
        {"com.x;reboot", "/sdcard/Android/obb/com.x.y", L"安装错误：无法创建临时目录！"},
        {"..\\\\..\\\\evil", "/sdcard/Android/obb/com.x.y", L"安装错误：无法创建临时目录！"},
        {"com.x.y", "/sdcard/Android/obb/../../../system", L"安装错误：解析资源文件失败！"},
        {"com.x.y", "/sdcard/x' ; reboot '", L"安装错误：解析资源文件失败！"},
    };
    for (const Case& c : cases) {
        PhoneFolder fresh;
        MakeReady(fresh);
        WriteGpk(Manifest(c.packageName, c.copyPath));
        EXPECT_EQ(unsigned(-1), Install()) << c.packageName << " " << c.copyPath;
        EXPECT_EQ(c.text, CallBackTexts().back()) << c.packageName << " " << c.copyPath;
        // Only the first three checks have run: the refusal comes before a push, an install or
        // another command that could carry the texts.
        EXPECT_EQ(Calls(kChecks.begin(), kChecks.begin() + 3), AdbCalls(fresh)) << c.copyPath;
        // The last part of the temporary folder's path is cut off, so this looks beside that
        // folder, where a name with "..\" in it could have led.
        EXPECT_FALSE(FileExists(dir.Path().substr(0, dir.Path().rfind(L'\\')) + L"\\evil"));
    }
}

namespace {

struct Uninstalled {
    unsigned result;
    Texts texts;
};

// Only the package name and the data folder are filled in; the rest of the record stays zero. The
// request points to the local record, which lives until the call has returned.
Uninstalled Uninstall(const wchar_t* packageName, const wchar_t* dataFolder) {
    CallBackTexts().clear();
    QelGpkSpace::QelGpkInfoElement info = {};
    wcscpy(info.updateInfo.packageName, packageName);
    wcscpy(info.copyPath, dataFolder);
    QelInstallCallBack request;
    request.info = &info;
    request.messageProc = RecordText;
    const unsigned result = UninstallApkOrGpk(&request, nullptr);
    // The texts are copied into the result, so a later call that clears the list does not change
    // it.
    return {result, CallBackTexts()};
}

const wchar_t kChecking[] = L"正在检查手机连接...";
const wchar_t kUninstalling[] = L"卸载状态：正在卸载程序，请稍候...";

}  // namespace

// The data folder given is the one shared by many apps. The package name is added to it, so that
// only the app's own folder is deleted and the shared one stays.
TEST(Uninstall, RemovesTheAppAndItsOwnDataFolder) {
    PhoneFolder phone;
    MakeReady(phone);
    const std::wstring data = phone.Path() + L"\\fs\\sdcard\\Android\\data\\com.example.game";
    CreateDirectoryW(data.c_str(), nullptr);
    qel_test::WriteFileBytes(data + L"\\save.dat", "save");
    const Uninstalled done = Uninstall(L"com.example.game", L"/sdcard/Android/data");
    EXPECT_EQ(1u, done.result);
    EXPECT_EQ(Texts({kChecking, kUninstalling, L"卸载状态：正在删除数据包文件...", L"卸载状态：卸载成功！"}), done.texts);
    // The folder is removed only after the app. Its path reaches the shell in lower case and still
    // finds the folder here, because file names on Windows ignore case.
    EXPECT_EQ(Calls({"devices", "uninstall com.example.game", "shell rm -r '/sdcard/android/data/com.example.game'"}),
              AdbCalls(phone));
    EXPECT_FALSE(FileExists(data));
    EXPECT_TRUE(FileExists(phone.Path() + L"\\fs\\sdcard\\Android\\data"));
}

// The app is not installed, so adb's uninstall fails. The data folder exists and is correctly
// named, yet no "rm" may follow, as the data could still be wanted.
TEST(Uninstall, KeepsDataWhenTheAppStays) {
    PhoneFolder phone;
    MakeReady(phone);
    const std::wstring data = phone.Path() + L"\\fs\\sdcard\\Android\\data\\com.none.game";
    CreateDirectoryW(data.c_str(), nullptr);
    const Uninstalled done = Uninstall(L"com.none.game", L"/sdcard/Android/data/com.none.game");
    EXPECT_EQ(0u, done.result);
    EXPECT_EQ(L"卸载失败！可能是未安装该程序", done.texts.back());
    EXPECT_EQ(Calls({"devices", "uninstall com.none.game"}), AdbCalls(phone));
    EXPECT_TRUE(FileExists(data));
}

TEST(Uninstall, RequestTextsCannotSteerCommands) {
    PhoneFolder phone;
    MakeReady(phone);
    // A package name with a command after it never reaches adb.
    const Uninstalled refused = Uninstall(L"com.example.game;reboot", L"");
    EXPECT_EQ(0u, refused.result);
    EXPECT_EQ(L"程序运行异常！", refused.texts.back());
    // The connection is checked before the package name, so "devices" is the one line that runs.
    EXPECT_EQ(Calls({"devices"}), AdbCalls(phone));
    // The card itself, or a path that climbs out, is no data folder.
    for (const wchar_t* folder : {L"/sdcard", L"/sdcard/Android/data/../../DCIM"}) {
        // The round before has uninstalled the app, so it is put back on the phone for each
        // folder.
        phone.Set("packages/-", "{\"name\":\"com.example.game\"}");
        // A refused data folder does not fail the uninstall: the app goes, the result is 1, and
        // only the deletion is left out.
        EXPECT_EQ(1u, Uninstall(L"com.example.game", folder).result) << Utf8(folder);
        EXPECT_TRUE(FileExists(phone.Path() + L"\\fs\\sdcard\\DCIM")) << Utf8(folder);
    }
    // The check covers the adb lines of the whole test. The expected ones, such as "uninstall
    // com.example.game", do not contain "rm" themselves.
    for (const std::string& call : AdbCalls(phone)) EXPECT_EQ(std::string::npos, call.find("rm")) << call;
}
