/*
 * Feeds mutated input to the parsers of packages, download lists and links, update replies and
 * data files. Each table entry pairs a seed maker with a run function: the run function wraps one
 * input in the form its parser expects, calls the parser and releases what it returned. Apart from
 * whole archives, damage is done before any wrapping, so that it reaches the inner parser. Input
 * files go to the box's in folder, except the download list and the device list, which are written
 * to the per-user data folder and deleted after use.
 */
#include "fuzz_readers.h"

#include "QelGpk.h"
#include "QelUtils.h"
#include "package_fixtures.h"
#include "support/test_files.h"

#include <windows.h>

#include <algorithm>

using namespace qel_fixture;

namespace qel_fuzz {

namespace {

// Beside the program: the APKs that aapt built for the package tests.
std::wstring FixtureFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\')) + L"\\gpk_fixtures";
}

std::vector<std::wstring> FixtureApks() {
    std::vector<std::wstring> paths;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((FixtureFolder() + L"\\*.apk").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return paths;
    do paths.push_back(FixtureFolder() + L"\\" + found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    // FindFirstFileW promises no order, while Mutate picks seeds by position; without the sort the
    // supervisor could rebuild a different input from the one the child ran.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string EntryBytes(const std::wstring& archive, const wchar_t* entry) {
    void* buffer = nullptr;
    const unsigned size = QelUtilsBase::UnZipOneFileR(archive.c_str(), entry, &buffer);
    std::string bytes(static_cast<const char*>(buffer), size);
    QelUtilsBase::FreeOneFileR(buffer);
    return bytes;
}

std::vector<std::string> ApkEntrySeeds(const wchar_t* entry) {
    std::vector<std::string> seeds;
    for (const std::wstring& apk : FixtureApks()) seeds.push_back(EntryBytes(apk, entry));
    return seeds;
}

// The other half of an APK whose one entry is mutated.
const std::string& FixtureEntry(const wchar_t* entry) {
    // Each entry is loaded once per process and kept, as the run functions ask for it on every
    // case. An empty string means not loaded yet.
    static std::string manifest, resources;
    std::string& bytes = wcscmp(entry, L"AndroidManifest.xml") == 0 ? manifest : resources;
    if (bytes.empty()) {
        const std::vector<std::wstring> apks = FixtureApks();
        if (!apks.empty()) bytes = EntryBytes(apks.front(), entry);
    }
    return bytes;
}

// Runs each APK reader on one file. Later calls go ahead even if an earlier one rejected the file,
// so a bad manifest does not keep the others from running.
void ReadApk(const std::wstring& path) {
    QelGpkSpace::QelGpkInfoElement info = {};
    if (ParseApkInfo(path.c_str(), &info)) FreeApkInfo(&info);
    unsigned char* icon = nullptr;
    // When parsing left no icon path a fixed name is used, so the icon reader runs either way.
    if (GetIconBuffer(path.c_str(), info.iconPath[0] ? info.iconPath : L"icon.png", &icon)) FreeIconBuffer(icon);
    QelGpkSpace::QelApkFileRes res = {};
    QelUtilsGpk::OpenApkFileRes(path.c_str(), &res);
    QelUtilsGpk::CloseApkFileRes(&res);
    QelUtilsGpk::IsApkOrGpkFile(path.c_str());
}

std::vector<std::string> ManifestSeeds() { return ApkEntrySeeds(L"AndroidManifest.xml"); }
std::vector<std::string> ResourceSeeds() { return ApkEntrySeeds(L"resources.arsc"); }

// Only the manifest is mutated; the resources come intact from a fixture and the zip is written
// anew. The damage is therefore met by the manifest parser and not by the zip layer.
void RunApkManifest(const std::string& input, const Box& box) {
    const std::wstring apk = box.in + L"\\m.apk";
    if (WriteZip(apk, ApkEntries(input, FixtureEntry(L"resources.arsc")))) ReadApk(apk);
}

// The reverse of RunApkManifest: an intact manifest beside mutated resources.
void RunApkResources(const std::string& input, const Box& box) {
    const std::wstring apk = box.in + L"\\r.apk";
    if (WriteZip(apk, ApkEntries(FixtureEntry(L"AndroidManifest.xml"), input))) ReadApk(apk);
}

std::vector<std::string> ArchiveSeeds() {
    std::vector<std::string> seeds;
    for (const std::wstring& apk : FixtureApks()) seeds.push_back(qel_test::ReadFileBytes(apk));
    qel_test::TempDir dir;
    // The two packages share one path: the first is read into memory before the second is written
    // over it.
    const std::wstring path = dir / L"seed.zip";
    if (WriteZip(path, GpkEntries("{\"gpkVersion\":1000}", {Folder("d/"), File("d/a.obb", "data")})))
        seeds.push_back(qel_test::ReadFileBytes(path));
    if (WriteZip(path, XpkEntries("<m><apkinfo size=\"1\"/></m>"))) seeds.push_back(qel_test::ReadFileBytes(path));
    return seeds;
}

// A whole archive, damaged anywhere: every reader of package files, and both
// unpacks.
void RunArchive(const std::string& input, const Box& box) {
    // The input is written as it stands, without WriteZip, so headers, offsets and compressed data
    // can be damaged too.
    const std::wstring path = box.in + L"\\p.gpk";
    if (!qel_test::WriteFileBytes(path, input)) return;
    ReadApk(path);
    QelGpkSpace::QelGpkInfoElement info = {};
    if (ParseGpkInfo(path.c_str(), &info)) FreeGpkInfo(&info);
    // Starts the XPK parser from a blank record, so that nothing left from the GPK parse and its
    // release reaches it.
    info = QelGpkSpace::QelGpkInfoElement();
    if (ParseXpkInfo(path.c_str(), &info)) FreeXpkInfo(&info);
    QelGpkSpace::QelUnZipGpkElement element = {};
    QelUtilsGpk::GetGpkDataPackageSize(path.c_str(), &element);
    // Each unpack gets its own subfolder so that the two do not overwrite each other's files. From
    // dest\gpk, an entry written out as "../../x" would land in the box root, where TakeEscapes
    // finds it.
    QelUtilsGpk::UnZipGpkAllFile(path.c_str(), (box.dest + L"\\gpk").c_str(), &element);
    QelUtilsBase::UnZipAllFile((box.dest + L"\\all").c_str(), path.c_str(), L"", 0);
}

// The names cover top-level files, folder entries, nested paths and non-ASCII bytes; a.txt is the
// entry that RunNames also unpacks singly.
std::vector<std::string> NameSeeds() {
    return {"icon.png\nmainifest.dat\napplication.apk\ncom.game/\ncom.game/main.obb\ncom.game/sub/a.bin",
            "a.txt\nb/\nb/c.txt\nb/d/e.txt", "data/\ndata/x.obb\n\xE6\xB8\xB8\xE6\x88\x8F/\xE5\xAD\x98.dat"};
}

// Entry names, one a line ("/" at the end makes a folder); each file holds
// its own name.
void RunNames(const std::string& input, const Box& box) {
    std::vector<ZipEntry> entries;
    size_t start = 0;
    // Stops at 100 entries, since a mutated input can hold a great many lines and each would
    // become a zip entry to write and unpack.
    while (start <= input.size() && entries.size() < 100) {
        // A last line without a newline ends at the input's size. For "a\nb/" the passes give file
        // "a" with start 2, then folder "b/" with start 5, which is past the size of 4 and ends
        // the loop.
        const size_t end = std::min(input.find('\n', start), input.size());
        const std::string name = input.substr(start, end - start);
        if (!name.empty()) entries.push_back(name.back() == '/' ? Folder(name) : File(name, name));
        start = end + 1;
    }
    const std::wstring path = box.in + L"\\n.gpk";
    if (!WriteZip(path, entries)) return;
    QelGpkSpace::QelUnZipGpkElement element = {};
    QelUtilsGpk::GetGpkDataPackageSize(path.c_str(), &element);
    QelUtilsGpk::UnZipGpkAllFile(path.c_str(), (box.dest + L"\\gpk").c_str(), &element);
    QelUtilsBase::UnZipAllFile((box.dest + L"\\all").c_str(), path.c_str(), L"", 0);
    QelUtilsBase::UnZipOneFile(path.c_str(), L"a.txt", (box.dest + L"\\one.txt").c_str());
}

std::vector<std::string> GpkManifestSeeds() {
    return {"{\n   \"apkBaseInfo\" : {\n      \"appName\" : \"game\",\n      \"appSize\" : 2048,\n"
            "      \"packageName\" : \"com.game\",\n      \"permissionName\" : [ { \"name\" : \"a\" }, "
            "{ \"name\" : \"b\" } ],\n      \"versionCode\" : 3,\n      \"versionName\" : \"1.0\"\n   },\n"
            "   \"dataBaseInfo\" : { \"copyPath\" : \"/sdcard/game\" },\n   \"dataValidation\" : { \"apkCRC32\" : 1 },\n"
            "   \"gpkBaseInfo\" : { \"cpuType\" : 1, \"screenDensity\" : 15, \"sdkVersion\" : 8 },\n"
            "   \"gpkVersion\" : 1000\n}\n",
            "{\"gpkVersion\":1000,\"apkBaseInfo\":{\"permissionName\":[]}}"};
}

void RunGpkManifest(const std::string& input, const Box& box) {
    const std::wstring path = box.in + L"\\m.gpk";
    if (!WriteZip(path, GpkEntries(input))) return;
    QelGpkSpace::QelGpkInfoElement info = {};
    if (ParseGpkInfo(path.c_str(), &info)) FreeGpkInfo(&info);
}

std::vector<std::string> XpkManifestSeeds() {
    return {"<?xml version=\"1.0\"?><package><data><destination>/sdcard/xpk</destination></data>"
            "<apkinfo size=\"2048\"><label><![CDATA[Word]]></label><permissions><item>A</item><item>B</item>"
            "</permissions><versionName>3.1</versionName><minSdkVersion>8</minSdkVersion>"
            "<versionCode>31</versionCode><package>com.xpk.game</package></apkinfo></package>"};
}

void RunXpkManifest(const std::string& input, const Box& box) {
    const std::wstring path = box.in + L"\\m.xpk";
    if (!WriteZip(path, XpkEntries(input))) return;
    QelGpkSpace::QelGpkInfoElement info = {};
    if (ParseXpkInfo(path.c_str(), &info)) FreeXpkInfo(&info);
}

// The length is explicit because the text contains zero bytes; without it the string would stop
// after the 15 characters before the first one.
std::vector<std::string> SaveConfigSeeds() { return {PairCode(std::string("SQLite format 3\0\x10\x00", 19))}; }

void RunSaveConfig(const std::string& input, const Box& box) {
    const std::wstring path = box.in + L"\\s.gsv";
    if (!WriteZip(path, {File("config.json", input), File("save/data.bin", "saved game")})) return;
    QelGpkSpace::QelGpkInfoElement info = {};
    // The path goes on below s.gsv, as if the archive were a folder holding fuzz_save.db.
    ParseGsvInfo((path + L"\\fuzz_save.db").c_str(), &info);
}

std::vector<std::string> DownloadListSeeds() {
    return {"<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<downloadlist>\n"
            "<downloading count=\"2\"><app name=\"a.apk\" size=\"5000000000\" seed=\"7\" pos=\"45.500000\" "
            "url=\"http://d/1.apk\" ref=\"http://r\" path=\"D:\\a.apk\"/><app name=\"b.gpk\" size=\"1\"/>"
            "</downloading>\n<history count=\"1\"><app name=\"c.apk\" size=\"3\" crc=\"-1294967296\" "
            "time=\"2024-01-02 03:04\" url=\"http://d/3.apk\"/></history>\n</downloadlist>\n"};
}

std::wstring DataFile(const wchar_t* name) {
    const wchar_t* folder = QelUtilsBase::GetQelAppDataDirPath();
    return folder ? std::wstring(folder) + L"\\" + name : std::wstring();
}

// The list lives in the per-user data folder; a rewrite of what was read
// (a few rows: the rewrite compares every row's name) follows each read.
void RunDownloadList(const std::string& input, const Box&) {
    // Replaces any list already in the data folder. That folder lies outside the box and is shared
    // by all readers, which run side by side, so no other reader may use this file name.
    const std::wstring path = DataFile(L"DownloadHistory.xml");
    if (path.empty() || !qel_test::WriteFileBytes(path, input)) return;
    QelDownloadSpace::_QelDownloadTask* tasks = nullptr;
    const int count = QelUtilsDownload::ReadDownloadList1(&tasks);
    QelUtilsDownload list;
    if (count > 0 && tasks) {
        list.WriteDownloadList(tasks, std::min(count, 50));
        list.ReleseDownloadList(tasks);
    }
    DeleteFileW(path.c_str());
}

std::vector<std::string> LinkSeeds() {
    return {"http://d/game.apk|%E6%B8%B8%E6%88%8F+1|http://d/icon.png", "http://d/x.apk|name",
            "/d tobrelin://" + Base64("http://d/a.apk|a|http://d/i.png")};
}

// A decoded link text, or a whole command line when the input starts "/d".
void RunLink(const std::string& input, const Box&) {
    // Wrapping plain input in Base64 lets mutations hit the decoded fields, such as the parts
    // between "|". Input starting with "/d" goes in unchanged, so the prefix and the encoding get
    // damaged too.
    const std::string line = input.compare(0, 2, "/d") == 0 ? input : "/d tobrelin://" + Base64(input);
    QelDownloadSpace::QelDownLoadInfo info = {};
    QelUtilsDownload().ParseQelDownloadUrl(qel_test::Wide(line).c_str(), &info);
}

std::vector<std::string> UpdateReplySeeds() {
    return {"<appinfo count=\"1\"><version>2.0</version><url>http://d/x.apk</url></appinfo>",
            "<appinfo count=\"0\"/>",
            "{\"total\":1,\"rows\":[{\"iconpath\":\"http://d/i.png\",\"packagename\":\"com.game\","
            "\"versioncode\":3,\"version\":\"1.0\",\"filetype\":\"apk\",\"title\":\"t\",\"updateContent\":\"c\","
            "\"downloadPaths\":[{\"name\":\"n\",\"url\":\"http://d/x.apk\"}]}]}"};
}

void RunUpdateReply(const std::string& input, const Box&) {
    QelGpkSpace::QelAppUpdateOnline update = {};
    // Both parsers get every input, whichever of the two formats, XML or JSON, its seed had.
    QelUtilsGpk::ParseApkUpdateInfo(input.c_str(), &update);
    QelUtilsGpk::ParseAppUpdateInfo(input.c_str());
}

// The values match the lookups in RunDataFile: the INTERNET permission, md5 0123, a score of 30
// inside 0 to 59, and device 18d1/4ee2. Changing one side alone would make a lookup miss and leave
// the code behind a match untested.
std::vector<std::string> DataFileSeeds() {
    return {"<safetylibrary version=\"1\"><apkpermissions><permissions enname=\"android.permission.INTERNET\" "
            "cnname=\"net\" scores=\"5\" suggest=\"ok\"/></apkpermissions><apkmd5><app value=\"0123\" rate=\"r\" "
            "suggest=\"s\"/></apkmd5><safetylevel><level scoresMin=\"0\" scoresMax=\"59\" rate=\"low\" "
            "suggest=\"s\" starlevel=\"5\"/></safetylevel></safetylibrary>",
            "<gamebox version=\"1\"><phonelist><vendor id=\"18d1\"><product id=\"4ee2\"><debug module=\"true\"/>"
            "<identify type=\"productstring\"/><modulelist><module><xp32driver>a</xp32driver><xp64driver>b"
            "</xp64driver><win732driver>c</win732driver><win764driver>d</win764driver></module></modulelist>"
            "</product></vendor></phonelist></gamebox>"};
}

// The update service's encoded data files: the safety library and the
// device list.
void RunDataFile(const std::string& input, const Box& box) {
    // Encoding follows mutation, so that decoding yields the damaged XML instead of failing on a
    // damaged encoding.
    const std::string coded = TextCode(input);
    const std::wstring path = box.in + L"\\VrbCustom.dat";
    if (qel_test::WriteFileBytes(path, coded)) {
        if (void* document = QelUtilsDriver::OpenQelEncodeFile(path.c_str())) {
            QelGpkSpace::QelApkPermission permission = {};
            wcscpy(permission.enname, L"android.permission.INTERNET");
            QelUtilsGpk::GetQelApkPermission(document, 1.0, &permission);
            QelGpkSpace::QelApkRateInfo rate = {};
            wcscpy(rate.md5, L"0123");
            rate.score = 30;
            QelUtilsGpk::GetQelApkRate(document, &rate);
            QelUtilsDriver::CloseQelEncodeFile(document);
        }
    }
    // GetQelDriverXmlInfo is given no path, so its file is placed in the data folder; it replaces
    // one already there and is deleted afterwards.
    const std::wstring devices = DataFile(L"VrbConfig.dat");
    if (!devices.empty() && qel_test::WriteFileBytes(devices, coded)) {
        QelDriverSpace::QelAndroidDeviceInfo info = {};
        info.vendorId = 0x18d1;
        info.productId = 0x4ee2;
        QelUtilsDriver::GetQelDriverXmlInfo(&info);
        DeleteFileW(devices.c_str());
    }
}

}  // namespace

// The names do more than label: they are the --reader values, the folder and finding file names,
// and part of CaseSeed, so renaming a reader changes its inputs. The vector is static because main
// and the supervisor threads keep pointers to its elements.
const std::vector<Reader>& Readers() {
    static const std::vector<Reader> readers = {
        {"apk-manifest", ManifestSeeds, RunApkManifest},
        {"apk-resources", ResourceSeeds, RunApkResources},
        {"archive", ArchiveSeeds, RunArchive},
        {"zip-names", NameSeeds, RunNames},
        {"gpk-manifest", GpkManifestSeeds, RunGpkManifest},
        {"xpk-manifest", XpkManifestSeeds, RunXpkManifest},
        {"gsv-config", SaveConfigSeeds, RunSaveConfig},
        {"download-list", DownloadListSeeds, RunDownloadList},
        {"download-link", LinkSeeds, RunLink},
        {"update-reply", UpdateReplySeeds, RunUpdateReply},
        {"data-files", DataFileSeeds, RunDataFile},
    };
    return readers;
}

// Gives null for an unknown name, which makes ParseOptions fail; the match is exact, including
// case.
const Reader* FindReader(const std::string& name) {
    for (const Reader& reader : Readers())
        if (name == reader.name) return &reader;
    return nullptr;
}

}  // namespace qel_fuzz
