// The "网络存档" list of the main window against the web stand-in: a save
// uploaded and shared there shows up among the user's saves with its size
// and date texts, and the saves of one game share one fetched icon; the
// login comes only when the user asks for the list.
#include "helper/CommonHelper.h"
#include "netsaves/GsvInfoFromNet.h"
#include "netsaves/GsvListNet.h"
#include "support/dialog_answer.h"
#include "dskinlite.h"
#include "device/phone_link_state.h"
#include "main_window_fixture.h"
#include "support/test_files.h"
#include "support/web_standin.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using qel_test::WebStandIn;

namespace {

const char kListPath[] = "/api/qelsfv2/qel_sf_myupload.php";

// Handles messages until done() holds; false after 60 s.
bool PumpUntil(const std::function<bool()>& done) {
    // The unsigned difference stays right when GetTickCount wraps: a start of 0xFFFFFFF0 and a
    // present value of 0x10 give 32 ms.
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > 60000) return false;
        // The 50 ms limit makes the loop test done() again even when no message arrives, for
        // instance when only a flag has changed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        PumpMessages();
    }
    return true;
}

// Copies the records that the items' data points to, in list order. An item whose data is zero is
// left out, so the result can be shorter than the list; check its size before indexing it.
std::vector<_tagTaskInfo> Rows(CListCtrl& list) {
    std::vector<_tagTaskInfo> rows;
    for (int row = 0; row < list.GetItemCount(); ++row)
        if (auto* record = reinterpret_cast<const _tagTaskInfo*>(list.GetItemData(row))) rows.push_back(*record);
    return rows;
}

// Holds for an empty list too, and does not see items without a record. A wait for icons therefore
// needs an item count as well, in the same condition or before it.
bool AllHaveIcons(CListCtrl& list) {
    for (const _tagTaskInfo& row : Rows(list))
        if (row.iconPath.IsEmpty()) return false;
    return true;
}

// One main window for the suite: the skin kit starts once per process.
class NetSavesWindow : public testing::Test {
protected:
    // No delayed start: the test plays the connected phone itself.
    static void SetUpTestSuite() { dlg = OpenMainWindow(false); }
    // The null check covers a suite whose window could not be opened; SetUp has then failed each
    // test before its body ran.
    static void TearDownTestSuite() {
        if (dlg) CloseMainWindow(dlg);
        dlg = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(WebStandIn::Running()) << "the test needs the WEB option";
        ASSERT_NE(nullptr, dlg);
        SetEnvironmentVariableW(L"QEL_WEB_HOST", WebStandIn::Host().c_str());
        ASSERT_TRUE(WebStandIn::Reset());
        // With a user stored, opening the list asks for no login; the test of the login clears
        // this again.
        StoreUserInfo({L"10002", L"player two"});
        g_bPhoneConnected = 1;
    }
    // These globals outlive the test, so each is put back here, even if the body stopped at a
    // failed ASSERT.
    void TearDown() override {
        g_bPhoneConnected = 0;
        g_bDeviceReady = 0;
        StoreUserInfo({});
    }
    // Static because the test framework builds a new fixture object for each test, while the
    // window has to last for all of them.
    static CQelPhoneManagerDlg* dlg;
};

CQelPhoneManagerDlg* NetSavesWindow::dlg = nullptr;

