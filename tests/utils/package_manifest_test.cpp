// Package manifests and archive entries: the package kinds, one entry into
// memory, the GPK manifest written and read, the XPK manifest, the save
// package's database, and the app-update texts.
#include "QelUtils.h"
#include "support/test_process.h"
#include "main_window_double.h"
#include "package_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

using namespace qel_fixture;
using namespace qel_test;

namespace {

// A manifest record that gives back its permission list at the end of its scope. A test that lends
// it an array of its own must take that array out again first.
struct InfoRecord : QelGpkSpace::QelGpkInfoElement {
    InfoRecord() : QelGpkSpace::QelGpkInfoElement() {}
    ~InfoRecord() { QelUtilsGpk::ReleaseGpkMainifest(this); }
};

// The file name is fixed, so a second call with the same folder writes to the same path.
std::wstring Gpk(const TempDir& dir, const std::string& manifestJson) {
    const std::wstring path = dir / L"game.gpk";
    EXPECT_TRUE(WriteZip(path, GpkEntries(manifestJson)));
    return path;
}

// Reads one entry and checks the failure contract on the way: a size of 0 means failure, and the
// out pointer must then still hold its start value of 1. Failure comes back as an empty string, so
// the tests that expect "" also check this.
std::string Entry(const std::wstring& archive, const wchar_t* name, unsigned* size = nullptr) {
    void* bytes = reinterpret_cast<void*>(1);
    const unsigned n = QelUtilsBase::UnZipOneFileR(archive.c_str(), name, &bytes);
    if (size) *size = n;
    if (n == 0) {
        EXPECT_EQ(reinterpret_cast<void*>(1), bytes) << "out is left alone on failure";
        return std::string();
    }
    // The bytes carry no terminator to rely on, so the copy uses the returned size. It is made
    // before the library's buffer is freed.
    std::string text(static_cast<const char*>(bytes), n);
    QelUtilsBase::FreeOneFileR(bytes);
    return text;
}

// Appends the low bytes of a value, lowest first, as zip records store numbers. For example,
// 0x04034b50 in 4 bytes becomes 50 4B 03 04.
void Put(std::string& bytes, unsigned long long value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i));
}

// A zip64 archive of one stored entry "AndroidManifest.xml" whose directory
// end records declare the given number of entries.
std::string ZipDeclaring(unsigned long long entries) {
    const std::string name = "AndroidManifest.xml", data = "m";
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), 1);
    std::string zip;
    // The local header. The four zero bytes after the version cover both flags and method, so the
    // entry is stored as it is, and its one data byte counts as both packed and unpacked size.
    Put(zip, 0x04034b50, 4), Put(zip, 20, 2), Put(zip, 0, 4), Put(zip, 0x210000, 4), Put(zip, crc, 4);
    Put(zip, 1, 4), Put(zip, 1, 4), Put(zip, name.size(), 2), Put(zip, 0, 2);
    zip += name + data;
    // The header takes 30 bytes, the name 19 and the data 1, so the directory starts at 50. The
    // end records below need this position, so it is noted before the directory is added.
    const size_t directory = zip.size();
    Put(zip, 0x02014b50, 4), Put(zip, 20, 2), Put(zip, 20, 2), Put(zip, 0, 4), Put(zip, 0x210000, 4);
    // The 8 zero bytes stand for four two-byte fields, from the extra and comment lengths to the
    // internal attributes. The 4-byte zero on the next line is the local header's position, the
    // start of the file.
    Put(zip, crc, 4), Put(zip, 1, 4), Put(zip, 1, 4), Put(zip, name.size(), 2), Put(zip, 0, 8), Put(zip, 0, 4);
    Put(zip, 0, 4);
    zip += name;
    const size_t directorySize = zip.size() - directory, end64 = zip.size();
    // The zip64 end record. Its size field leaves out the signature and the field itself, so 56
    // bytes are given as 44. The claimed entry count goes in twice, for this disk and in total,
    // whatever the directory really holds.
    Put(zip, 0x06064b50, 4), Put(zip, 44, 8), Put(zip, 45, 2), Put(zip, 45, 2), Put(zip, 0, 8);
    Put(zip, entries, 8), Put(zip, entries, 8), Put(zip, directorySize, 8), Put(zip, directory, 8);
    Put(zip, 0x07064b50, 4), Put(zip, 0, 4), Put(zip, end64, 8), Put(zip, 1, 4);
    // The old end record is filled with all-ones markers, which send a reader to the zip64 record
    // for the counts, size and position. The first 0xFFFFFFFF covers two 16-bit counts.
    Put(zip, 0x06054b50, 4), Put(zip, 0, 4), Put(zip, 0xFFFFFFFF, 4), Put(zip, 0xFFFFFFFF, 4);
    Put(zip, 0xFFFFFFFF, 4), Put(zip, 0, 2);
    return zip;
}

}  // namespace

