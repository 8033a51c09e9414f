// The road of a package from a store page to the simulated phone, in the
// main window: the page's download command, the download, the queue, the
// install worker with its progress texts and statistics, and the finished
// list; then the roads that fail or ask: a signature conflict, a folder
// with Chinese characters and blanks, a queue held by other work, and a
// phone pulled out in the middle of an install. The program writes task
// files, downloads and settings beside itself, so the cases run in a copy
// of the program folder of their own; the timers' periods are shortened
// there through qelSet.ini.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include "install_road_suite.h"
#include "package_fixtures.h"
#include "support/program_copy.h"
#include "support/test_files.h"

using namespace install_road;
using qel_test::Utf8;

namespace {

BOOL CALLBACK FindQuestion(HWND window, LPARAM found) {
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || thread == GetCurrentThreadId() || !IsWindowVisible(window) ||
        !GetDlgItem(window, 1029) || !GetDlgItem(window, 1030))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// The signature question the worker shows on its own thread, or null.
HWND ConflictQuestion() {
    HWND found = nullptr;
    EnumWindows(&FindQuestion, reinterpret_cast<LPARAM>(&found));
    return found;
}

void Answer(HWND question, int button) {
    PostMessageW(question, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(question, button)));
}

std::string Manifest(const std::string& packageName) {
    return "{\"apkBaseInfo\":{\"appName\":\"Game\",\"appSize\":20,\"packageName\":\"" + packageName +
           "\",\"versionCode\":5,\"versionName\":\"1.0\"},\"dataBaseInfo\":{\"copyPath\":\"/mnt/sdcard/Android/obb/" +
           packageName + "\"},\"gpkBaseInfo\":{\"cpuType\":0,\"screenDensity\":15,\"sdkVersion\":8},\"gpkVersion\":1000}";
}

std::wstring Command(const std::string& file, const std::wstring& name, const std::wstring& type,
                     const std::wstring& packageName) {
    return L"qel:download|url=" + WebStandIn::Url(L"/files/" + qel_test::Wide(file)) + L"|name=" + name +
           L"|type=" + type + L"|size=1.0M|package=" + packageName + L"|version=1.0|icon=";
}

class InstallRoad : public InstallRoadSuite {};

TEST(InstallRoadCopy, RunsInAProgramFolderOfItsOwn) {
    qel_test::TempDir folder;
    EXPECT_EQ(0, qel_test::RunDisabledCasesInCopy(folder.Path(), {L"skin", L"drv", L"phone_agent.exe",
                                                                  L"tobrelin_market.apk"},
                                                  "InstallRoad.DISABLED_*"))
        << "the copy's cases failed (their output is above)";
}

