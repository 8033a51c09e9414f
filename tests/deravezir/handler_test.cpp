// The icon handler as the shell uses it: registered with regsvr32 in a
// prefix of its own, created by class id, loaded with a file, asked for the
// icon location and the icons.
#include "DeraVezir.h"
#include "QelUtils.h"
#include "support/test_process.h"
#include "package_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

using namespace qel_test;
using qel_fixture::Gbk;

namespace {

// Colours as 0xRRGGBB, the form in which Facts returns a pixel once its top byte is masked off.
const unsigned kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kYellow = 0xFFFF00;
// The tiles of the fallback icons.
const unsigned kApkTile = 0x3CB371, kGpkTile = 0xF08C1E;

// unique_ptr does not call its deleter for a null pointer, so no check is needed here.
struct Releaser {
    void operator()(IUnknown* unknown) const { unknown->Release(); }
};
// Takes over a reference that the caller already holds and adds none: wrap a pointer only once,
// straight after the call that returned it.
template <class T>
using Com = std::unique_ptr<T, Releaser>;

// Size and one colour of an icon; the colour is taken left of the middle.
// The bits of both bitmaps tell two icons apart.
struct IconFacts {
    int width = 0;
    int height = 0;
    unsigned color = 0;
    std::vector<unsigned> pixels;
    std::vector<BYTE> mask;
};

// The bitmap's bits in its own format, good only for comparing two bitmaps of one kind. The buffer
// is sized by bmWidthBytes, which includes the padding of each row. A null bitmap leaves the shape
// zeroed and gives an empty vector.
std::vector<BYTE> BitsOf(HBITMAP bitmap) {
    BITMAP shape = {};
    GetObjectW(bitmap, sizeof shape, &shape);
    std::vector<BYTE> bits(static_cast<size_t>(shape.bmWidthBytes) * shape.bmHeight);
    if (!bits.empty()) bits.resize(GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data()));
    return bits;
}

// Measures an icon without taking it over; the caller still destroys it. For a null icon the facts
// stay at size 0, which no size check accepts.
IconFacts Facts(HICON icon) {
    IconFacts facts;
    ICONINFO info = {};
    if (!icon || !GetIconInfo(icon, &info)) return facts;
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    facts.width = bitmap.bmWidth;
    facts.height = bitmap.bmHeight;
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    // A negative height asks for rows from the top down, so the index below counts from the upper
    // left corner.
    format.bmiHeader.biHeight = -bitmap.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    std::vector<unsigned> pixels(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight);
    HDC dc = GetDC(nullptr);
    // For a 96-pixel icon this reads row 48, column 96 * 15 / 100 = 14; for a 48-pixel icon row
    // 24, column 7. If the bits cannot be read, the colour stays 0, which is none of the expected
    // ones.
    if (!pixels.empty() &&
        GetDIBits(dc, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &format, DIB_RGB_COLORS) > 0)
        facts.color = pixels[(bitmap.bmHeight / 2) * bitmap.bmWidth + bitmap.bmWidth * 15 / 100] & 0xFFFFFF;
    ReleaseDC(nullptr, dc);
    facts.pixels = pixels;
    facts.mask = BitsOf(info.hbmMask);
    // GetIconInfo made copies of both bitmaps for the caller, and destroying the icon later does
    // not free them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return facts;
}

// The defaults are values a successful call does not give, so a handler that forgets to set an
// output is noticed.
struct Location {
    HRESULT result = E_FAIL;
    std::wstring file;
    int index = -1;
    UINT flags = 0;
};

struct Icons {
    HRESULT result = E_FAIL;
    IconFacts large;
    IconFacts small;
};

Location LocationOf(IExtractIconW* handler) {
    Location location;
    // Filled beforehand, so that a test can tell whether a handler that declines has left the
    // buffer alone.
    wchar_t file[MAX_PATH] = L"unchanged";
    location.result = handler->GetIconLocation(GIL_FORSHELL, file, MAX_PATH, &location.index, &location.flags);
    location.file = file;
    return location;
}