TEST(PackageKind, ToldByExtensionAndEntries) {
    TempDir dir;
    ASSERT_TRUE(WriteZip(dir / L"a.apk", ApkEntries()));
    ASSERT_TRUE(WriteZip(dir / L"b.gpk", GpkEntries("{}")));
    ASSERT_TRUE(WriteZip(dir / L"c.xpk", XpkEntries("<x/>")));
    ASSERT_TRUE(WriteZip(dir / L"d.zip", {File("ANDROIDMANIFEST.XML", "m")}));
    ASSERT_TRUE(WriteZip(dir / L"e.zip", {File("readme.txt", "r")}));
    ASSERT_TRUE(WriteZip(dir / L"f.txt", ApkEntries()));
    ASSERT_TRUE(WriteFileBytes(dir / L"g.apk", "not an archive"));
    ASSERT_TRUE(WriteTruncatedZip(dir / L"h.GPK", GpkEntries("{}")));
    ASSERT_TRUE(WriteZip(dir / L"noextension", ApkEntries()));
    // The results separate three outcomes: a positive kind, 0 for a package extension whose
    // archive cannot be read, and -1 for something that is not a package. h.GPK gives 0 rather
    // than -1, which shows that the extension is matched without regard to case. f.txt has the
    // right entries but the wrong extension.
    const struct {
        const wchar_t* name;
        int kind;
    } cases[] = {{L"a.apk", 1}, {L"b.gpk", 2}, {L"c.xpk", 3}, {L"d.zip", 1},  {L"e.zip", -1},
                 {L"f.txt", -1}, {L"g.apk", 0}, {L"h.GPK", 0}, {L"noextension", -1}, {L"missing.apk", 0}};
    for (const auto& c : cases) EXPECT_EQ(c.kind, QelUtilsGpk::IsApkOrGpkFile((dir / c.name).c_str())) << Utf8(c.name);
    EXPECT_EQ(-1, QelUtilsGpk::IsApkOrGpkFile(L""));
    EXPECT_EQ(-1, QelUtilsGpk::IsApkOrGpkFile(nullptr));
}

// No package has more than 100,000 entries; an archive that says it has is
// not read at all.
TEST(PackageKind, EntryCountCapped) {
    TempDir dir;
    // Each archive really holds one entry, so the declared number is the sole difference between
    // them. 100000 is still accepted and 100001 is not.
    ASSERT_TRUE(WriteFileBytes(dir / L"one.apk", ZipDeclaring(1)));
    ASSERT_TRUE(WriteFileBytes(dir / L"cap.apk", ZipDeclaring(100000)));
    ASSERT_TRUE(WriteFileBytes(dir / L"over.apk", ZipDeclaring(100001)));
    EXPECT_EQ(1, QelUtilsGpk::IsApkOrGpkFile((dir / L"one.apk").c_str()));
    EXPECT_EQ(1, QelUtilsGpk::IsApkOrGpkFile((dir / L"cap.apk").c_str()));
    EXPECT_EQ(0, QelUtilsGpk::IsApkOrGpkFile((dir / L"over.apk").c_str()));
    // Looking up an entry obeys the same cap as telling the kind. The lookup succeeds in cap.apk
    // because the wanted entry is the first one, before the directory runs out.
    EXPECT_EQ("m", Entry(dir / L"cap.apk", L"androidmanifest.xml"));
    EXPECT_EQ("", Entry(dir / L"over.apk", L"AndroidManifest.xml"));
}

