// The settings dialog in a prefix of its own: what it shows without and with
// qelSet.ini, what OK writes there and in the registry, what Cancel and the
// removal leave alone; the Windows names and the extension's command.
#include "pages/SetDlg.h"

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "dskinlite.h"
#include "pages/file_associations.h"
#include "pages/pages_resource.h"
#include "pages/settings_file.h"
#include "places/program_places.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring AppDir() { return CCommonHelper().GetAppDir(); }
// The path comes from the program's own SettingsFilePath, so the file the fixture deletes and the
// tests read follows any change to that rule.
std::wstring IniPath() { return SettingsFilePath(AppDir()); }
// A null module handle names the running executable, here the test binary, so the registry texts
// expected below hold the test's own path.
std::wstring ProgramPath() {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring Ini(const wchar_t* section, const wchar_t* key) {
    wchar_t value[300] = L"";
    GetPrivateProfileStringW(section, key, L"<none>", value, 300, IniPath().c_str());
    return value;
}

// Returns void because ASSERT_EQ may only stand in a void function. A failed assertion leaves this
// helper alone and the calling test runs on. Missing parent keys are created along the way, and a
// null name sets the key's default value.
void SetText(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    // The registry counts bytes and wants the terminator included: "apkfile" has 7 characters, so
    // (7 + 1) * 2 = 16 bytes.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// The value, or "<none>" when the key or value is missing.
std::wstring GetText(HKEY root, const std::wstring& path, const wchar_t* name = nullptr) {
    wchar_t value[1024] = L"";
    DWORD size = sizeof value;
    if (RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"<none>";
    return value;
}

// Both prefixes end in a backslash, so a class or extension is appended directly: kClasses +
// L".apk". Under HKEY_CURRENT_USER this is the user's own part of the file classes.
const std::wstring kClasses = L"SOFTWARE\\Classes\\";
const std::wstring kFileExts = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";

// Drives a real but hidden CSetDlg by window messages. The skin is loaded once for the suite,
// while the settings file is deleted before and after each test. Registry values are not reset
// here, so a test that depends on certain keys has to write them itself.
class SettingsDialog : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(1, dsLoadSkin(L"skin", 0)); }
    static void TearDownTestSuite() { dsExitSkin(); }
    void SetUp() override { DeleteFileW(IniPath().c_str()); }
    void TearDown() override {
        // The handle is null when creation failed or the window is already gone. Otherwise the
        // window has to be destroyed before the dialog_ member is.
        if (dialog_.m_hWnd) dialog_.DestroyWindow();
        DeleteFileW(IniPath().c_str());
    }
    // Kept out of SetUp so that a test can first put the settings file and registry keys in place
    // for the dialog to find.
    void Open() {
        ASSERT_TRUE(dialog_.Create(IDD_SETTINGS));
        dialog_.ShowWindow(SW_HIDE);
    }
    bool Checked(int id) { return dialog_.IsDlgButtonChecked(id) == BST_CHECKED; }
    // SendMessage returns only after the handler has run, so results can be checked on the next
    // line. It sends just the notification and doesn't toggle a check box itself.
    void Click(int id) { dialog_.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    CString Folder() {
        CString text;
        dialog_.GetDlgItemText(IDC_SET_FOLDER, text);
        return text;
    }

    CSetDlg dialog_;
};

TEST_F(SettingsDialog, DefaultsWithoutAFileAndWhatOkWrites) {
    Open();
    const std::wstring folder = AppDir() + L"\\QelDownload\\game\\";
    EXPECT_TRUE(Checked(IDC_SET_PATH_TWO));
    EXPECT_FALSE(Checked(IDC_SET_PATH_ONE));
    EXPECT_TRUE(Checked(IDC_SET_ASSOCIATE));
    EXPECT_TRUE(Checked(IDC_SET_AUTO_ON));
    EXPECT_EQ(CString(folder.c_str()), Folder());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.c_str())) << "the default folder is made";

    // Starts from 0, so that the 1 expected afterwards can only come from OK.
    g_bAutoInstall = 0;
    Click(IDOK);
    // Choices are stored as 1 or 2, not as 0 or 1: Path 2 is the second folder choice, and for Ass
    // and Auto 1 means on and 2 means off.
    EXPECT_EQ(L"2", Ini(L"install", L"Path"));
    EXPECT_EQ(L"1", Ini(L"install", L"Ass"));
    EXPECT_EQ(L"1", Ini(L"install", L"Auto"));
    EXPECT_EQ(folder, Ini(L"download", L"savepath"));
    EXPECT_EQ(1, g_bAutoInstall);

    const std::wstring program = ProgramPath();
    // For "apk" the class is "apkfile" and the extension ".apk"; both the extension's key and
    // Explorer's UserChoice must point to that class.
    for (const wchar_t* type : {L"apk", L"gpk", L"gsv"}) {
        const std::wstring progId = std::wstring(type) + L"file", ext = std::wstring(L".") + type;
        SCOPED_TRACE(progId);
        EXPECT_EQ(L"Android安装程序", GetText(HKEY_CURRENT_USER, kClasses + progId));
        // The quotes around the program and around %1 keep a path with spaces together as one
        // argument.
        EXPECT_EQ(L"\"" + program + L"\" \"%1\"", GetText(HKEY_CURRENT_USER, kClasses + progId + L"\\shell\\open\\command"));
        EXPECT_EQ(program, GetText(HKEY_CURRENT_USER, kClasses + progId + L"\\DefaultIcon"));
        EXPECT_EQ(L"用Tobrelin游戏助手打开", GetText(HKEY_CURRENT_USER, kClasses + progId + L"\\shell\\open"));
        EXPECT_EQ(progId, GetText(HKEY_CURRENT_USER, kClasses + ext));
        EXPECT_EQ(progId, GetText(HKEY_CURRENT_USER, kFileExts + ext + L"\\UserChoice", L"Progid"));
    }
}