// Extract with the shell's usual request of 32- and 16-pixel icons.
Icons IconsOf(IExtractIconW* handler) {
    // Extract is asked only after the location was given with S_OK. A refusal is passed on as the
    // result, so callers of IconsOf see S_FALSE for a declined file.
    const Location location = LocationOf(handler);
    Icons icons;
    if (location.result != S_OK) {
        icons.result = location.result;
        return icons;
    }
    // The icons belong to the caller. Facts copies what it needs, so they can be destroyed before
    // returning.
    HICON large = nullptr, small = nullptr;
    icons.result = handler->Extract(location.file.c_str(), location.index, &large, &small, MAKELONG(32, 16));
    icons.large = Facts(large);
    icons.small = Facts(small);
    if (large) DestroyIcon(large);
    if (small) DestroyIcon(small);
    return icons;
}

// Loads the file and returns a second interface of the same object with its own reference. The
// caller keeps its reference to file and still has to release it. Load must succeed for missing
// and damaged files too: the refusal comes only with GetIconLocation.
Com<IExtractIconW> Loaded(IPersistFile* file, const std::wstring& path) {
    EXPECT_EQ(S_OK, file->Load(path.c_str(), STGM_READ));
    IExtractIconW* extract = nullptr;
    EXPECT_EQ(S_OK, file->QueryInterface(IID_IExtractIconW, reinterpret_cast<void**>(&extract)));
    return Com<IExtractIconW>(extract);
}

// A new handler from the registered class, loaded with one file.
Com<IExtractIconW> Handler(const std::wstring& path) {
    IPersistFile* file = nullptr;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_QelDeraVezir, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                                     reinterpret_cast<void**>(&file)));
    if (!file) return nullptr;
    // Released on return, after Loaded has taken its own reference, so the object lives on through
    // the returned pointer.
    Com<IPersistFile> owned(file);
    return Loaded(file, path);
}

Icons IconsOf(const std::wstring& path) {
    Com<IExtractIconW> handler = Handler(path);
    return handler ? IconsOf(handler.get()) : Icons();
}

std::wstring CachePath() { return std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\QelIconCache.db"; }

std::string GpkManifest() {
    return "{\"gpkVersion\":1000,\"apkBaseInfo\":{\"appName\":\"" + Gbk("绿色游戏") +
           "\",\"packageName\":\"com.tobrelin.green\",\"versionName\":\"2.0\",\"versionCode\":5}}";
}

// A GPK whose icon entry holds the given bytes.
bool WriteGpk(const std::wstring& path, const std::string& icon) {
    // Relies on GpkEntries putting the icon entry first; the other entries stay as they are.
    std::vector<qel_fixture::ZipEntry> entries = qel_fixture::GpkEntries(GpkManifest());
    entries[0].bytes = icon;
    return qel_fixture::WriteZip(path, entries);
}

// Every test starts without stored rows, once the database exists.
void ClearCache() {
    // sqlite3_open would create a missing file, and the first test needs to see that the handler
    // itself creates it.
    if (!FileExists(CachePath())) return;
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(Utf8(CachePath()).c_str(), &db));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "DELETE FROM DeraVezirExt;", nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

class IconHandler : public testing::Test {
protected:
    // Runs once for each suite, so again for ModuleCopy, which inherits it. COM is started and
    // ended on the same thread, once per suite.
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // An earlier run in this prefix left its cache behind.
        DeleteFileW(CachePath().c_str());
        // Registering in a child process keeps that load of the module out of this one. Exit code
        // 0 means that the class is registered, which CoCreateInstance in Handler depends on.
        ChildProcess regsvr32;
        ASSERT_TRUE(regsvr32.Start(L"regsvr32.exe /s \"" + BesideTest(L"QelDeraVezir_x64.dll") + L"\""));
        ASSERT_EQ(0, regsvr32.Wait(120000));
    }
    static void TearDownTestSuite() { CoUninitialize(); }
    void SetUp() override {
        ClearCache();
        ASSERT_TRUE(CopyFileTo(BesideTest(L"deravezir_fixtures\\red.apk"), red));
        ASSERT_TRUE(CopyFileTo(BesideTest(L"deravezir_fixtures\\blue.apk"), blue));
        // SolidPng takes the colour with alpha last: 0x00FF00FF is opaque green, the kGreen that
        // the tests expect.
        ASSERT_TRUE(WriteGpk(green, qel_fixture::SolidPng(64, 0x00FF00FF)));
    }
    // Has to stay before the paths: members are initialised in the order of their declaration, and
    // the paths are built from it.
    TempDir dir;
    const std::wstring red = dir / L"red.apk";
    const std::wstring blue = dir / L"blue.apk";
    const std::wstring green = dir / L"green.gpk";
};