TEST(OneEntry, ReadWholeIgnoringCase) {
    TempDir dir;
    const std::wstring archive = dir / L"pkg.zip";
    // 70000 bytes do not fit in one block of 64 KB, so the entry checks that the whole text is put
    // together and its full size returned.
    const std::string big(70000, 'x');
    ASSERT_TRUE(WriteZip(archive, {File("Data/Big.bin", big), File("empty.txt", ""), BadCrc("crc.bin", "abcdef"),
                                   BadData("inflate.bin"), File("目录/名字.txt", "中文"), File("same.txt", "1"),
                                   File("SAME.txt", "2"), File(std::string(256, 'n'), "long")}));
    unsigned size = 0;
    EXPECT_EQ(big, Entry(archive, L"data/BIG.BIN", &size));
    EXPECT_EQ(70000u, size);
    EXPECT_EQ("中文", Entry(archive, L"目录/名字.txt"));
    EXPECT_EQ("1", Entry(archive, L"Same.TXT")) << "the first of the names that differ in case";
    EXPECT_EQ("", Entry(archive, std::wstring(256, L'n').c_str())) << "names of 256 bytes or more are not looked up";
    // The size is also the success flag, so a caller cannot tell an entry of no bytes from one
    // that is absent.
    EXPECT_EQ("", Entry(archive, L"empty.txt")) << "an empty entry is a failure";
    EXPECT_EQ("", Entry(archive, L"crc.bin"));
    EXPECT_EQ("", Entry(archive, L"inflate.bin"));
    EXPECT_EQ("", Entry(archive, L"absent"));
    EXPECT_EQ("", Entry(dir / L"absent.zip", L"Data/Big.bin"));
}

// Bytes before the zip data (as in a self-extracting archive) shift every
// position its directory gives; its entries read all the same.
TEST(OneEntry, ArchiveAfterOtherBytes) {
    TempDir dir;
    const std::string stored(70000, 's');
    // One packed and one stored entry, as the two are read in different ways. The stored one is
    // later read both into memory and out to a file, so both routes must allow for the shift.
    ASSERT_TRUE(WriteZip(dir / L"plain.zip", {File("a.txt", "deflated"), {"Data/S.bin", stored, ZipEntry::kStored}}));
    const std::wstring archive = dir / L"stub.zip";
    // With 5000 bytes in front, a local header the directory places at 0 really starts at 5000.
    // The directory itself was not adjusted.
    ASSERT_TRUE(WriteFileBytes(archive, std::string(5000, 'x') + ReadFileBytes(dir / L"plain.zip")));
    EXPECT_EQ("deflated", Entry(archive, L"A.txt"));
    EXPECT_EQ(stored, Entry(archive, L"data/s.bin"));
    ASSERT_EQ(1, QelUtilsBase::UnZipOneFile(archive.c_str(), L"Data/S.bin", (dir / L"s.bin").c_str()));
    EXPECT_EQ(stored, ReadFileBytes(dir / L"s.bin"));
}

TEST(ApkResources, BothOrNothing) {
    TempDir dir;
    ASSERT_TRUE(WriteZip(dir / L"ok.apk", ApkEntries("manifest-bytes", "resource-bytes")));
    ASSERT_TRUE(WriteZip(dir / L"half.apk", {File("AndroidManifest.xml", "manifest-bytes")}));
    QelGpkSpace::QelApkFileRes res = {};
    ASSERT_EQ(1, QelUtilsGpk::OpenApkFileRes((dir / L"ok.apk").c_str(), &res));
    EXPECT_EQ("manifest-bytes", std::string(static_cast<char*>(res.manifestData), res.manifestSize));
    EXPECT_EQ("resource-bytes", std::string(static_cast<char*>(res.resourcesData), res.resourcesSize));
    QelUtilsGpk::CloseApkFileRes(&res);
    EXPECT_EQ(nullptr, res.manifestData);
    EXPECT_EQ(0u, res.resourcesSize);

    // half.apk has a manifest but no resources. The manifest alone must not be handed out, so
    // pointer and size are expected clear after the failure. The record can be used again because
    // CloseApkFileRes emptied it.
    EXPECT_EQ(0, QelUtilsGpk::OpenApkFileRes((dir / L"half.apk").c_str(), &res));
    EXPECT_EQ(nullptr, res.manifestData);
    EXPECT_EQ(0u, res.manifestSize);
    EXPECT_EQ(0, QelUtilsGpk::OpenApkFileRes(L"", &res));
    QelUtilsGpk::CloseApkFileRes(nullptr);
}