TEST_F(InstallRoad, DISABLED_StorePageGpkDownloadsQueuesAndInstallsOnThePhone) {
    ASSERT_TRUE(WebStandIn::Reset());
    qel_test::TempDir work;
    const std::string obb(40000, 'o'), extra(3000, 'a');
    ASSERT_TRUE(qel_fixture::WriteZip(
        work / L"road.gpk",
        qel_fixture::GpkEntries(Manifest("com.x.road"), {qel_fixture::File("com.x.road/main.5.com.x.road.obb", obb),
                                                          qel_fixture::File("com.x.road/sub/a.dat", extra)})));
    ASSERT_TRUE(WebStandIn::PutFile("road.gpk", qel_test::ReadFileBytes(work / L"road.gpk")));
    s_phone->Set("apks/-", R"({"file":"application.apk","package":"com.x.road","version_code":5})");

    // The store page's command, as its browser's event handler receives it.
    IDispatch* store = DispatchOf(Dlg().m_storeBrowser);
    VARIANT page = TextVariant(WebStandIn::Url(L"/index.php?action=storev2&opt=index"));
    VARIANT command = TextVariant(Command("road.gpk", L"公路", L"gpk", L"com.x.road"));
    VARIANT empty;
    VariantInit(&empty);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    Dlg().OnBeforeNavigateStore(store, &page, &empty, &empty, &empty, &empty, &cancel);
    Dlg().OnBeforeNavigateStore(store, &command, &empty, &empty, &empty, &empty, &cancel);
    VariantClear(&page);
    VariantClear(&command);
    store->Release();
    EXPECT_EQ(VARIANT_TRUE, cancel);
    _tagTaskInfo* row = RowOf(Tasks(), L"com.x.road");
    ASSERT_TRUE(row) << "the command became a row";
    const int taskId = row->taskId;

    // The window's thread kept from its messages while the worker installs:
    // what the worker handed over still reaches the row in its order. A
    // worker may also run its course while the window handles what it posted.
    ASSERT_TRUE(PumpUntil([&] { return InstallWorkerTaskId() == taskId || RowOf(Finished(), L"com.x.road"); }));
    if (InstallWorkerTaskId() == taskId) ASSERT_TRUE(HoldWindowUntilWorkerHandsOver());
    ASSERT_TRUE(PumpUntil([] { return RowOf(Finished(), L"com.x.road") != nullptr; })) << StateOf(L"com.x.road");
    EXPECT_EQ(nullptr, RowOf(Tasks(), L"com.x.road"));
    const _tagTaskInfo& done = *RowOf(Finished(), L"com.x.road");
    EXPECT_EQ(taskId, done.taskId);
    EXPECT_EQ(L"安装成功！", std::wstring(done.state));
    EXPECT_EQ(CCommonHelper().GetDateText(), std::wstring(done.date));
    EXPECT_EQ(L"GPK", std::wstring(done.type)) << "the finished list shows the kind in capitals";
    EXPECT_EQ(5, done.versionCode);

    // The row showed each stage: download, queue, the worker's check, the
    // library's unpack, copy and install texts.
    for (const wchar_t* stage : {L"下载完成,等待安装", L"安装队列中,准备安装", L"正在检测安装环境...", L"正在复制数据包: (",
                                 L"正在安装..."})
        EXPECT_TRUE(SawState(done, stage)) << Utf8(stage) << " among" << SeenText(done);
    EXPECT_FALSE(s_twoAtOnce);

    // On the phone: the package and its data folder.
    EXPECT_TRUE(Has(InstalledPackages(*s_phone), "com.x.road"));
    EXPECT_EQ(obb, qel_test::ReadFileBytes(
                       s_phone->Store().LocalPath("/sdcard/Android/obb/com.x.road/main.5.com.x.road.obb")));
    EXPECT_EQ(extra, qel_test::ReadFileBytes(s_phone->Store().LocalPath("/sdcard/Android/obb/com.x.road/sub/a.dat")));

    // Events 404 (the download) and 403 (the install) reached the stand-in.
    ASSERT_TRUE(PumpUntil([] { return !EventsOf("403", "com.x.road").empty(); }));
    const auto downloads = EventsOf("404", "com.x.road");
    ASSERT_EQ(1u, downloads.size());
    EXPECT_EQ(Utf8(WebStandIn::Url(L"/files/road.gpk")), downloads[0][1]);
    EXPECT_EQ("公路", downloads[0][2]);
    EXPECT_EQ("1", downloads[0][5]);
    const auto installs = EventsOf("403", "com.x.road");
    ASSERT_EQ(1u, installs.size());
    const std::vector<std::string>& event = installs[0];
    const _tagAdbPhoneProps props = CopyAdbPhoneProps();
    std::vector<std::string> expected = {"1", "0", props.installResult, event.size() > 3 ? event[3] : ""};
    expected.insert(expected.end(), {props.phoneName, props.screenDensity, props.cpuPlatform, props.sdkLevel, props.imei,
                                     props.wifiMac, props.dataTotal, props.dataFree, props.sdcardTotal,
                                     props.sdcardFree});
    const std::string duration = event.size() > 4 ? event[event.size() - 5] : "";
    for (const std::string& text : {std::string("com.x.road"), std::to_string(done.size), std::string("5"),
                                    std::string("1.0"), std::string("gpk"), std::string(), duration, std::string("successsful"),
                                    std::string("qel"), std::string("1"), Utf8(g_strAppVersion.GetString())})
        expected.push_back(text);
    EXPECT_EQ(expected, event);
    EXPECT_EQ(std::to_string(std::stoul(event[3])), event[3]);
    EXPECT_EQ(qel_test::ReadFileBytes(work / L"road.gpk").size(), static_cast<size_t>(done.size));
}