// Must stay the first test of the suite that asks for an icon: any earlier request would have
// created the database.
TEST_F(IconHandler, CacheIsCreatedOnFirstUseNotWhenTheModuleLoads) {
    EXPECT_FALSE(FileExists(CachePath())) << "registration loaded the module in another process";
    EXPECT_EQ(kRed, IconsOf(red).large.color);
    EXPECT_TRUE(FileExists(CachePath()));
}

TEST_F(IconHandler, LocationNamesThePackageAndDeclinesOtherFiles) {
    ASSERT_TRUE(WriteFileBytes(dir / L"notes.txt", "text"));
    ASSERT_TRUE(qel_fixture::WriteTruncatedZip(dir / L"damaged.apk", qel_fixture::ApkEntries()));
    const struct {
        std::wstring path;
        HRESULT result;
    } cases[] = {{red, S_OK},
                 {green, S_OK},
                 {dir / L"notes.txt", S_FALSE},
                 {dir / L"damaged.apk", S_FALSE},
                 {dir / L"missing.gpk", S_FALSE}};
    for (const auto& c : cases) {
        Com<IExtractIconW> handler = Handler(c.path);
        ASSERT_TRUE(handler);
        const Location location = LocationOf(handler.get());
        EXPECT_EQ(c.result, location.result) << Utf8(c.path);
        if (c.result != S_OK) {
            EXPECT_EQ(L"unchanged", location.file) << Utf8(c.path);
            continue;
        }
        // The location is the package itself. GIL_NOTFILENAME tells the shell to call Extract
        // instead of loading an icon from that path, and GIL_DONTCACHE not to keep the result in
        // its own cache.
        EXPECT_EQ(c.path, location.file);
        EXPECT_EQ(0, location.index);
        EXPECT_EQ(static_cast<UINT>(GIL_NOTFILENAME | GIL_DONTCACHE), location.flags);
    }
}

TEST_F(IconHandler, IconsAre96And48PixelsOfThePackagesOwnIcon) {
    const struct {
        std::wstring path;
        unsigned color;
    } cases[] = {{red, kRed}, {green, kGreen}};
    for (const auto& c : cases) {
        const Icons icons = IconsOf(c.path);
        EXPECT_EQ(S_OK, icons.result) << Utf8(c.path);
        // 96 and 48 pixels come back although IconsOf asked for 32 and 16.
        EXPECT_EQ(96, icons.large.width);
        EXPECT_EQ(96, icons.large.height);
        EXPECT_EQ(48, icons.small.width);
        EXPECT_EQ(48, icons.small.height);
        EXPECT_EQ(c.color, icons.large.color) << Utf8(c.path);
        EXPECT_EQ(c.color, icons.small.color) << Utf8(c.path);
    }
}

// Both handlers are loaded before either is asked. If the path were kept per module instead of per
// object, the first would answer with the second one's file.
TEST_F(IconHandler, TwoPackagesInOneProcessKeepTheirOwnIcons) {
    Com<IExtractIconW> first = Handler(red);
    Com<IExtractIconW> second = Handler(blue);
    ASSERT_TRUE(first && second);
    EXPECT_NE(LocationOf(first.get()).file, LocationOf(second.get()).file);
    EXPECT_EQ(kRed, IconsOf(first.get()).large.color);
    EXPECT_EQ(kBlue, IconsOf(second.get()).large.color);
}