TEST_F(NetSavesWindow, UploadedAndSharedSaveIsListedWithSizesDatesAndIcons) {
    CCommonHelper helper;
    qel_test::TempDir folder;
    const std::wstring archive = folder / L"1700000001.gsv";
    // The file is as long as upload.size says below. The list shows that size as 2K: 2048 / 1024 =
    // 2.
    ASSERT_TRUE(qel_test::WriteFileBytes(archive, std::string(2048, 'g')));
    _tagGsvInfoFromNet upload;
    upload.userId = L"10002";
    upload.author = L"player two";
    upload.packageName = L"com.tobrelin.standin.netsave";
    upload.versionName = L"3.0";
    upload.versionCode = L"30";
    upload.appName = L"网络游戏";
    upload.title = L"我的存档";
    upload.size = L"2048";
    upload.md5 = L"00000000000000000000000000000000";
    upload.uploadDigest = L"x";
    upload.archivePath = archive.c_str();
    // The returned id is the only link to the new save: it goes into the share request and into
    // the file name by which the row is recognised further down.
    const int id = helper.UploadSave(upload);
    ASSERT_GT(id, 0);
    EXPECT_EQ(1, helper.ShareSave(std::to_wstring(id)));

    const std::wstring icons = helper.GetAppDir() + L"\\QelDownload\\icon\\";
    // An icon left by an earlier run would satisfy the file check at the end without any fetch.
    // Deleting a file that is not there merely fails, so the results are not looked at.
    for (const wchar_t* package : {L"com.tobrelin.standin.xingji", L"com.tobrelin.standin.netsave"})
        DeleteFileW((icons + package + L".png").c_str());

    dlg->OnNetworkSavesTab();
    // The conditions belong together: rows can be listed before their icons are there, and
    // AllHaveIcons alone would accept an empty list. Three rows are two saves of one game plus the
    // upload.
    ASSERT_TRUE(PumpUntil([&] {
        return !g_bNetSavesBusy && dlg->m_netSaveList.GetItemCount() == 3 && AllHaveIcons(dlg->m_netSaveList);
    }));
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_SUBTAB_NET_SAVES));
    EXPECT_TRUE(dlg->m_netSaveList.IsWindowVisible());
    const auto requests = WebStandIn::RequestsTo(kListPath);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("userid=10002", requests[0].query);

    const std::vector<_tagTaskInfo> rows = Rows(dlg->m_netSaveList);
    // Rows leaves out items without a record, so the count is checked once more before the
    // indexing.
    ASSERT_EQ(3u, rows.size());
    EXPECT_STREQ(L"[存档] 星际跑酷", rows[0].name);
    EXPECT_STREQ(L"999K", rows[0].sizeText);
    EXPECT_STREQ(L"1.5M", rows[1].sizeText);
    EXPECT_STREQ(L"[存档] 网络游戏", rows[2].name);
    EXPECT_STREQ(L"2K", rows[2].sizeText);
    EXPECT_STREQ(L"gsv", rows[2].type);
    EXPECT_STREQ(L"等待安装", rows[2].state);
    // Find gives -1 when the text is absent. The id in the file name proves that this row is the
    // save uploaded above.
    EXPECT_NE(-1, rows[2].url.Find((L"/files/upload_" + std::to_wstring(id) + L".gsv").c_str()));
    EXPECT_EQ(19, rows[0].date.GetLength());
    EXPECT_STREQ((icons + L"com.tobrelin.standin.xingji.png").c_str(), rows[0].iconPath);
    // Both rows belong to one game, so they name the same icon file, which is called after the
    // package.
    EXPECT_STREQ(rows[0].iconPath, rows[1].iconPath);
    EXPECT_TRUE(qel_test::FileExists((icons + L"com.tobrelin.standin.netsave.png").c_str()));
    // One game does not mean one task: each save needs an id of its own.
    EXPECT_NE(rows[0].taskId, rows[1].taskId);
}

TEST_F(NetSavesWindow, WithoutPhoneTheListIsClearedAndNothingFetched) {
    // The row put in by hand makes the clearing visible; with an empty list the count check below
    // would prove nothing.
    dlg->m_netSaveList.InsertItem(0, L"");
    g_bPhoneConnected = 0;
    // No messages are handled after this call, so the list must be empty and the busy flag down by
    // the time the handler returns.
    dlg->OnNetworkSavesTab();
    EXPECT_EQ(0, dlg->m_netSaveList.GetItemCount());
    EXPECT_EQ(0, g_bNetSavesBusy.load());
    EXPECT_TRUE(WebStandIn::RequestsTo(kListPath).empty());
}

// Once shown, the network list is the remembered saves list: reopening it
// through "我的游戏" or "我的存档" shows it again without the login.
TEST_F(NetSavesWindow, OnlyTheNetworkSavesButtonAsksForALogin) {
    StoreUserInfo({});
    g_bDeviceReady = 1;
    // Taken beforehand so that the check at the end counts only the fetches of this test.
    const size_t fetched = WebStandIn::RequestsTo(kListPath).size();
    {
        // Answers dialogs with Cancel while it is in scope and keeps what they said. The size of
        // Said() thus counts the dialogs: 1 after the button, and still 1 after the two
        // reopenings.
        qel_test::DialogAnswerer cancel(IDCANCEL);
        dlg->OnNetworkSavesTab();
        // Each opening is left to finish before the next one starts, so that the fetches can be
        // counted one for one.
        ASSERT_TRUE(PumpUntil([&] { return !g_bNetSavesBusy; }));
        EXPECT_EQ(1u, cancel.Said().size()) << "the button asks for a login";
        dlg->OnMySavesTab();
        ASSERT_TRUE(PumpUntil([&] { return !g_bNetSavesBusy; }));
        dlg->OnAppsTab();
        ASSERT_TRUE(PumpUntil([&] { return !g_bNetSavesBusy; }));
        EXPECT_EQ(1u, cancel.Said().size()) << "reopened, the list asks no more";
    }
    EXPECT_TRUE(dlg->IsDlgButtonChecked(IDC_SUBTAB_NET_SAVES));
    EXPECT_TRUE(dlg->m_netSaveList.IsWindowVisible());
    // The three requests come from the button, OnMySavesTab and OnAppsTab. The first counts
    // although its login was cancelled, so a refused login does not stop the fetch.
    EXPECT_EQ(fetched + 3, WebStandIn::RequestsTo(kListPath).size()) << "each opening fetches the list";
}

