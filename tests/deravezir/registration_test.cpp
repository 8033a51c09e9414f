// Registration of the icon handler with regsvr32 and DllInstall, read back
// from the registry of a prefix of its own: exactly the class, its names,
// its type library and the icon handler of the four file types are written,
// and unregistration leaves the registry as it found it.
#include "support/test_process.h"
#include "registry_snapshot.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>

using namespace qel_test;

namespace {

const wchar_t kClassId[] = L"{30CFDADD-BFAD-42A1-90AC-4B567E9302A7}";
const wchar_t kLibraryId[] = L"{21F4A5A3-B8A7-40A0-8D9E-174B83B62A00}";
const wchar_t kAppId[] = L"{468C2AAB-7A3A-42B6-8DE2-583C8C284370}";
// The dot in the last two names is part of the key name; each of the four is one key directly
// under the classes root.
const wchar_t* const kFileTypes[] = {L"apkfile", L"gpkfile", L"Tobrelin安卓游戏安装器.apkfile",
                                     L"Tobrelin安卓游戏安装器.gpkfile"};
const wchar_t kUserClasses[] = L"Software\\Classes";

// The full path serves both as the argument of regsvr32 and as the server path expected in the
// registry.
std::wstring Module() { return BesideTest(L"QelDeraVezir_x64.dll"); }

// Everything a registration may touch under one classes root.
RegistryLines Snapshot(HKEY root) {
    RegistryLines lines;
    // Here only the names of the subkeys are taken, enough to notice a stray key beside the
    // expected ones without reading the whole classes root.
    for (const wchar_t* key : {L"", L"CLSID", L"TypeLib", L"Interface", L"AppID"}) AddSubkeyNames(root, key, lines);
    // These keys are read with everything below them. The Interface key is among them although
    // ExpectedLines has no line for it, so a registration that added it would fail the exact
    // comparison.
    for (const std::wstring& key :
         {std::wstring(L"CLSID\\") + kClassId, std::wstring(L"TypeLib\\") + kLibraryId,
          std::wstring(L"Interface\\{7AA493AC-B220-429C-A388-0C4C033A0202}"), std::wstring(L"AppID\\") + kAppId,
          std::wstring(L"AppID\\DeraVezir.DLL"), std::wstring(L"DeraVezir.QelDeraVezir"),
          std::wstring(L"DeraVezir.QelDeraVezir.1")})
        AddTree(root, key, lines);
    for (const wchar_t* type : kFileTypes) AddTree(root, type, lines);
    return lines;
}

// Lines with the registration's own notes of the former file-type keys,
// which go with the class key.
RegistryLines WithoutNotes(const RegistryLines& lines) {
    RegistryLines out;
    const std::wstring notes = std::wstring(L"CLSID\\") + kClassId + L"\\FormerFileTypeKeys";
    // Comparing the prefix drops the notes key itself, its values and its subkeys. Only the
    // comparison with ExpectedLines uses this; the checks after unregistration keep the notes, so
    // any left behind are reported.
    for (const auto& line : lines)
        if (line.compare(0, notes.size(), notes) != 0) out.insert(line);
    return out;
}

// Returns the exit code, 0 for success, or -1 if the process did not start. Callers pass /s
// because a message box would hold up an unattended run.
int Regsvr32(const std::wstring& switches) {
    ChildProcess regsvr32;
    if (!regsvr32.Start(L"regsvr32.exe " + switches + L" \"" + Module() + L"\"")) return -1;
    return regsvr32.Wait(120000);
}

// A null value name sets the key's default value, and missing keys on the path are created. A
// failed assertion leaves only this helper, not the calling test.
void SetText(HKEY root, const std::wstring& key, const std::wstring& value, DWORD type = REG_SZ) {
    // The registry counts bytes and includes the terminator, hence the + 1 before the
    // multiplication.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(root, key.c_str(), nullptr, type, value.c_str(),
                                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

// Must match the form the snapshot uses. The default value has an empty name and REG_SZ is 1, so
// the icon entry of apkfile reads apkfile\DefaultIcon||1|%1.
std::wstring Line(const std::wstring& key, const std::wstring& name, const std::wstring& value, DWORD type = REG_SZ) {
    return key + L"|" + name + L"|" + std::to_wstring(type) + L"|" + value;
}

// What a registration adds to a registry in which none of the file types
// exists yet, besides the key names of the first level.
RegistryLines ExpectedLines(const std::wstring& module) {
    const std::wstring cls = std::wstring(L"CLSID\\") + kClassId;
    const std::wstring lib = std::wstring(L"TypeLib\\") + kLibraryId;
    // A key has a line of its own besides those of its values, so keys without values, such as the
    // library's 1.0\0, are listed too. HELPDIR is the module path cut before its last backslash.
    RegistryLines lines = {
        std::wstring(L"AppID\\") + kAppId, Line(std::wstring(L"AppID\\") + kAppId, L"", L"DeraVezir"),
        L"AppID\\DeraVezir.DLL", Line(L"AppID\\DeraVezir.DLL", L"AppID", kAppId),
        L"DeraVezir.QelDeraVezir.1", Line(L"DeraVezir.QelDeraVezir.1", L"", L"QelDeraVezir Class"),
        L"DeraVezir.QelDeraVezir.1\\CLSID", Line(L"DeraVezir.QelDeraVezir.1\\CLSID", L"", kClassId),
        L"DeraVezir.QelDeraVezir", Line(L"DeraVezir.QelDeraVezir", L"", L"QelDeraVezir Class"),
        L"DeraVezir.QelDeraVezir\\CLSID", Line(L"DeraVezir.QelDeraVezir\\CLSID", L"", kClassId),
        L"DeraVezir.QelDeraVezir\\CurVer", Line(L"DeraVezir.QelDeraVezir\\CurVer", L"", L"DeraVezir.QelDeraVezir.1"),
        cls, Line(cls, L"", L"QelDeraVezir Class"),
        cls + L"\\ProgID", Line(cls + L"\\ProgID", L"", L"DeraVezir.QelDeraVezir.1"),
        cls + L"\\VersionIndependentProgID", Line(cls + L"\\VersionIndependentProgID", L"", L"DeraVezir.QelDeraVezir"),
        cls + L"\\InprocServer32", Line(cls + L"\\InprocServer32", L"", module),
        Line(cls + L"\\InprocServer32", L"ThreadingModel", L"Apartment"),
        cls + L"\\TypeLib", Line(cls + L"\\TypeLib", L"", kLibraryId),
        lib, lib + L"\\1.0", Line(lib + L"\\1.0", L"", L"DeraVezir 1.0 Type Library"),
        lib + L"\\1.0\\0", lib + L"\\1.0\\0\\win64", Line(lib + L"\\1.0\\0\\win64", L"", module),
        lib + L"\\1.0\\FLAGS", Line(lib + L"\\1.0\\FLAGS", L"", L"8"),  // it has a disk image
        lib + L"\\1.0\\HELPDIR", Line(lib + L"\\1.0\\HELPDIR", L"", module.substr(0, module.rfind(L'\\'))),
    };
    // Each type adds six lines: four keys and two default values. The %1 in DefaultIcon makes the
    // shell ask the icon handler for each file instead of using one icon for the whole type.
    for (const wchar_t* type : kFileTypes) {
        const std::wstring key = type;
        for (const std::wstring& line :
             {key, key + L"\\DefaultIcon", Line(key + L"\\DefaultIcon", L"", L"%1"), key + L"\\ShellEx",
              key + L"\\ShellEx\\IconHandler", Line(key + L"\\ShellEx\\IconHandler", L"", kClassId)})
            lines.insert(line);
    }
    return lines;
}

RegistryLines WithoutKeyNames(const RegistryLines& lines) {
    RegistryLines out;
    // First-level key names begin with a bracket. They are dropped only for the exact comparison,
    // since ExpectedLines leaves them out.
    for (const auto& line : lines)
        if (line[0] != L'[') out.insert(line);
    return out;
}

// The cast is unchecked, so Function must name the exact signature including WINAPI. The result is
// null for a missing export and must not be called after FreeLibrary.
template <class Function>
Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Comparing text instead of sets makes a failed check print the differing lines; an empty set
// gives an empty string.
std::string Show(const RegistryLines& lines) {
    std::string text;
    for (const auto& line : lines) text += Utf8(line) + "\n";
    return text;
}

// The file-type keys are cleared before and after each test because ExpectedLines assumes that
// none exists. The class, library and AppID keys are not cleared here, so each test has to
// unregister what it registered.
class Registration : public testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear() {
        // The keys are deleted without being saved, so this belongs in a registry kept for tests.
        // Results are ignored because a missing key is the usual case.
        for (HKEY root : {HKEY_CLASSES_ROOT, UserClasses()})
            for (const wchar_t* type : kFileTypes) RegDeleteTreeW(root, type);
    }
    static HKEY UserClasses() {
        // Opened once, and created if missing, on the first call; all callers share the handle and
        // must not close it.
        static HKEY key = [] {
            HKEY handle = nullptr;
            RegCreateKeyExW(HKEY_CURRENT_USER, kUserClasses, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
            return handle;
        }();
        return key;
    }
};

TEST_F(Registration, WritesExactlyItsKeysAndUnregisteringRemovesThemAll) {
    const RegistryLines before = Snapshot(HKEY_CLASSES_ROOT);
    ASSERT_EQ(0, Regsvr32(L"/s"));
    const RegistryLines registered = Snapshot(HKEY_CLASSES_ROOT);
    EXPECT_EQ(Show(ExpectedLines(Module())), Show(WithoutKeyNames(WithoutNotes(Minus(registered, before)))));
    // A changed value appears as one line added and one removed, so this direction shows that
    // registering neither deleted nor overwrote anything.
    EXPECT_EQ("", Show(Minus(before, registered)));

    ASSERT_EQ(0, Regsvr32(L"/u /s"));
    const RegistryLines after = Snapshot(HKEY_CLASSES_ROOT);
    EXPECT_EQ("", Show(Minus(after, before))) << "left behind";
    EXPECT_EQ("", Show(Minus(before, after))) << "removed too much";
}

TEST_F(Registration, FormerFileTypeEntriesComeBack) {
    SetText(HKEY_CLASSES_ROOT, L"apkfile", L"安卓安装包");
    // The type is part of each snapshot line, so the value must come back as REG_EXPAND_SZ, not
    // just with the same text.
    SetText(HKEY_CLASSES_ROOT, L"apkfile\\DefaultIcon", L"%SystemRoot%\\apk.ico", REG_EXPAND_SZ);
    // A neighbour of the icon handler: unregistering may not delete the whole ShellEx key.
    SetText(HKEY_CLASSES_ROOT, L"apkfile\\ShellEx\\ContextMenuHandlers\\Other", L"{00000000-0000-0000-0000-000000000001}");
    SetText(HKEY_CLASSES_ROOT, L"gpkfile\\ShellEx\\IconHandler", L"{00000000-0000-0000-0000-000000000002}");
    // This key has a named value but no default one, so unregistering must remove the default
    // value again and keep the key. The 4 bytes are x and its terminator.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CLASSES_ROOT, L"gpkfile\\DefaultIcon", L"Other", REG_SZ, L"x", 4));
    const RegistryLines before = Snapshot(HKEY_CLASSES_ROOT);

    ASSERT_EQ(0, Regsvr32(L"/s"));
    // Now the entries already hold %1 and the handler's class. Saved as former values, they would
    // be put back by unregistration and the comparison with before would fail.
    ASSERT_EQ(0, Regsvr32(L"/s")) << "a second registration must not take the first one's values as former ones";
    const RegistryLines registered = Snapshot(HKEY_CLASSES_ROOT);
    EXPECT_TRUE(registered.count(Line(L"apkfile\\DefaultIcon", L"", L"%1")));
    EXPECT_TRUE(registered.count(Line(L"gpkfile\\ShellEx\\IconHandler", L"", kClassId)));
    EXPECT_TRUE(registered.count(Line(L"gpkfile\\DefaultIcon", L"", L"%1")));

    ASSERT_EQ(0, Regsvr32(L"/u /s"));
    const RegistryLines after = Snapshot(HKEY_CLASSES_ROOT);
    EXPECT_EQ("", Show(Minus(after, before))) << "left behind";
    EXPECT_EQ("", Show(Minus(before, after))) << "not restored";
}

TEST_F(Registration, EntryChangedSinceRegistrationIsLeftAlone) {
    ASSERT_EQ(0, Regsvr32(L"/s"));
    // Stands for a user or program that picked another icon after the registration.
    SetText(HKEY_CLASSES_ROOT, L"gpkfile\\DefaultIcon", L"C:\\Mine\\gpk.ico");
    ASSERT_EQ(0, Regsvr32(L"/u /s"));
    const RegistryLines after = Snapshot(HKEY_CLASSES_ROOT);
    EXPECT_TRUE(after.count(Line(L"gpkfile\\DefaultIcon", L"", L"C:\\Mine\\gpk.ico")));
    // The untouched handler entry goes, with the ShellEx key it leaves empty, while gpkfile stays
    // because of the changed icon. For apkfile nothing was changed, so the whole key disappears.
    EXPECT_FALSE(after.count(L"gpkfile\\ShellEx"));
    EXPECT_FALSE(after.count(L"apkfile"));
}

TEST_F(Registration, PerUserInstallWritesTheUsersClassesOnly) {
    HMODULE module = LoadLibraryW(Module().c_str());
    ASSERT_TRUE(module);
    const auto dllInstall = Export<HRESULT(WINAPI*)(BOOL, LPCWSTR)>(module, "DllInstall");
    const auto dllTest = Export<HRESULT(WINAPI*)()>(module, "DllTest");
    ASSERT_TRUE(dllInstall && dllTest);
    EXPECT_EQ(E_FAIL, dllTest());

    // Keys are recorded relative to the root, so the same Line strings serve for the user's
    // classes and the machine's.
    const RegistryLines userBefore = Snapshot(UserClasses());
    ASSERT_EQ(S_OK, dllInstall(TRUE, L"User"));
    const RegistryLines user = Snapshot(UserClasses());
    const std::wstring server = std::wstring(L"CLSID\\") + kClassId + L"\\InprocServer32";
    EXPECT_TRUE(user.count(Line(server, L"", Module())));
    EXPECT_TRUE(user.count(Line(L"apkfile\\ShellEx\\IconHandler", L"", kClassId)));
    HKEY machineClasses;
    // HKEY_CLASSES_ROOT merges both sets of classes and would show the user's entries as well, so
    // the machine's are opened directly.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, KEY_READ, &machineClasses));
    EXPECT_FALSE(Snapshot(machineClasses).count(server)) << "the machine's classes are not touched";

    // The lower-case spelling is deliberate: the argument must be understood in either case, or
    // the user's entries would remain.
    ASSERT_EQ(S_OK, dllInstall(FALSE, L"user"));
    EXPECT_EQ("", Show(Minus(Snapshot(UserClasses()), userBefore)));
    EXPECT_EQ("", Show(Minus(userBefore, Snapshot(UserClasses()))));
    RegCloseKey(machineClasses);
    FreeLibrary(module);
}

}  // namespace