TEST_F(IconHandler, SecondRequestIsServedFromTheStoredRow) {
    ASSERT_EQ(kRed, IconsOf(red).large.color);
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(Utf8(CachePath()).c_str(), &db));
    sqlite3_stmt* row = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT AppName, PackageName, AppSize, VersionName, VersionCode "
                                                "FROM DeraVezirExt WHERE FileID = ?;", -1, &row, nullptr));
    // Rows are found by a checksum of the file, not by its path.
    sqlite3_bind_int64(row, 1, QelUtilsBase::CalcFileCrcFast(red.c_str()));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(row));
    EXPECT_EQ(12, sqlite3_column_bytes(row, 0)) << "four Chinese characters of three bytes";
    EXPECT_STREQ("com.tobrelin.fixture.red", reinterpret_cast<const char*>(sqlite3_column_text(row, 1)));
    EXPECT_EQ(static_cast<long long>(ReadFileBytes(red).size()), sqlite3_column_int64(row, 2));
    EXPECT_STREQ("1.red", reinterpret_cast<const char*>(sqlite3_column_text(row, 3)));
    EXPECT_EQ(3, sqlite3_column_int(row, 4));
    // Finalized before the connection closes: sqlite3_close refuses while a statement is still
    // open.
    sqlite3_finalize(row);

    // Whatever the row holds is what the handler draws from now on.
    const std::string yellow = qel_fixture::SolidPng(8, 0xFFFF00FF);
    sqlite3_stmt* update = nullptr;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db, "UPDATE DeraVezirExt SET IconData = ? WHERE FileID = ?;", -1, &update, nullptr));
    // SQLITE_STATIC makes SQLite use the string's own memory, so it has to stay unchanged until
    // the statement has run.
    sqlite3_bind_blob(update, 1, yellow.data(), static_cast<int>(yellow.size()), SQLITE_STATIC);
    sqlite3_bind_int64(update, 2, QelUtilsBase::CalcFileCrcFast(red.c_str()));
    ASSERT_EQ(SQLITE_DONE, sqlite3_step(update));
    sqlite3_finalize(update);
    sqlite3_close(db);
    // The file still holds its red icon, so yellow can only come from the changed row.
    EXPECT_EQ(kYellow, IconsOf(red).large.color);
}

// The path stays the same while the content changes, so an answer remembered by path alone would
// still be red.
TEST_F(IconHandler, ChangedFileIsReadAgain) {
    const std::wstring game = dir / L"game.apk";
    ASSERT_TRUE(CopyFileTo(red, game));
    EXPECT_EQ(kRed, IconsOf(game).large.color);
    ASSERT_TRUE(CopyFileTo(blue, game));
    EXPECT_EQ(kBlue, IconsOf(game).large.color);
}

// The shell asks again at every repaint: a repeated request hands out the
// first request's icons exactly, and a file changed since is looked at anew.
TEST_F(IconHandler, RepeatedRequestGivesTheSameIconsUntilTheFileChanges) {
    for (const std::wstring& path : {red, green}) {
        const Icons first = IconsOf(path);
        const Icons again = IconsOf(path);
        ASSERT_EQ(S_OK, again.result) << Utf8(path);
        // 9216 pixels each. Without this check two empty results would compare as equal.
        ASSERT_EQ(static_cast<size_t>(96 * 96), first.large.pixels.size()) << Utf8(path);
        EXPECT_EQ(first.large.pixels, again.large.pixels) << Utf8(path);
        EXPECT_EQ(first.large.mask, again.large.mask) << Utf8(path);
        EXPECT_EQ(first.small.pixels, again.small.pixels) << Utf8(path);
        EXPECT_EQ(first.small.mask, again.small.mask) << Utf8(path);
    }
    ASSERT_TRUE(qel_fixture::WriteTruncatedZip(red, qel_fixture::ApkEntries()));
    EXPECT_EQ(S_FALSE, IconsOf(red).result) << "a package damaged since is declined";
    ASSERT_TRUE(CopyFileTo(blue, green));
    EXPECT_EQ(kBlue, IconsOf(green).large.color) << "an APK written over a GPK takes the APK's icon";
}