TEST_F(InstallRoad, DISABLED_FolderWithChineseCharactersAndBlanksInstallsThroughTheWholeRoad) {
    ASSERT_TRUE(WebStandIn::Reset());
    const std::wstring folder = ProgramFolder() + L"\\下载 游戏";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(WritePrivateProfileStringW(L"download", L"savepath", folder.c_str(), SettingsFile().c_str()));
    ASSERT_TRUE(WebStandIn::PutFile("king.apk", std::string(6000, 'k')));
    s_phone->Set("apks/-", R"({"file":"王者.apk","package":"com.t.king","version_code":3})");

    const size_t logged = s_phone->LogLines().size();
    Dlg().AddDownloadTask(Command("king.apk", L"王者", L"apk", L"com.t.king").c_str());
    ASSERT_TRUE(RowOf(Tasks(), L"com.t.king"));
    const bool finished = PumpUntil([] { return RowOf(Finished(), L"com.t.king") != nullptr; });
    WritePrivateProfileStringW(L"download", nullptr, nullptr, SettingsFile().c_str());
    ASSERT_TRUE(finished) << StateOf(L"com.t.king") << "; the phone saw:" << LogSince(*s_phone, logged);

    const std::wstring path = folder + L"\\王者.apk";
    EXPECT_EQ(path, std::wstring(RowOf(Finished(), L"com.t.king")->filePath));
    EXPECT_TRUE(Has(InstalledPackages(*s_phone), "com.t.king"));
    std::vector<std::string> installs;
    for (const std::string& call : CallsOf(*s_phone, "adb"))
        if (call.compare(0, 8, "install ") == 0 && call.find("王者") != std::string::npos) installs.push_back(call);
    // The path travels whole, quoted for its blank.
    EXPECT_EQ(std::vector<std::string>{"install -r -s \"" + Utf8(path) + "\""}, installs);
}

TEST_F(InstallRoad, DISABLED_SignatureConflictAsksThenReinstallsOrKeepsTheInstalledApp) {
    ASSERT_TRUE(WebStandIn::Reset());
    qel_test::TempDir work;
    for (const char* name : {"keep", "swap"}) {
        const std::string package = std::string("com.t.") + name;
        ASSERT_TRUE(qel_test::WriteFileBytes(work / (qel_test::Wide(name) + L".apk"), std::string(5000, name[0])));
        s_phone->Set("apks/-", "{\"file\":\"" + std::string(name) + ".apk\",\"package\":\"" + package + "\"}");
        s_phone->Set("packages/-", "{\"name\":\"" + package + "\",\"version_code\":1}");
        s_phone->Set("faults/-", "{\"match\":\"" + std::string(name) +
                                     ".apk\",\"install_failure\":\"INSTALL_PARSE_FAILED_INCONSISTENT_CERTIFICATES\"}");
    }
    // Both queue at once; the worker takes them one after the other.
    _tagTaskInfo* keep = AddDownloaded(500, work / L"keep.apk", L"com.t.keep");
    _tagTaskInfo* swap = AddDownloaded(501, work / L"swap.apk", L"com.t.swap");
    ASSERT_TRUE(keep && swap);
    int asked = 0;
    ASSERT_TRUE(PumpUntil([&] {
        if (HWND question = ConflictQuestion()) {
            ++asked;
            Answer(question, InstallWorkerTaskId() == 500 ? 1030 : 1029);
            PumpUntil([&] { return !IsWindow(question) || !IsWindowVisible(question); });
        }
        _tagTaskInfo* kept = RowOf(Tasks(), L"com.t.keep");
        return kept && kept->state == L"安装失败：和已装应用签名不一致！" && RowOf(Finished(), L"com.t.swap") &&
               InstallWorkerTaskId() == 0;
    }));
    EXPECT_EQ(2, asked);
    EXPECT_FALSE(s_twoAtOnce);
    EXPECT_EQ(L"安装成功！", std::wstring(RowOf(Finished(), L"com.t.swap")->state));

    const std::vector<std::string> calls = CallsOf(*s_phone, "adb");
    EXPECT_TRUE(Has(calls, "uninstall com.t.swap"));
    EXPECT_FALSE(Has(calls, "uninstall com.t.keep"));
    EXPECT_TRUE(Has(InstalledPackages(*s_phone), "com.t.keep"));
    EXPECT_TRUE(Has(InstalledPackages(*s_phone), "com.t.swap"));
    // One event each, with the code of the first try.
    ASSERT_TRUE(PumpUntil([] { return EventsOf("403", "com.t.swap").size() + EventsOf("403", "com.t.keep").size() == 2; }));
    for (const char* package : {"com.t.keep", "com.t.swap"}) {
        const auto events = EventsOf("403", package);
        ASSERT_EQ(1u, events.size()) << package;
        EXPECT_EQ("22", events[0][events[0].size() - 4]) << package;
    }
}