TEST_F(NetSavesWindow, HostilePackageNamesNameNoIconFile) {
    ASSERT_TRUE(WebStandIn::SetReply(
        kListPath,
        "<datas><save><appName>evil</appName><packageName>..\\..\\..\\evil</packageName>"
        "<icon>http://127.0.0.1:9/i.png</icon><size>1</size></save>"
        "<save><appName>dev</appName><packageName>con</packageName><size>1</size></save></datas>",
        200, "text/xml"));
    dlg->OnNetworkSavesTab();
    ASSERT_TRUE(PumpUntil([&] { return !g_bNetSavesBusy && dlg->m_netSaveList.GetItemCount() == 2; }));
    // Both saves stay listed; only their icon path is left empty.
    for (const _tagTaskInfo& row : Rows(dlg->m_netSaveList)) EXPECT_TRUE(row.iconPath.IsEmpty());
    CCommonHelper helper;
    EXPECT_FALSE(qel_test::FileExists(helper.GetAppDir() + L"\\evil.png"));
}

// Reads a text the skin draws itself, by its item name. The buffer starts empty, so a call that
// writes nothing gives an empty text.
std::wstring ItemText(HWND dialog, const wchar_t* item) {
    wchar_t text[256] = L"";
    dsGetDrawItemValue(dialog, item, text, 256);
    return text;
}

// IsWindowVisible also needs every parent to be visible, so the dialog must be shown before its
// controls can count. An id without a control gives a null handle and so false.
bool Visible(HWND dialog, int id) { return ::IsWindowVisible(::GetDlgItem(dialog, id)) != FALSE; }