TEST_F(IconHandler, UnreadableIconGivesTheFallbackOfThePackagesKind) {
    // Starts with a real PNG signature but cannot be decoded, so a look at the first bytes alone
    // is not enough to choose the fallback.
    ASSERT_TRUE(WriteGpk(dir / L"broken_icon.gpk", "\x89PNG\r\n\x1a\n not an image"));
    ASSERT_TRUE(qel_fixture::WriteZip(dir / L"broken_manifest.apk", qel_fixture::ApkEntries()));
    ASSERT_TRUE(WriteGpk(dir / L"gpk_inside.apk", "\x89PNG\r\n\x1a\n not an image"));
    ASSERT_TRUE(qel_fixture::WriteZip(dir / L"game.xpk", qel_fixture::XpkEntries("<package/>")));
    const struct {
        const wchar_t* name;
        unsigned tile;
    } cases[] = {{L"broken_icon.gpk", kGpkTile},
                 {L"broken_manifest.apk", kApkTile},
                 {L"gpk_inside.apk", kGpkTile},
                 {L"game.xpk", kApkTile}};
    for (const auto& c : cases) {
        const Icons icons = IconsOf(dir / c.name);
        EXPECT_EQ(S_OK, icons.result) << Utf8(c.name);
        EXPECT_EQ(96, icons.large.width) << Utf8(c.name);
        EXPECT_EQ(48, icons.small.width) << Utf8(c.name);
        EXPECT_EQ(c.tile, icons.large.color) << Utf8(c.name);
        EXPECT_EQ(c.tile, icons.small.color) << Utf8(c.name);
    }
}

TEST_F(IconHandler, NameLongerThan259CharactersIsCut) {
    // MAX_PATH less the terminating zero, the folder and one separator. With a folder of 40
    // characters that is 260 - 1 - 40 - 1 = 218: 214 times "a" and ".apk", for a path of 40 + 1 +
    // 218 = 259.
    const size_t room = MAX_PATH - 1 - dir.Path().size() - 1;
    const std::wstring path = dir / (std::wstring(room - 4, L'a') + L".apk");
    ASSERT_EQ(static_cast<size_t>(MAX_PATH - 1), path.size());
    ASSERT_TRUE(CopyFileTo(red, path));
    // The cut falls right after ".apk", so the shortened name is that of an existing package and
    // the location succeeds.
    Com<IExtractIconW> handler = Handler(path + L"-cut-off");
    ASSERT_TRUE(handler);
    const Location location = LocationOf(handler.get());
    EXPECT_EQ(S_OK, location.result);
    EXPECT_EQ(path, location.file);
}

// Null when the module has no such export; SetUp checks for that before the first call. The type
// given must match the export's real signature, as the casts check nothing.
template <class Function>
Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The module straight from a copy without the fallback icons beside it: its
// exports, its lock count, aggregation, and a package without any icon.
class ModuleCopy : public IconHandler {
protected:
    void SetUp() override {
        IconHandler::SetUp();
        ASSERT_TRUE(CopyFileTo(BesideTest(L"QelDeraVezir_x64.dll"), copy));
        // Loaded from another path, the copy is a module of its own beside the registered one,
        // with its own counts, and looks for fallback icons in a folder that has none.
        module = LoadLibraryW(copy.c_str());
        ASSERT_TRUE(module);
        canUnload = Export<HRESULT(WINAPI*)()>(module, "DllCanUnloadNow");
        getClass = Export<HRESULT(WINAPI*)(REFCLSID, REFIID, void**)>(module, "DllGetClassObject");
        ASSERT_TRUE(canUnload && getClass);
        IClassFactory* created = nullptr;
        // An interface's id is not a class the module offers, so no factory may come back for it.
        EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
                  getClass(IID_IQelDeraVezir, IID_IClassFactory, reinterpret_cast<void**>(&created)));
        ASSERT_EQ(S_OK, getClass(CLSID_QelDeraVezir, IID_IClassFactory, reinterpret_cast<void**>(&created)));
        factory.reset(created);
    }
    void TearDown() override {
        // Before FreeLibrary, because the factory's Release is code inside the module. Tests must
        // have released their own objects by then as well.
        factory.reset();
        if (module) FreeLibrary(module);
    }
    // Removed only when the fixture is destroyed, after TearDown has unloaded the copy: Windows
    // does not delete a DLL that is still loaded.
    TempDir copyDir;
    const std::wstring copy = copyDir / L"DeraVezirCopy.dll";
    HMODULE module = nullptr;
    HRESULT(WINAPI* canUnload)() = nullptr;
    HRESULT(WINAPI* getClass)(REFCLSID, REFIID, void**) = nullptr;
    Com<IClassFactory> factory;
};

