// File associations, the "tobrelin" URL scheme and the registration of the
// shell components, read back from the registry of a prefix of their own.
#include "QelUtils.h"
#include "support/test_process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

using namespace qel_test;

namespace {

const wchar_t kIconHandlerClass[] = L"{30CFDADD-BFAD-42A1-90AC-4B567E9302A7}";
const wchar_t kIconOverlayClass[] = L"{02A40044-8D0C-4117-BBB4-C99146DAB111}";
const wchar_t kOverlayIdentifier[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers\\0QelNormal";

// Tells a removed key from one that merely lost its default value, which ValueOf reports alike.
bool KeyExists(HKEY root, const std::wstring& key) {
    HKEY handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// "(absent)" when the key or the value is missing.
std::wstring ValueOf(HKEY root, const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t text[1024];
    DWORD bytes = sizeof text;
    // A value of another type, or one too long for the buffer, also reads as "(absent)". An empty
    // text comes back as empty, so the two can be told apart.
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
        return L"(absent)";
    return text;
}

// The size is in bytes and includes the terminating zero: "kept" takes 10 bytes. A null name
// writes the key's default value, and missing keys on the way are created.
void SetValue(HKEY root, const std::wstring& key, const std::wstring& value, const wchar_t* name = nullptr) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

// The result is ignored because the key is often absent, as in the first SetUp.
void DeleteTree(HKEY root, const std::wstring& key) { RegDeleteTreeW(root, key.c_str()); }

class UrlScheme : public testing::Test {
protected:
    void SetUp() override { DeleteTree(HKEY_CLASSES_ROOT, L"tobrelin"); }
    void TearDown() override { DeleteTree(HKEY_CLASSES_ROOT, L"tobrelin"); }
    const std::wstring program = L"C:\\Qel Files\\QelDownload.exe";
};

TEST_F(UrlScheme, RegisteredKeysAndCheck) {
    ASSERT_EQ(1, QelUtilsBase::RegisterUrlProtocol(program.c_str()));
    EXPECT_EQ(L"URL:QEL Protocol", ValueOf(HKEY_CLASSES_ROOT, L"tobrelin"));
    // The value must exist and be empty; a missing one would read "(absent)".
    EXPECT_EQ(L"", ValueOf(HKEY_CLASSES_ROOT, L"tobrelin", L"URL Protocol"));
    EXPECT_EQ(program, ValueOf(HKEY_CLASSES_ROOT, L"tobrelin\\DefaultIcon"));
    // The program path contains a blank, so the command has to quote it.
    EXPECT_EQ(L"\"C:\\Qel Files\\QelDownload.exe\" /d \"%1\"",
              ValueOf(HKEY_CLASSES_ROOT, L"tobrelin\\shell\\open\\command"));

    EXPECT_EQ(1, QelUtilsBase::CheckUrlProtocol(program.c_str()));
    // The path is compared without regard to case.
    EXPECT_EQ(1, QelUtilsBase::CheckUrlProtocol(L"c:\\qel files\\qeldownload.EXE"));
    EXPECT_EQ(0, QelUtilsBase::CheckUrlProtocol(L"C:\\Other\\QelDownload.exe"));
    EXPECT_EQ(0, QelUtilsBase::CheckUrlProtocol(nullptr));
    EXPECT_EQ(0, QelUtilsBase::RegisterUrlProtocol(nullptr));
}

TEST_F(UrlScheme, SecondRegistrationWritesNothing) {
    ASSERT_EQ(1, QelUtilsBase::RegisterUrlProtocol(program.c_str()));
    // The altered value serves as a marker: a registration that rewrote the scheme would replace
    // it with the empty text.
    SetValue(HKEY_CLASSES_ROOT, L"tobrelin", L"kept", L"URL Protocol");
    EXPECT_EQ(1, QelUtilsBase::RegisterUrlProtocol(program.c_str()));
    EXPECT_EQ(L"kept", ValueOf(HKEY_CLASSES_ROOT, L"tobrelin", L"URL Protocol"));
}

TEST_F(UrlScheme, CheckNeedsExactTitleButNotTheProtocolValue) {
    ASSERT_EQ(1, QelUtilsBase::RegisterUrlProtocol(program.c_str()));
    // The check passes without this value, which is also why the marker in the test above does not
    // trigger a new registration.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyValueW(HKEY_CLASSES_ROOT, L"tobrelin", L"URL Protocol"));
    EXPECT_EQ(1, QelUtilsBase::CheckUrlProtocol(program.c_str()));

    // The same title in lower case fails, so the title is compared exactly although the program
    // path is not.
    SetValue(HKEY_CLASSES_ROOT, L"tobrelin", L"url:qel protocol");
    EXPECT_EQ(0, QelUtilsBase::CheckUrlProtocol(program.c_str()));
}

TEST_F(UrlScheme, UnregisterRemovesTheWholeScheme) {
    ASSERT_EQ(1, QelUtilsBase::RegisterUrlProtocol(program.c_str()));
    QelUtilsBase::UnRegisterUrlProtocol();
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"tobrelin"));
    EXPECT_EQ(0, QelUtilsBase::CheckUrlProtocol(program.c_str()));
}

class FileRelation : public testing::Test {
protected:
    // Clears leftovers of an interrupted run with the same code that cleans up afterwards.
    void SetUp() override { TearDown(); }
    void TearDown() override {
        DeleteTree(HKEY_CLASSES_ROOT, L".qeltest");
        DeleteTree(HKEY_CLASSES_ROOT, L"qeltestfile");
        // Registering an association also registers the URL scheme, so this key has to go too.
        DeleteTree(HKEY_CLASSES_ROOT, L"tobrelin");
    }
    int Register() {
        return QelUtilsBase::RegisterFileRelation(L".qeltest", program, L"qeltestfile", L"C:\\Qel\\package.ico",
                                                  L"游戏安装包");
    }
    const wchar_t* program = L"C:\\Qel\\QelPhoneManager.exe";
};

TEST_F(FileRelation, RegisterWritesAssociationAndSchemeOfTheDownloader) {
    ASSERT_EQ(1, Register());
    EXPECT_EQ(L"qeltestfile", ValueOf(HKEY_CLASSES_ROOT, L".qeltest"));
    EXPECT_EQ(L"游戏安装包", ValueOf(HKEY_CLASSES_ROOT, L"qeltestfile"));
    EXPECT_EQ(L"C:\\Qel\\package.ico", ValueOf(HKEY_CLASSES_ROOT, L"qeltestfile\\DefaultIcon"));
    EXPECT_EQ(L"Open", ValueOf(HKEY_CLASSES_ROOT, L"qeltestfile\\Shell"));
    EXPECT_EQ(L"C:\\Qel\\QelPhoneManager.exe \"%1\"",
              ValueOf(HKEY_CLASSES_ROOT, L"qeltestfile\\Shell\\Open\\Command"));
    // The scheme belongs to QelDownload.exe in the test program's folder, not to the program given
    // for the association.
    EXPECT_EQ(1, QelUtilsBase::CheckUrlProtocol(BesideTest(L"QelDownload.exe").c_str()));

    // Extension, type name and program path each differ in case from what was registered and still
    // match.
    EXPECT_EQ(1, QelUtilsBase::CheckFileRelation(L".QELTEST", L"QelTestFile", L"c:\\qel\\qelphonemanager.exe"));
    EXPECT_EQ(0, QelUtilsBase::CheckFileRelation(L".qeltest", L"otherfile", program));
    EXPECT_EQ(0, QelUtilsBase::CheckFileRelation(L".qeltest", L"qeltestfile", L"C:\\Other.exe"));
}

TEST_F(FileRelation, UnregisterRemovesAssociationAndScheme) {
    ASSERT_EQ(1, Register());
    QelUtilsBase::UnRegisterFileRelation(L".qeltest", L"qeltestfile");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".qeltest"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"qeltestfile"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"tobrelin"));
    EXPECT_EQ(0, QelUtilsBase::CheckFileRelation(L".qeltest", L"qeltestfile", program));
}