TEST_F(InstallRoad, DISABLED_QueueWaitsForAutoInstallAndForAnUninstall) {
    qel_test::TempDir work;
    ASSERT_TRUE(qel_test::WriteFileBytes(work / L"wait.apk", std::string(5000, 'w')));
    s_phone->Set("apks/-", R"({"file":"wait.apk","package":"com.t.wait"})");

    g_bAutoInstall = 0;
    _tagTaskInfo* row = AddDownloaded(600, work / L"wait.apk", L"com.t.wait");
    ASSERT_TRUE(row);
    ASSERT_TRUE(WaitTicks(2, 3));
    EXPECT_EQ(L"下载完成,等待安装", std::wstring(row->state)) << "no automatic install: the row waits";

    g_bAutoInstall = 1;
    g_bUninstallBusy = 1;
    ASSERT_TRUE(PumpUntil([&] { return row->state == L"安装队列中,准备安装"; }));
    ASSERT_TRUE(WaitTicks(1, 3));
    EXPECT_EQ(L"安装队列中,准备安装", std::wstring(row->state)) << "an uninstall runs: the install waits";
    EXPECT_EQ(0, InstallWorkerTaskId());

    // Switching automatic install off takes the queued row back.
    g_bAutoInstall = 0;
    Dlg().SendMessage(UM_SETTINGS_CHANGED, 0, 0);
    EXPECT_EQ(L"等待安装", std::wstring(row->state));

    g_bAutoInstall = 1;
    g_bUninstallBusy = 0;
    ASSERT_TRUE(PumpUntil([] { return RowOf(Finished(), L"com.t.wait") != nullptr && InstallWorkerTaskId() == 0; }));
    EXPECT_TRUE(Has(InstalledPackages(*s_phone), "com.t.wait"));
}

// Last: the phone is gone afterwards.
TEST_F(InstallRoad, DISABLED_PhoneUnpluggedMidInstallFailsTheRowWhichStays) {
    ASSERT_TRUE(WebStandIn::Reset());
    qel_test::TempDir work;
    ASSERT_TRUE(qel_test::WriteFileBytes(work / L"cut.apk", std::string(5000, 'c')));
    s_phone->Set("apks/-", R"({"file":"cut.apk","package":"com.t.cut"})");
    // The install hangs and the cable goes: only the disconnection ends it.
    s_phone->Set("faults/-", R"({"match":"cut.apk","disconnect":true,"silent_ms":120000})");
    const size_t logged = s_phone->LogLines().size();
    _tagTaskInfo* row = AddDownloaded(700, work / L"cut.apk", L"com.t.cut");
    ASSERT_TRUE(row);
    ASSERT_TRUE(PumpUntil([&] {
        return g_bPhoneConnected == 0 && InstallWorkerTaskId() == 0 && !EventsOf("403", "com.t.cut").empty();
    })) << "the install's worker holds task " << InstallWorkerTaskId() << ", the phone is "
        << (g_bPhoneConnected ? "connected" : "gone") << ", " << EventsOf("403", "com.t.cut").size()
        << " install events, the row reads " << StateOf(L"com.t.cut") << "; the phone saw:"
        << LogSince(*s_phone, logged);
    EXPECT_EQ(1u, s_heldStates[700].count(L"安装失败！")) << "the disconnection marks the running install at once";
    row = RowOf(Tasks(), L"com.t.cut");
    ASSERT_TRUE(row) << "the row stays";
    EXPECT_EQ(0, row->state.Find(L"安装失败")) << Utf8(row->state.GetString());
    EXPECT_EQ(nullptr, RowOf(Finished(), L"com.t.cut"));
    EXPECT_NE("successsful", EventsOf("403", "com.t.cut")[0][EventsOf("403", "com.t.cut")[0].size() - 4]);
    EXPECT_FALSE(Has(InstalledPackages(*s_phone), "com.t.cut"));
    // The failed row is not started again, and without a phone a waiting
    // row asks for one.
    _tagTaskInfo* later = AddDownloaded(701, work / L"cut.apk", L"com.t.later");
    ASSERT_TRUE(later);
    EXPECT_TRUE(PumpUntil([&] { return later->state == L"请连接设备"; }));
    ASSERT_TRUE(WaitTicks(1, 2));
    EXPECT_EQ(0, InstallWorkerTaskId());
    EXPECT_EQ(0, RowOf(Tasks(), L"com.t.cut")->state.Find(L"安装失败"));
}

}  // namespace