TEST(GpkManifest, WrittenAsStyledJsonTextCoded) {
    TempDir dir;
    const std::string apk = "application bytes";
    ASSERT_TRUE(WriteFileBytes(dir / L"app.apk", apk));
    // The manifest must carry the checksum of the application file itself, so it is worked out
    // here from the same bytes. The expected appSize of 17 is their count.
    const unsigned crc = crc32(0, reinterpret_cast<const Bytef*>(apk.data()), static_cast<uInt>(apk.size()));

    InfoRecord info;
    wcscpy(info.label, L"测试游戏");
    wcscpy(info.updateInfo.packageName, L"com.tobrelin.demo");
    wcscpy(info.updateInfo.versionName, L"1.2.3");
    info.updateInfo.versionCode = 42;
    // The second name is empty on purpose: it is still written, as an element with an empty name,
    // and not skipped.
    wchar_t permissions[2][128] = {L"android.permission.INTERNET", L""};
    info.permissions = permissions;
    info.permissionCount = 2;
    int densities[] = {120, 320, 213};
    info.densities = densities;
    info.densityCount = 3;
    info.opglVersion = 2;
    // A value other than 0 or 1 shows that the flag is reduced: 5 is written as 1.
    info.autoFocus = 5;
    QelGpkSpace::QelGpkBuildElement request = {};
    wcscpy(request.apkPath, (dir / L"app.apk").c_str());
    wcscpy(request.copyPath, L"/sdcard/Android/obb/com.tobrelin.demo");
    request.cpuType = 2;

    ASSERT_EQ(1, QelUtilsGpk::BuildGpkMainifest(&info, (dir / L"mainifest.dat").c_str(), &request));
    // The permission array lives on this test's stack. It is detached before the record's
    // destructor passes the record to ReleaseGpkMainifest.
    info.permissions = nullptr;
    info.permissionCount = 0;
    // The comparison covers the exact bytes, so indentation, member order (alphabetical at each
    // level) and the final line break are part of the format. Three values come from defaults, not
    // from the input: userName "error", sdkVersion 3 and sensorGravity 0.
    const std::string expected =
        "{\n"
        "   \"apkBaseInfo\" : {\n"
        "      \"appName\" : \"" + Gbk("测试游戏") + "\",\n"
        "      \"appSize\" : 17,\n"
        "      \"packageName\" : \"com.tobrelin.demo\",\n"
        "      \"permissionName\" : [\n"
        "         {\n"
        "            \"name\" : \"android.permission.INTERNET\"\n"
        "         },\n"
        "         {\n"
        "            \"name\" : \"\"\n"
        "         }\n"
        "      ],\n"
        "      \"versionCode\" : 42,\n"
        "      \"versionName\" : \"1.2.3\"\n"
        "   },\n"
        "   \"dataBaseInfo\" : {\n"
        "      \"copyPath\" : \"/sdcard/Android/obb/com.tobrelin.demo\"\n"
        "   },\n"
        "   \"dataValidation\" : {\n"
        "      \"apkCRC32\" : " + std::to_string(crc) + "\n"
        "   },\n"
        "   \"gpkAuthor\" : {\n"
        "      \"userName\" : \"error\"\n"
        "   },\n"
        "   \"gpkBaseInfo\" : {\n"
        "      \"autoFocus\" : 1,\n"
        "      \"cpuType\" : 2,\n"
        "      \"opglVersion\" : 2,\n"
        "      \"screenDensity\" : 9,\n"
        "      \"sdkVersion\" : 3,\n"
        "      \"sensorGravity\" : 0\n"
        "   },\n"
        "   \"gpkVersion\" : 1000\n"
        "}\n";
    EXPECT_EQ(TextCode(expected), ReadFileBytes(dir / L"mainifest.dat"));
}