// Each case passes null in one of the five positions. Finding no keys afterwards shows that the
// arguments are checked before the first write.
TEST_F(FileRelation, AnyNullArgumentWritesNothing) {
    const wchar_t* e = L".qeltest";
    const wchar_t* p = program;
    const wchar_t* id = L"qeltestfile";
    const wchar_t* i = L"icon";
    const wchar_t* d = L"desc";
    const struct {
        const wchar_t *extension, *path, *progId, *icon, *description;
    } cases[] = {{nullptr, p, id, i, d}, {e, nullptr, id, i, d}, {e, p, nullptr, i, d},
                 {e, p, id, nullptr, d}, {e, p, id, i, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(0, QelUtilsBase::RegisterFileRelation(c.extension, c.path, c.progId, c.icon, c.description));
    }
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L".qeltest"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, L"qeltestfile"));
    EXPECT_EQ(0, QelUtilsBase::CheckFileRelation(nullptr, id, p));
}

TEST_F(FileRelation, ExistingKeyWithoutDefaultValueGetsOne) {
    // Other programs leave extension keys holding only their own sub-keys.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CLASSES_ROOT, L".qeltest\\OpenWithProgids", L"other.file",
                                             REG_SZ, L"", sizeof(wchar_t)));
    // The call above created .qeltest with a sub-key but no default value. The key can be opened
    // while its default cannot be read, and that must lead to a write, not to a failure.
    ASSERT_EQ(1, Register());
    EXPECT_EQ(L"qeltestfile", ValueOf(HKEY_CLASSES_ROOT, L".qeltest"));
}