TEST_F(SettingsDialog, StoredChoicesAreShownAndCancelWritesNothing) {
    // The flags are, in order, first folder choice, association and automatic installation; they
    // end up in the file as Path 1, Ass 2 and Auto 2.
    WriteInstallSettings(IniPath(), true, false, false, L"D:\\游戏下载");
    Open();
    EXPECT_TRUE(Checked(IDC_SET_PATH_ONE));
    EXPECT_FALSE(Checked(IDC_SET_ASSOCIATE));
    EXPECT_TRUE(Checked(IDC_SET_AUTO_OFF));
    EXPECT_FALSE(Checked(IDC_SET_AUTO_ON)) << "the hidden reader finds automatic installation off";
    EXPECT_EQ(CString(L"D:\\游戏下载"), Folder());

    // Reset changes the controls only. The stored values read after Cancel prove that it didn't
    // touch the file.
    Click(IDC_SET_RESET);
    EXPECT_TRUE(Checked(IDC_SET_PATH_TWO));
    EXPECT_TRUE(Checked(IDC_SET_ASSOCIATE));
    EXPECT_TRUE(Checked(IDC_SET_AUTO_ON));
    EXPECT_EQ(g_strSetDownloadFolder, Folder());
    // Reset has just ticked automatic installation, so a Cancel that applied the dialog would turn
    // this 0 into 1.
    g_bAutoInstall = 0;
    Click(IDCANCEL);
    EXPECT_EQ(L"1", Ini(L"install", L"Path"));
    EXPECT_EQ(L"2", Ini(L"install", L"Auto"));
    EXPECT_EQ(L"D:\\游戏下载", Ini(L"download", L"savepath"));
    EXPECT_EQ(0, g_bAutoInstall);
}