TEST(GpkManifest, DefaultsForEmptyRecord) {
    TempDir dir;
    InfoRecord info;
    QelGpkSpace::QelGpkBuildElement request = {};
    // An empty application path does not stop the build: the manifest is still written, with
    // stand-by values where the texts are missing.
    ASSERT_EQ(1, QelUtilsGpk::BuildGpkMainifest(&info, (dir / L"m.dat").c_str(), &request));
    const std::wstring gpk = dir / L"m.gpk";
    // The reader looks for the entry by this name inside the archive, so the file written as m.dat
    // has to be renamed on its way in.
    ASSERT_TRUE(WriteZip(gpk, {File("mainifest.dat", ReadFileBytes(dir / L"m.dat"))}));
    InfoRecord back;
    ASSERT_EQ(1, QelUtilsGpk::ParseGpkMainifest(gpk.c_str(), &back));
    EXPECT_STREQ(L"error", back.label);
    EXPECT_STREQ(L"error", back.updateInfo.packageName);
    EXPECT_STREQ(L"error", back.copyPath);
    EXPECT_EQ(15, back.screenDensity) << "no density list";
    EXPECT_EQ(3, back.minSdkVersion);
    EXPECT_EQ(0, back.permissionCount) << "no permission member";
    EXPECT_EQ(0, QelUtilsGpk::BuildGpkMainifest(nullptr, (dir / L"m.dat").c_str(), &request));
    EXPECT_EQ(0, QelUtilsGpk::BuildGpkMainifest(&info, (dir / L"no\\such\\folder.dat").c_str(), &request));
}

TEST(GpkManifest, ReadKeepsTypesAndAnsiTexts) {
    TempDir dir;
    // Each odd value tests one rule: a number given as text, a fraction, a zero SDK version, a
    // negative CPU type, and a checksum of 3000000000, which is above the signed 32-bit limit of
    // 2147483647.
    const std::string json =
        "{\"gpkVersion\":1000,\"apkBaseInfo\":{\"appName\":\"" + Gbk("游戏名") +
        "\",\"appSize\":123456,\"packageName\":\"com.x.y\",\"versionName\":\"2.0\",\"versionCode\":\"7\","
        "\"permissionName\":[{\"name\":\"P1\"},5,{\"other\":1},{\"name\":\"" + Gbk("权限") + "\"}]},"
        "\"dataBaseInfo\":{\"copyPath\":\"/sdcard/x\"},"
        "\"gpkBaseInfo\":{\"sdkVersion\":0,\"cpuType\":-1,\"screenDensity\":6.5},"
        "\"dataValidation\":{\"apkCRC32\":3000000000}}";
    InfoRecord info;
    // Start values that the manifest does not contain, so a member that was skipped can be told
    // from one that was set to 0.
    info.updateInfo.versionCode = 99;
    info.screenDensity = 77;
    ASSERT_EQ(1, QelUtilsGpk::ParseGpkMainifest(Gpk(dir, json).c_str(), &info));
    EXPECT_STREQ(L"游戏名", info.label);
    EXPECT_EQ(123456, info.appSize);
    EXPECT_EQ(1000, info.gpkVersion);
    EXPECT_STREQ(L"com.x.y", info.updateInfo.packageName);
    EXPECT_EQ(99, info.updateInfo.versionCode) << "a version code given as text is not taken";
    // The manifest's 0 does not count as a version and turns into the default 3, whereas the -1
    // for the CPU type is kept as it is.
    EXPECT_EQ(3, info.minSdkVersion);
    EXPECT_EQ(-1, info.cpuType);
    EXPECT_EQ(77, info.screenDensity) << "a fraction is not an integer";
    EXPECT_EQ(3000000000u, info.apkCrc32);
    EXPECT_STREQ(L"/sdcard/x", info.copyPath);
    // Elements that are not objects, or that have no name, keep their place as empty texts, so the
    // count equals the array length of 4.
    ASSERT_EQ(4, info.permissionCount);
    EXPECT_STREQ(L"P1", info.permissions[0]);
    EXPECT_STREQ(L"", info.permissions[1]);
    EXPECT_STREQ(L"", info.permissions[2]);
    EXPECT_STREQ(L"权限", info.permissions[3]);
}