TEST_F(ModuleCopy, PackageWithoutAnyIconGivesSFalse) {
    ASSERT_TRUE(qel_fixture::WriteZip(dir / L"broken_manifest.apk", qel_fixture::ApkEntries()));
    IPersistFile* file = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void**>(&file)));
    Com<IPersistFile> owned(file);
    Com<IExtractIconW> handler = Loaded(file, dir / L"broken_manifest.apk");
    // Not null on purpose, so that the checks below show that Extract clears both outputs when it
    // has no icon.
    HICON large = reinterpret_cast<HICON>(1), small = reinterpret_cast<HICON>(1);
    ASSERT_EQ(S_OK, LocationOf(handler.get()).result);
    // An empty name is passed: Extract works from the file given to Load, not from this argument.
    EXPECT_EQ(S_FALSE, handler->Extract(L"", 0, &large, &small, MAKELONG(48, 16)));
    EXPECT_EQ(nullptr, large);
    EXPECT_EQ(nullptr, small);

    // The same object is loaded a second time and has to forget the package before.
    EXPECT_EQ(kRed, IconsOf(Loaded(file, red).get()).large.color) << "the package's own icon needs no fallback file";
}

// Factory, object and server lock are dropped one at a time, and each one left is enough to keep
// the module loaded.
TEST_F(ModuleCopy, UnloadsOnlyWithoutObjectsFactoriesOrLocks) {
    EXPECT_EQ(S_FALSE, canUnload()) << "the factory is held";
    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
    factory->LockServer(TRUE);
    factory.reset();
    EXPECT_EQ(S_FALSE, canUnload()) << "an object and a server lock";
    object->Release();
    EXPECT_EQ(S_FALSE, canUnload()) << "a server lock";
    IClassFactory* again = nullptr;
    ASSERT_EQ(S_OK, getClass(CLSID_QelDeraVezir, IID_IClassFactory, reinterpret_cast<void**>(&again)));
    // The lock was taken through the first factory, which is gone, and is undone through a new
    // one: it counts for the module, not for the factory.
    again->LockServer(FALSE);
    again->Release();
    EXPECT_EQ(S_OK, canUnload());
}

// An outer object that counts its references and hands other interfaces
// to the inner one.
struct Outer final : public IUnknown {
    // The test's own reference. The object lives on the stack, so Release only counts and deletes
    // nothing.
    LONG references = 1;
    IUnknown* inner = nullptr;
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        // Answers for its own identity. Any other interface comes from the inner object, which
        // must count the new reference here, on the outer one.
        if (IsEqualIID(riid, IID_IUnknown)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
};

TEST_F(ModuleCopy, AggregatedObjectDelegatesToItsOuterObject) {
    Outer outer;
    // An aggregated object may be created only through IUnknown. Asking for another interface has
    // to fail and clear this pointer.
    void* refused = reinterpret_cast<void*>(1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_IExtractIconW, &refused));
    EXPECT_EQ(nullptr, refused);
    // This is the inner object's own IUnknown, which does not pass its calls on. Holding it adds
    // nothing to the outer count, or the two would keep each other alive.
    ASSERT_EQ(S_OK, factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
    EXPECT_EQ(1, outer.references);

    IExtractIconW* extract = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IExtractIconW, reinterpret_cast<void**>(&extract)));
    EXPECT_EQ(2, outer.references) << "the inner object counts on the outer one";
    IUnknown* identity = nullptr;
    // By COM's identity rule an aggregate has one IUnknown, so asking any of its interfaces has to
    // lead back to the outer object.
    ASSERT_EQ(S_OK, extract->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
    identity->Release();
    IPersistFile* file = nullptr;
    ASSERT_EQ(S_OK, extract->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)));
    EXPECT_EQ(kRed, IconsOf(Loaded(file, red).get()).large.color);
    file->Release();
    extract->Release();
    // The interfaces handed out have given back what they counted: 2 with extract, 3 with file,
    // then back to 1.
    EXPECT_EQ(1, outer.references);
    // Last of all, this reference ends the inner object itself, while the module is still loaded.
    outer.inner->Release();
}

}  // namespace
