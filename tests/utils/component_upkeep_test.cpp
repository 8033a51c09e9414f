// The component upkeep: a probe with its own copy of the library and the
// shipped components beside it brings the per-user com folder up to date.
#include "QelUtils.h"
#include "support/test_process.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qel_test;

namespace {

// Runs the component upkeep in a child process and then inspects what it left in the per-user com
// folder. The fixture builds a temporary library folder with the library and the probe, and
// ShipComponents adds com\x64 to it. A test seeds the com folder, and RunUpkeep starts the probe
// and waits for its exit before files are compared. The com folder lies outside the temporary one
// and outlives a test, so SetUp empties it each time.
const wchar_t* const kComponents64[] = {L"QelIconOverlay_x64.dll", L"QelDeraVezir_x64.dll", L"QelNet_x64.dll",
                                        L"QelGpk_x64.dll",         L"QelUtils_x64.dll",     L"System.Data.SQLite.DLL"};

std::wstring ComFolder() { return std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\com"; }
std::wstring InCom(const std::wstring& name) { return ComFolder() + L"\\" + name; }

std::wstring NewComponent() { return BesideTest(L"standin_component_new.dll"); }
std::wstring OldComponent() { return BesideTest(L"standin_component_old.dll"); }

// Major number of a file's version; 0 without one.
int MajorVersion(const std::wstring& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return 0;
    std::vector<unsigned char> block(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
        return 0;
    // The high word of dwFileVersionMS is the major number and the low word the minor: 0x00020001,
    // version 2.1, gives 2.
    return HIWORD(fixed->dwFileVersionMS);
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        // Skipping directories also drops the "." and ".." entries, so the count is of plain files
        // in this folder alone.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

class ComponentUpkeep : public testing::Test {
protected:
    void SetUp() override {
        RemoveTree(ComFolder());
        ASSERT_TRUE(CreateDirectoryW(ComFolder().c_str(), nullptr));
        ASSERT_TRUE(CopyFileTo(BesideTest(L"QelUtils_x64.dll"), library / L"QelUtils_x64.dll"));
        ASSERT_TRUE(CopyFileTo(BesideTest(L"component_probe.exe"), library / L"component_probe.exe"));
        ASSERT_TRUE(CreateDirectoryW((library / L"icon").c_str(), nullptr));
        ASSERT_TRUE(WriteFileBytes(library / L"icon\\apk.png", "png bytes"));
    }
    void ShipComponents() {
        const std::wstring shipped = library / L"com\\x64";
        // CreateDirectoryW makes a single level, so com has to exist before com\x64.
        ASSERT_TRUE(CreateDirectoryW((library / L"com").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW(shipped.c_str(), nullptr));
        for (const wchar_t* name : kComponents64) ASSERT_TRUE(CopyFileTo(NewComponent(), shipped + L"\\" + name));
    }
    void RunUpkeep() {
        // The probe answers "done" and then has to end by itself with code 0. Waiting for that end
        // means the child no longer holds any file when the test looks at the folder.
        ChildProcess probe;
        ASSERT_TRUE(probe.Start(L"\"" + (library / L"component_probe.exe") + L"\""));
        ASSERT_TRUE(probe.WriteLine("check"));
        std::string reply;
        ASSERT_TRUE(probe.ReadLine(reply));
        EXPECT_EQ("done", reply);
        EXPECT_EQ(0, probe.Wait());
    }
    TempDir library;
};

TEST_F(ComponentUpkeep, FillsTheFolderWithTheSetOfWindowsAndTrimsIt) {
    ShipComponents();
    ASSERT_TRUE(WriteFileBytes(InCom(L"stray.dll"), "x"));
    ASSERT_TRUE(CreateDirectoryW(InCom(L"keep").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(InCom(L"keep\\inside.txt"), "x"));
    RunUpkeep();
    for (const wchar_t* name : kComponents64) EXPECT_EQ(2, MajorVersion(InCom(name))) << Utf8(name);
    EXPECT_EQ("png bytes", ReadFileBytes(InCom(L"icon\\apk.png")));
    EXPECT_FALSE(FileExists(InCom(L"stray.dll")));
    EXPECT_TRUE(FileExists(InCom(L"keep\\inside.txt")));
    // The six are the entries of kComponents64: stray.dll is gone, and keep and icon are
    // directories, which FilesIn leaves out.
    EXPECT_EQ(6u, FilesIn(ComFolder()).size());
}

TEST_F(ComponentUpkeep, ReplacesOnlyOlderComponents) {
    ShipComponents();
    ASSERT_TRUE(CopyFileTo(OldComponent(), InCom(L"QelDeraVezir_x64.dll")));
    // Same version, other bytes: left alone.
    std::string sameVersion = ReadFileBytes(NewComponent()) + "tail";
    // The added tail lies behind the image, so the version resource still reads the same while the
    // bytes differ. A replacement would therefore show in the content comparison below.
    ASSERT_TRUE(WriteFileBytes(InCom(L"QelNet_x64.dll"), sameVersion));
    // No version at all counts as 0.0.0.0.
    ASSERT_TRUE(WriteFileBytes(InCom(L"QelGpk_x64.dll"), "no version"));
    RunUpkeep();
    EXPECT_EQ(ReadFileBytes(NewComponent()), ReadFileBytes(InCom(L"QelDeraVezir_x64.dll")));
    EXPECT_EQ(sameVersion, ReadFileBytes(InCom(L"QelNet_x64.dll")));
    EXPECT_EQ(ReadFileBytes(NewComponent()), ReadFileBytes(InCom(L"QelGpk_x64.dll")));
}

TEST_F(ComponentUpkeep, OlderComponentInUseIsReplacedUnderItsName) {
    ShipComponents();
    const std::wstring target = InCom(L"QelIconOverlay_x64.dll");
    ASSERT_TRUE(CopyFileTo(OldComponent(), target));
    // While the file is loaded as a module Windows refuses to overwrite or delete it but does
    // allow a rename, so the new copy can only take over the name once the old file has moved
    // aside.
    HMODULE loaded = LoadLibraryW(target.c_str());
    ASSERT_NE(nullptr, loaded);
    RunUpkeep();
    // Compared by content: a version query of the path would find the loaded copy.
    EXPECT_EQ(ReadFileBytes(NewComponent()), ReadFileBytes(target));
    EXPECT_NE(nullptr, GetProcAddress(loaded, "DllRegisterServer")) << "the loaded copy stays usable";
    for (const std::wstring& name : FilesIn(ComFolder()))
        EXPECT_EQ(std::wstring::npos, name.find(L".new")) << "no staged copy is left: " << Utf8(name);
    // Unloaded last, so that the old copy is still mapped during the upkeep, the export lookup and
    // the folder listing.
    FreeLibrary(loaded);
}

TEST_F(ComponentUpkeep, WithoutShippedComponentsNothingChanges) {
    ASSERT_TRUE(WriteFileBytes(InCom(L"stray.dll"), "x"));
    RunUpkeep();
    EXPECT_TRUE(FileExists(InCom(L"stray.dll")));
    // The library folder does have an icon folder here, yet without com\x64 neither the icon copy
    // nor the trimming of stray files takes place.
    EXPECT_FALSE(FileExists(InCom(L"icon")));
}

}  // namespace