TEST(GpkManifest, DamagedManifestLeavesRecordUntouched) {
    // 5000 open brackets would take a recursive JSON reader 5000 levels down. The parser has to
    // give up with an error, not run out of stack.
    const std::string deep(5000, '[');
    const struct {
        const char* what;
        std::vector<ZipEntry> entries;
    } cases[] = {
        {"not text-coded", {File("mainifest.dat", "!!!!")}},
        {"not JSON", {File("mainifest.dat", TextCode("{\"gpkVersion\":"))}},
        {"nested beyond reason", {File("mainifest.dat", TextCode(deep))}},
        {"empty entry", {File("mainifest.dat", "")}},
        {"damaged entry", {BadData("mainifest.dat")}},
        {"no manifest", {File("icon.png", "i")}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ASSERT_TRUE(WriteZip(dir / L"bad.gpk", c.entries)) << c.what;
        // A fresh record for each case, so a label written by one damaged manifest could not hide
        // behind the next one. The mark shows that parsing does not fill the record before the
        // manifest has proved readable.
        InfoRecord info;
        wcscpy(info.label, L"kept");
        EXPECT_EQ(0, QelUtilsGpk::ParseGpkMainifest((dir / L"bad.gpk").c_str(), &info)) << c.what;
        EXPECT_STREQ(L"kept", info.label) << c.what;
    }
}

TEST(XpkManifest, FilledFromElements) {
    TempDir dir;
    const std::string xml =
        "<?xml version=\"1.0\"?><package><data><destination>/sdcard/xpk</destination></data>"
        "<apkinfo size=\"2048\"><label><![CDATA[Word]]></label>"
        "<permissions><item>A</item><item>" + Gbk("乙") + "</item></permissions>"
        "<versionName>3.1</versionName><minSdkVersion>8</minSdkVersion><versionCode>31</versionCode>"
        "<package>com.xpk.game</package></apkinfo></package>";
    ASSERT_TRUE(WriteZip(dir / L"g.xpk", XpkEntries(xml)));
    InfoRecord info;
    ASSERT_EQ(1, QelUtilsGpk::ParseXpkMainifest((dir / L"g.xpk").c_str(), &info));
    EXPECT_STREQ(L"/sdcard/xpk", info.copyPath);
    EXPECT_EQ(2048, info.appSize);
    EXPECT_STREQ(L"Word", info.label);
    ASSERT_EQ(2, info.permissionCount);
    EXPECT_STREQ(L"乙", info.permissions[1]);
    EXPECT_STREQ(L"3.1", info.updateInfo.versionName);
    // The minimum SDK of an XPK is kept as text in a field of its own. The number stays at its
    // start value of 0, unlike the GPK reader, which puts in 3.
    EXPECT_STREQ(L"8", info.minSdkName);
    EXPECT_EQ(0, info.minSdkVersion);
    EXPECT_EQ(31, info.updateInfo.versionCode);
    EXPECT_STREQ(L"com.xpk.game", info.updateInfo.packageName);
}

TEST(XpkManifest, PartsAndDamage) {
    TempDir dir;
    // The markers are escaped, so the XML parser passes them on as plain text and the library has
    // to strip them itself. The name is in UTF-8, while the permission in the test above is in
    // GBK.
    ASSERT_TRUE(WriteZip(dir / L"nosize.xpk",
                         XpkEntries("<m><apkinfo><label>&lt;![CDATA[" "\xE5\x90\x8D" "]]&gt;</label></apkinfo></m>")));
    ASSERT_TRUE(WriteZip(dir / L"notxml.xpk", XpkEntries("<<<")));
    ASSERT_TRUE(WriteZip(dir / L"none.xpk", {File("other.xml", "<m/>")}));
    InfoRecord info;
    info.appSize = 5;
    wcscpy(info.copyPath, L"kept");
    ASSERT_EQ(1, QelUtilsGpk::ParseXpkMainifest((dir / L"nosize.xpk").c_str(), &info));
    // A missing size attribute resets the old 5 to 0, while a missing data element leaves the copy
    // path alone. A record used twice can therefore hold a mix of old and new values.
    EXPECT_EQ(0, info.appSize);
    EXPECT_STREQ(L"名", info.label) << "CDATA markers given as text";
    EXPECT_STREQ(L"kept", info.copyPath) << "no data element";
    // The result tells that the manifest entry was found and read, not that it was XML, so 1 does
    // not promise filled fields.
    EXPECT_EQ(1, QelUtilsGpk::ParseXpkMainifest((dir / L"notxml.xpk").c_str(), &info));
    EXPECT_EQ(0, QelUtilsGpk::ParseXpkMainifest((dir / L"none.xpk").c_str(), &info));
    EXPECT_EQ(0, QelUtilsGpk::ParseXpkMainifest(nullptr, &info));
}

TEST(SavePackage, DatabaseWrittenToHostTempFolder) {
    TempDir dir;
    // The database goes to a folder beside the test program, not into the test's own temporary
    // folder, so it is created here and removed at the end.
    const std::wstring temp = BesideTest(L"temp");
    CreateDirectoryW(temp.c_str(), nullptr);
    // The length is given because the header ends in a zero byte, which a plain C string would
    // drop. The 256 byte values that follow show that the decoded data stays binary.
    std::string database("SQLite format 3\0", 16);
    for (int i = 0; i < 256; ++i) database += static_cast<char>(i);
    ASSERT_TRUE(WriteZip(dir / L"save.gsv", GsvEntries(database)));
    ASSERT_TRUE(WriteZip(dir / L"bad.gsv", {File("config.json", "")}));
    ASSERT_TRUE(WriteZip(dir / L"odd.gsv", {File("config.json", "a")}));
    InfoRecord info;

    // The path is the archive's path with the database name added as if the archive were a folder.
    // The last part also names the file that is written.
    EXPECT_EQ(1, QelUtilsGpk::ParseGsvMainifest((dir / L"save.gsv\\save1.db").c_str(), &info));
    EXPECT_EQ(database, ReadFileBytes(temp + L"\\save1.db"));

    // The result is 0 for both damaged packages, but the traces differ: text that decodes to
    // nothing leaves an empty file, an empty entry leaves none.
    EXPECT_EQ(0, QelUtilsGpk::ParseGsvMainifest((dir / L"odd.gsv\\save2.db").c_str(), &info));
    EXPECT_TRUE(FileExists(temp + L"\\save2.db")) << "created empty when nothing decodes";
    EXPECT_EQ("", ReadFileBytes(temp + L"\\save2.db"));

    EXPECT_EQ(0, QelUtilsGpk::ParseGsvMainifest((dir / L"bad.gsv\\save3.db").c_str(), &info));
    EXPECT_FALSE(FileExists(temp + L"\\save3.db"));
    EXPECT_EQ(0, QelUtilsGpk::ParseGsvMainifest(nullptr, &info));
    RemoveTree(temp);
}

TEST(AppUpdateReply, CountDecides) {
    const struct {
        const char* xml;
        int result;
        int state;
        const wchar_t* version;
        const wchar_t* url;
    } cases[] = {
        {"<appinfo count=\"0\"><version>9</version></appinfo>", 1, 2, L"", L""},
        {"<AppInfo COUNT=\"1\"><Version>2.0</Version><URL>http://d/x.apk</URL></AppInfo>", 1, 1, L"2.0",
         L"http://d/x.apk"},
        {"<appinfo count=\"1\"><url>http://d</url></appinfo>", 1, 1, L"", L""},
        {"<appinfo count=\"2\"/>", 0, 7, L"", L""},
        {"<appinfo id=\"1\" count=\"1\"/>", 0, 7, L"", L""},
        {"<other count=\"1\"/>", 0, 7, L"", L""},
        {"not xml", 0, 7, L"", L""},
    };
    for (const auto& c : cases) {
        QelGpkSpace::QelAppUpdateOnline update = {};
        // 7 is not a state the parser sets in these cases, so finding it afterwards proves that a
        // refused reply left the record alone.
        update.state = 7;
        EXPECT_EQ(c.result, QelUtilsGpk::ParseApkUpdateInfo(c.xml, &update)) << c.xml;
        EXPECT_EQ(c.state, update.state) << c.xml;
        EXPECT_STREQ(c.version, update.newVersionName) << c.xml;
        EXPECT_STREQ(c.url, update.downloadUrl) << c.xml;
    }
}

TEST(AppUpdateQuery, FastWriterLine) {
    QelGpkSpace::QelAppUpdateOnline update = {};
    wcscpy(update.packageName, L"com.a");
    wcscpy(update.versionName, L"版本1");
    // The code is written as an unsigned 32-bit number, so -1 comes out as 4294967295.
    update.versionCode = -1;
    char* text = nullptr;
    ASSERT_EQ(1, QelUtilsGpk::BuildAppInfoToJson(&update, &text));
    EXPECT_EQ("{\"rows\":[{\"packagename\":\"com.a\",\"version\":\"" + Gbk("版本1") +
                  "\",\"versioncode\":4294967295}],\"total\":1}\n",
              std::string(text));
    // The text belongs to the caller and goes back through the statistics class, although another
    // class made it. It is released before the pointer is used for the next call.
    QelUtilsStats::ReleaseQelStatsBuffer(text);

    QelGpkSpace::QelAppUpdateOnline empty = {};
    ASSERT_EQ(1, QelUtilsGpk::BuildAppInfoToJson(&empty, &text));
    EXPECT_EQ("{\"rows\":[{\"packagename\":\"error\",\"version\":\"error\",\"versioncode\":0}],\"total\":1}\n",
              std::string(text));
    QelUtilsStats::ReleaseQelStatsBuffer(text);
    EXPECT_EQ(0, QelUtilsGpk::BuildAppInfoToJson(nullptr, &text));
}

TEST(AppUpdateList, OneLineToMainWindow) {
    // The library finds its receiver by window title, so the window must exist before the list is
    // parsed. Sent texts are collected in it in order.
    MainWindowDouble window;
    const std::string list =
        "{\"total\":2,\"rows\":["
        "{\"iconpath\":\"http://i/1.png\",\"packagename\":\"com.one\",\"versioncode\":11,\"version\":\"1.1\","
        "\"filetype\":\"apk\",\"title\":\"第一\",\"updateContent\":\"更新\","
        "\"downloadPaths\":[{\"name\":\"a\",\"url\":\"http://a\"}]},"
        "{\"packagename\":\"com.two\",\"versioncode\":22,\"title\":\"第二\","
        "\"downloadPaths\":[{\"name\":\"x\",\"url\":\"http://x\"},{\"name\":\"百度下载\",\"url\":\"http://b\"}]}]}";
    EXPECT_EQ(1, QelUtilsGpk::ParseAppUpdateInfo(list.c_str()));
    ASSERT_EQ(1u, window.Texts().size());
    // Two rows give one message, about the last row. Values the second row lacks, such as version
    // 1.1, the file type and the icon, are carried over from the first. Its address is the second
    // one, picked by its name over the one listed first.
    EXPECT_EQ(L"appUpdateInfo:com.two+1.1+更新+apk+http://b+http://i/1.png+22+第二", window.Texts()[0]);
}

TEST(AppUpdateList, DownloadAddressChoice) {
    MainWindowDouble window;
    const struct {
        const char* paths;
        const wchar_t* url;
    } cases[] = {
        {"[{\"name\":\"x\",\"url\":\"http://x\"},{\"name\":\"y\",\"url\":\"http://y\"}]", L"http://x"},
        {"[{\"name\":\"\",\"url\":\"http://x\"},{\"name\":\"y\",\"url\":\"http://y\"}]", L""},
        {"[{\"name\":\"百度下载\",\"url\":\"http://b\"},{\"name\":\"y\",\"url\":\"http://y\"}]", L"http://b"},
    };
    for (const auto& c : cases) {
        const std::string list = std::string("{\"rows\":[{\"packagename\":\"p\",\"downloadPaths\":") + c.paths + "}]}";
        ASSERT_EQ(1, QelUtilsGpk::ParseAppUpdateInfo(list.c_str())) << c.paths;
        // Eight fields are joined by seven plus signs. With just the package and address present,
        // the four signs before the address and three after it mark the empty fields; a missing
        // version code is empty too, not 0.
        EXPECT_EQ(std::wstring(L"appUpdateInfo:p++++") + c.url + L"+++", window.Texts().back()) << c.paths;
    }
    // The window still holds the messages of the cases above, so the check is that the count does
    // not grow. An empty update text, a missing package name, broken JSON and a list at the top
    // level each stop the message.
    const size_t sent = window.Texts().size();
    EXPECT_EQ(0, QelUtilsGpk::ParseAppUpdateInfo("{\"rows\":[{\"packagename\":\"p\",\"updateContent\":\"\"}]}"));
    EXPECT_EQ(0, QelUtilsGpk::ParseAppUpdateInfo("{\"rows\":[{\"version\":\"1\"}]}"));
    EXPECT_EQ(0, QelUtilsGpk::ParseAppUpdateInfo("{\"rows\":"));
    EXPECT_EQ(0, QelUtilsGpk::ParseAppUpdateInfo("[1,2]"));
    EXPECT_EQ(sent, window.Texts().size());
}