// The share dialog drives one upload and its share; the backup it asks
// for is the backup list's concern, so its two notices are sent here by
// hand, to the window the backup thread looks for.
TEST_F(NetSavesWindow, ShareDialogUploadsAndSharesTheBackedUpSave) {
    qel_test::TempDir folder;
    const std::wstring archive = folder / L"1700000002.gsv";
    ASSERT_TRUE(qel_test::WriteFileBytes(archive, std::string(2048, 'g')));
    _tagTaskInfo game;
    game.name = L"星际跑酷";
    game.packageName = L"com.tobrelin.standin.xingji";
    game.versionName = L"1.2";
    game.versionCode = 3;
    game.size = 2048;
    // Differs from the first game only in its name and in a state saying that it was uninstalled.
    // The dialog has to leave it out, which is why one row is awaited for two entries.
    _tagTaskInfo removed = game;
    removed.name = L"已卸载";
    removed.state = L"卸载完成";
    {
        // The lock is given up at the end of this block, before the dialog is opened: a std::mutex
        // must not be taken again by the thread that holds it.
        std::lock_guard<std::mutex> hold(g_lockApps);
        g_vecApps = {game, removed};
    }
    ::EnableWindow(::GetDlgItem(dlg->m_hWnd, IDC_BTN_REFRESH_APPS), TRUE);
    dlg->SetWindowText(L"主窗口");  // the backup request goes nowhere

    CGsvListNet share(dlg);
    // Create makes the dialog modeless, so the test itself goes on handling messages and sending
    // the notices.
    ASSERT_TRUE(share.Create(IDD_GSV_LIST_NET, dlg));
    share.ShowWindow(SW_SHOW);
    const HWND window = share.m_hWnd;
    ASSERT_TRUE(PumpUntil([&] { return share.m_list.GetItemCount() == 1 && share.m_list.IsWindowVisible(); }));
    // The title is how the backup side finds its receiver, so it must lead to this dialog and to
    // no other window.
    EXPECT_EQ(window, FindWindowW(nullptr, L"Tobrelin备份列表"));

    share.SelectGame(0);
    EXPECT_TRUE(Visible(window, IDC_GSVNET_TITLE));
    EXPECT_TRUE(Visible(window, IDC_GSVNET_UPLOAD));
    EXPECT_EQ(1, dsGetDrawItemVisible(window, 2));
    wchar_t title[64] = L"";
    ::GetDlgItemTextW(window, IDC_GSVNET_TITLE, title, 64);
    // The game's name is offered as the title; the test then replaces it, to see that the edited
    // text is what gets uploaded.
    EXPECT_STREQ(L"星际跑酷", title);
    ::SetDlgItemTextW(window, IDC_GSVNET_TITLE, L"通关存档");
    ::SetDlgItemTextW(window, IDC_GSVNET_DESCRIPTION, L"第一行\r\n第二行");
    // Only asks for the backup and hides the input fields. The upload itself waits for the two
    // notices sent below.
    share.OnUpload();
    EXPECT_EQ(L"正在生成存档...", ItemText(window, L"state"));
    EXPECT_FALSE(Visible(window, IDC_GSVNET_TITLE));

    // Names the finished archive for the dialog. It must be set before the notices, which make the
    // dialog go on with the upload.
    g_strSaveArchivePath = CCommonHelper().WideToMulti(archive);
    // The item notice carries the result in its last argument: 1 here leads to an upload, -13
    // further down to an error text. The second notice then ends the backup.
    SendMessageW(window, UM_BACKUP_ITEM_DONE, 0, 1);
    SendMessageW(window, UM_BACKUP_ALL_DONE, 0, 0);
    // The notices return before the outcome is certain to be shown, so the test handles messages
    // until the success text appears.
    ASSERT_TRUE(PumpUntil([&] { return ItemText(window, L"result") == L"备份存档成功！"; }));
    EXPECT_TRUE(Visible(window, IDC_GSVNET_SHARE));
    EXPECT_TRUE(Visible(window, IDC_GSVNET_FINISH));
    const auto uploads = WebStandIn::RequestsTo("/api/qel_sf_upload_2.php");
    ASSERT_EQ(1u, uploads.size());
    const std::string& body = uploads[0].body;
    // Looks for the parts one by one instead of comparing the whole body. The spelling
    // "descrption" is the field name as it is sent.
    for (const std::string& part :
         {std::string("name=\"title\"\r\n\r\n") + "通关存档" + "\r\n",
          std::string("name=\"descrption\"\r\n\r\n") + "第一行\r\n第二行" + "\r\n",
          std::string("name=\"userid\"\r\n\r\n10002\r\n"), std::string("name=\"size\"\r\n\r\n2048\r\n"),
          std::string("name=\"md5\"\r\n\r\n0daa39e549ee743bc773f30b2dcba10a\r\n"),
          std::string("name=\"secret_key\"\r\n\r\n8744c2cbfcc1ad45fae9eb04a6753397\r\n"),
          std::string("filename=\"1700000002.gsv\"\r\nContent-Type: application/octet-stream\r\n\r\n") +
              std::string(2048, 'g') + "\r\n"})
        EXPECT_NE(std::string::npos, body.find(part)) << part;
    // Copied now, so that the later rounds compare against the id of this upload.
    const int id = g_nLastUploadId;

    // The texts are checked straight after the call, so the share and its reply must be finished
    // when OnShare returns.
    share.OnShare();
    EXPECT_EQ(L"共享存档成功！", ItemText(window, L"result"));
    EXPECT_EQ(L"待工作人员审核通过后即可供大家使用", ItemText(window, L"error"));
    EXPECT_FALSE(Visible(window, IDC_GSVNET_SHARE));
    const auto shares = WebStandIn::RequestsTo("/api/qelsfv2/qel_sf_share.php");
    ASSERT_EQ(1u, shares.size());
    EXPECT_EQ("id=" + std::to_string(id), shares[0].query);

    // A failed backup uploads nothing and names the agent's reason.
    share.SelectGame(0);
    share.OnUpload();
    SendMessageW(window, UM_BACKUP_ITEM_DONE, 0, -13);
    SendMessageW(window, UM_BACKUP_ALL_DONE, 0, 0);
    EXPECT_EQ(L"备份存档失败！", ItemText(window, L"result"));
    EXPECT_EQ(L"失败原因：没有找到存档文件", ItemText(window, L"error"));
    EXPECT_FALSE(Visible(window, IDC_GSVNET_SHARE));
    // The log still holds the upload of the first round, so an unchanged count of 1 means that the
    // failed backup sent nothing.
    EXPECT_EQ(1u, WebStandIn::RequestsTo("/api/qel_sf_upload_2.php").size());
    share.DestroyWindow();
    // The main window is shared by the suite, so the title changed above is put back.
    dlg->SetWindowText(kMainWindowTitle);

    // The shared save is among the user's network saves.
    dlg->OnNetworkSavesTab();
    // Asks for at least three rows and then searches by id, so the position of the new save does
    // not matter.
    ASSERT_TRUE(PumpUntil([&] { return !g_bNetSavesBusy && dlg->m_netSaveList.GetItemCount() >= 3; }));
    bool listed = false;
    for (const _tagTaskInfo& row : Rows(dlg->m_netSaveList))
        listed |= row.url.Find((L"/files/upload_" + std::to_wstring(id) + L".gsv").c_str()) >= 0;
    EXPECT_TRUE(listed);
    ASSERT_TRUE(PumpUntil([&] { return AllHaveIcons(dlg->m_netSaveList); }));
}

}  // namespace