TEST_F(FileRelation, FailedSchemeStepFailsButKeepsTheAssociation) {
    // A default value that is no text cannot be compared, so it is not written over.
    DWORD number = 7;
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetKeyValueW(HKEY_CLASSES_ROOT, L"tobrelin", nullptr, REG_DWORD, &number, sizeof number));
    // The association is written before the scheme step fails, and nothing is rolled back, so a
    // result of 0 does not mean that the registry is unchanged.
    EXPECT_EQ(0, Register());
    EXPECT_EQ(L"qeltestfile", ValueOf(HKEY_CLASSES_ROOT, L".qeltest"));
    EXPECT_EQ(L"C:\\Qel\\QelPhoneManager.exe \"%1\"",
              ValueOf(HKEY_CLASSES_ROOT, L"qeltestfile\\Shell\\Open\\Command"));
}

// Asked from the library, so the tests prepare the same folder that it registers from.
std::wstring ComFolder() { return std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\com"; }

// Removes the keys that IsRegisterComponent looks at, so a check made afterwards starts from "not
// registered".
void RemoveComponentKeys() {
    DeleteTree(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kIconHandlerClass);
    DeleteTree(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kIconOverlayClass);
    DeleteTree(HKEY_CLASSES_ROOT, L"apkfile");
    DeleteTree(HKEY_CLASSES_ROOT, L"gpkfile");
    DeleteTree(HKEY_LOCAL_MACHINE, kOverlayIdentifier);
}

// The stand-in components in the per-user com folder, registered by regsvr32.
class Components : public testing::Test {
protected:
    void SetUp() override {
        RemoveComponentKeys();
        // Also removes the log and any .fail marker of the previous test; otherwise the exact log
        // comparisons would see old lines. TearDown leaves the folder to this step.
        RemoveTree(ComFolder());
        ASSERT_TRUE(CreateDirectoryW(ComFolder().c_str(), nullptr));
        for (const wchar_t* name : {L"QelDeraVezir_x64.dll", L"QelIconOverlay_x64.dll"})
            ASSERT_TRUE(CopyFileTo(BesideTest(L"standin_component_new.dll"), ComFolder() + L"\\" + name));
    }
    void TearDown() override { RemoveComponentKeys(); }
    std::string Registrations() { return ReadFileBytes(ComFolder() + L"\\registrations.txt"); }
};

TEST_F(Components, RegisterAndUnregisterThroughRegsvr32) {
    EXPECT_EQ(0, QelUtilsBase::IsRegisterComponent());
    ASSERT_EQ(1, QelUtilsBase::RegisterComponent());
    EXPECT_EQ("register QelDeraVezir_x64.dll\nregister QelIconOverlay_x64.dll\n", Registrations());
    EXPECT_EQ(ComFolder() + L"\\QelDeraVezir_x64.dll",
              ValueOf(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + kIconHandlerClass + L"\\InprocServer32"));
    EXPECT_EQ(1, QelUtilsBase::IsRegisterComponent());

    ASSERT_EQ(1, QelUtilsBase::UnRegisterComponent());
    // The log grows within a test, so the first two lines are repeated here. Removal runs in the
    // reverse order of registration.
    EXPECT_EQ(
        "register QelDeraVezir_x64.dll\nregister QelIconOverlay_x64.dll\n"
        "unregister QelIconOverlay_x64.dll\nunregister QelDeraVezir_x64.dll\n",
        Registrations());
    EXPECT_EQ(0, QelUtilsBase::IsRegisterComponent());
}

TEST_F(Components, FailedRegistrationIsReported) {
    ASSERT_TRUE(WriteFileBytes(ComFolder() + L"\\QelIconOverlay_x64.dll.fail", ""));
    EXPECT_EQ(0, QelUtilsBase::RegisterComponent());
    EXPECT_EQ("register QelDeraVezir_x64.dll\nregister QelIconOverlay_x64.dll\n", Registrations());
    EXPECT_EQ(0, QelUtilsBase::IsRegisterComponent());
}

TEST_F(Components, MissingComponentFileIsReported) {
    ASSERT_TRUE(DeleteFileW((ComFolder() + L"\\QelDeraVezir_x64.dll").c_str()));
    EXPECT_EQ(0, QelUtilsBase::RegisterComponent());
    // The missing first component does not stop the second from being registered, but the overall
    // result is still 0.
    EXPECT_EQ("register QelIconOverlay_x64.dll\n", Registrations());
}

// Registrations written directly, each case breaking one condition.
TEST(ComponentCheck, EveryRegistrationAndFileMustBeInPlace) {
    TempDir dir;
    // An InprocServer32 path of 200 characters.
    const std::wstring longFolder = dir / std::wstring(193 - dir.Path().size(), L'd');
    ASSERT_TRUE(CreateDirectoryW(longFolder.c_str(), nullptr));
    // The folder path has 193 characters plus one separator, which makes 194; the six of "\h.dll"
    // bring it to 200. The assertion below guards this sum.
    const std::wstring handlerFile = longFolder + L"\\h.dll";
    ASSERT_EQ(200u, handlerFile.size());
    const std::wstring overlayFile = dir / L"overlay.dll";
    ASSERT_TRUE(WriteFileBytes(handlerFile, "MZ"));
    ASSERT_TRUE(WriteFileBytes(overlayFile, "MZ"));

    const std::wstring handlerServer = std::wstring(L"CLSID\\") + kIconHandlerClass + L"\\InprocServer32";
    const std::wstring overlayServer = std::wstring(L"CLSID\\") + kIconOverlayClass + L"\\InprocServer32";
    auto registerAll = [&] {
        // Written in lower case, unlike the constant, so the passing first case also shows that
        // class identifiers are compared without regard to case.
        SetValue(HKEY_CLASSES_ROOT, L"apkfile\\ShellEx\\IconHandler", L"{30cfdadd-bfad-42a1-90ac-4b567e9302a7}");
        SetValue(HKEY_CLASSES_ROOT, L"gpkfile\\ShellEx\\IconHandler", kIconHandlerClass);
        SetValue(HKEY_LOCAL_MACHINE, kOverlayIdentifier, kIconOverlayClass);
        SetValue(HKEY_CLASSES_ROOT, handlerServer, handlerFile);
        SetValue(HKEY_CLASSES_ROOT, overlayServer, overlayFile);
    };
    const struct {
        const char* what;
        // A plain function pointer takes lambdas without captures, so the overlay file's path is
        // handed over as an argument.
        void (*breakIt)(const std::wstring& overlayFile);
        int expected;
    } cases[] = {
        {"nothing broken", [](const std::wstring&) {}, 1},
        {"gpk handler missing", [](const std::wstring&) { DeleteTree(HKEY_CLASSES_ROOT, L"gpkfile"); }, 0},
        {"other overlay class",
         [](const std::wstring&) { SetValue(HKEY_LOCAL_MACHINE, kOverlayIdentifier, kIconHandlerClass); }, 0},
        {"overlay file missing", [](const std::wstring& file) { DeleteFileW(file.c_str()); }, 0},
    };
    for (const auto& c : cases) {
        // Each round is rebuilt in full before it is broken: keys removed, the overlay file
        // written again because a case may delete it, then all values set. The first case breaks
        // nothing and proves that this base passes, so each 0 comes from the one change.
        RemoveComponentKeys();
        ASSERT_TRUE(WriteFileBytes(overlayFile, "MZ"));
        registerAll();
        c.breakIt(overlayFile);
        EXPECT_EQ(c.expected, QelUtilsBase::IsRegisterComponent()) << c.what;
    }
    // This test has no fixture, so it removes its keys itself.
    RemoveComponentKeys();
}

}  // namespace