TEST_F(SettingsDialog, RemovalTakesOnlyThisProgramsKeys) {
    // The open command decides whose class it is: it has to name this executable for the removal
    // to take the class.
    const std::wstring ours = L"\"" + ProgramPath() + L"\" \"%1\"";
    SetText(HKEY_CURRENT_USER, kClasses + L"apkfile\\shell\\open\\command", nullptr, ours);
    SetText(HKEY_CURRENT_USER, kClasses + L".apk", nullptr, L"apkfile");
    SetText(HKEY_CURRENT_USER, kFileExts + L".apk\\UserChoice", L"Progid", L"apkfile");
    // The gpk keys mirror the apk ones except for the program in the command, so that alone can
    // explain why they survive.
    SetText(HKEY_CURRENT_USER, kClasses + L"gpkfile\\shell\\open\\command", nullptr, L"\"C:\\Other\\other.exe\" \"%1\"");
    SetText(HKEY_CURRENT_USER, kClasses + L".gpk", nullptr, L"gpkfile");
    SetText(HKEY_CURRENT_USER, kFileExts + L".gpk\\UserChoice", L"Progid", L"gpkfile");
    // A class of another program for the whole machine, which the removal must leave. Writing here
    // normally needs administrator rights.
    SetText(HKEY_LOCAL_MACHINE, kClasses + L"wandoujia\\shell\\open\\command", nullptr, L"C:\\W\\w.exe \"%1\"");

    Open();
    dialog_.CheckDlgButton(IDC_SET_ASSOCIATE, BST_UNCHECKED);  // the user unticks the box
    ASSERT_FALSE(Checked(IDC_SET_ASSOCIATE));
    Click(IDOK);
    EXPECT_EQ(L"2", Ini(L"install", L"Ass"));
    EXPECT_EQ(L"<none>", GetText(HKEY_CURRENT_USER, kClasses + L"apkfile\\shell\\open\\command"));
    EXPECT_EQ(L"<none>", GetText(HKEY_CURRENT_USER, kClasses + L".apk"));
    EXPECT_EQ(L"<none>", GetText(HKEY_CURRENT_USER, kFileExts + L".apk\\UserChoice", L"Progid"));
    EXPECT_EQ(L"\"C:\\Other\\other.exe\" \"%1\"", GetText(HKEY_CURRENT_USER, kClasses + L"gpkfile\\shell\\open\\command"));
    EXPECT_EQ(L"gpkfile", GetText(HKEY_CURRENT_USER, kClasses + L".gpk"));
    EXPECT_EQ(L"gpkfile", GetText(HKEY_CURRENT_USER, kFileExts + L".gpk\\UserChoice", L"Progid"));
    EXPECT_EQ(L"C:\\W\\w.exe \"%1\"", GetText(HKEY_LOCAL_MACHINE, kClasses + L"wandoujia\\shell\\open\\command"));
    EXPECT_EQ(L"<none>", GetText(HKEY_CURRENT_USER, kClasses + L"gsvfile")) << "nothing is written when off";
}

TEST(SettingsRules, WindowsNames) {
    struct Case {
        DWORD major, minor, build;
        bool wow64, workstation;
        const wchar_t* name;
    } cases[] = {
        {6, 1, 7601, true, true, L"win7_64"},          {6, 1, 7601, true, false, L"win2008_server_64"},
        {6, 1, 7601, false, true, L"win7_32"},         {6, 1, 7601, false, false, L"win2008_server"},
        {6, 0, 6002, true, true, L"vista_64"},         {6, 0, 6002, false, true, L"vista_32"},
        {6, 0, 6002, false, false, L"win2008_server"}, {6, 2, 7867, true, true, L"Windows 8 Milestone1_64"},
        {6, 2, 7910, false, true, L"Windows 8 Milestone2_32"}, {6, 2, 7947, true, false, L"Windows 8 Milestone2_64"},
        {6, 2, 7955, false, true, L"Windows 8 Milestone3_32"}, {6, 2, 9200, true, true, L"Windows 8_64"},
        {5, 1, 2600, true, true, L"windows_xp_64"},    {5, 2, 3790, false, true, L"windows_xp_32"},
        {5, 2, 3790, false, false, L"win2003_server"}, {5, 0, 2195, true, true, L"win2000"},
        {10, 0, 19045, true, true, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, OsNameOf(c.major, c.minor, c.build, c.wow64, c.workstation)) << c.name;
}

// The system's own regsvr32, never one beside the program.
TEST(SettingsRules, ExtensionCommandFollowsTheSystemsWidth) {
    // The system folder comes without a closing backslash and the program folder with one; the
    // command builder relies on that difference when it joins the paths.
    const std::wstring system = L"C:\\windows\\system32";
    // A name ending in _64 selects the x64 library, and true registers it silently with /s.
    EXPECT_EQ(L"\"C:\\windows\\system32\\regsvr32.exe\" /s \"C:\\Qel\\com\\x64\\QelDeraVezir_x64.dll\"",
              DeraVezirCommand(true, system, L"C:\\Qel\\", L"win7_64"));
    // False adds /u, which unregisters; the 32-bit name selects the x86 library.
    EXPECT_EQ(L"\"C:\\windows\\system32\\regsvr32.exe\" /u /s \"C:\\Qel\\com\\x86\\QelDeraVezir.dll\"",
              DeraVezirCommand(false, system, L"C:\\Qel\\", L"win7_32"));
    // An empty name, as OsNameOf gives for 10.0, falls back to the x86 library.
    EXPECT_EQ(L"\"C:\\windows\\system32\\regsvr32.exe\" /s \"C:\\Qel\\com\\x86\\QelDeraVezir.dll\"",
              DeraVezirCommand(true, system, L"C:\\Qel\\", L""));
}

}  // namespace
