// The APK reader against `aapt dump badging` on APKs built from the fixture
// folders, its own rules for features, and damaged manifests and tables.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "QelGpk.h"
#include "QelUtils.h"
#include "support/test_process.h"
#include "package/apk_manifest.h"
#include "package_fixtures.h"
#include "support/test_files.h"

using QelGpkSpace::QelGpkInfoElement;
using qel_test::Utf8;

namespace {

std::wstring FixtureApk(const std::string& name) {
    return qel_test::BesideTest(L"gpk_fixtures\\" + qel_test::Wide(name) + L".apk");
}

// What aapt reports about one APK.
struct Badging {
    std::string package, versionName, sdk, glEs;
    int versionCode = 0;
    std::string appLabel, appIcon;  // application-label, and the icon of "application:"
    bool hasLaunchable = false;
    std::string launchLabel, launchIcon;  // the first launchable activity
    std::vector<int> densities;
    std::vector<std::string> permissions;  // declared ones; implied ones are left out
};

std::string Quoted(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "'");
    if (at == std::string::npos) return std::string();
    const size_t start = at + key.size() + 1;
    return line.substr(start, line.find('\'', start) - start);
}

bool StartsWith(const std::string& line, const std::string& prefix) { return line.compare(0, prefix.size(), prefix) == 0; }

Badging ReadBadging(const std::string& name) {
    std::istringstream in(qel_test::ReadFileBytes(
        qel_test::BesideTest(L"gpk_fixtures\\" + qel_test::Wide(name) + L".badging")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    Badging b;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (StartsWith(line, "package:")) {
            b.package = Quoted(line, "name=");
            b.versionCode = atoi(Quoted(line, "versionCode=").c_str());
            b.versionName = Quoted(line, "versionName=");
        } else if (StartsWith(line, "sdkVersion:")) {
            b.sdk = Quoted(line, "sdkVersion:");
        } else if (StartsWith(line, "application-label:")) {
            b.appLabel = Quoted(line, "application-label:");
        } else if (StartsWith(line, "application:")) {
            b.appIcon = Quoted(line, "icon=");
        } else if (StartsWith(line, "launchable-activity:") && !b.hasLaunchable) {
            b.hasLaunchable = true;
            b.launchLabel = Quoted(line, "label=");
            b.launchIcon = Quoted(line, "icon=");
        } else if (StartsWith(line, "  uses-gl-es:")) {
            b.glEs = Quoted(line, "uses-gl-es: ");
        } else if (StartsWith(line, "densities:")) {
            std::istringstream values(line.substr(10));
            for (std::string v; values >> v;) b.densities.push_back(atoi(v.substr(1).c_str()));
        } else if (StartsWith(line, "uses-permission:")) {
            const bool implied = i + 1 < lines.size() && StartsWith(lines[i + 1], "uses-implied-permission:");
            if (!implied) b.permissions.push_back(Quoted(line, "name="));
        }
    }
    return b;
}

struct ParsedApk {
    QelGpkInfoElement info;
    int result;
    ParsedApk() : result(0) { ZeroMemory(&info, sizeof info); }
    ~ParsedApk() { FreeApkInfo(&info); }
};

class ApkAgainstAapt : public testing::TestWithParam<const char*> {};

TEST_P(ApkAgainstAapt, AgreesWithBadging) {
    const Badging b = ReadBadging(GetParam());
    ASSERT_FALSE(b.package.empty()) << "no badging for " << GetParam();
    ParsedApk apk;
    apk.result = ParseApkInfo(FixtureApk(GetParam()).c_str(), &apk.info);
    ASSERT_EQ(apk.result, 1);
    const QelGpkInfoElement& info = apk.info;

    EXPECT_EQ(Utf8(info.updateInfo.packageName), b.package);
    EXPECT_EQ(info.updateInfo.versionCode, b.versionCode);
    EXPECT_EQ(Utf8(info.updateInfo.versionName), b.versionName);

    // The application's own label and icon, else what the launchable
    // activity has; its icon only when it did not give the label.
    const bool labelFromActivity = b.appLabel.empty() && !b.launchLabel.empty();
    EXPECT_EQ(Utf8(info.label), labelFromActivity ? b.launchLabel : b.appLabel);
    EXPECT_EQ(Utf8(info.iconPath), !b.appIcon.empty() ? b.appIcon : labelFromActivity ? "" : b.launchIcon);

    if (b.sdk.empty()) {
        EXPECT_EQ(info.minSdkVersion, 3);
    } else if (isdigit((unsigned char)b.sdk[0])) {
        EXPECT_EQ(info.minSdkVersion, atoi(b.sdk.c_str()));
    } else {
        EXPECT_EQ(Utf8(info.minSdkName), b.sdk);
        EXPECT_EQ(info.minSdkVersion, 3);
    }
    EXPECT_EQ(info.opglVersion, b.glEs == "0x10000" ? 1 : b.glEs == "0x20000" ? 2 : 0);

    EXPECT_EQ(std::vector<int>(info.densities, info.densities + info.densityCount), b.densities);
    std::vector<std::string> permissions;
    for (int i = 0; i < info.permissionCount; ++i) permissions.push_back(Utf8(info.permissions[i]));
    EXPECT_EQ(permissions, b.permissions);

    const std::string bytes = qel_test::ReadFileBytes(FixtureApk(GetParam()));
    EXPECT_EQ(info.fileSize, bytes.size());
    EXPECT_EQ(info.appSize, (int)bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ApkAgainstAapt, testing::Values("full", "activity_label", "activity_icon"));

// The flags aapt does not print in this form.
TEST(ApkInfo, FeatureFlags) {
    struct Case {
        const char* apk;
        int autoFocus, sensorGravity;
    } cases[] = {
        {"full", 1, 1},            // CAMERA without any camera feature; an accelerometer
        {"activity_label", 0, 0},  // a camera feature, even not required, cancels auto-focus
        {"activity_icon", 1, 1},   // a flash that is not required does not; a gyroscope
    };
    for (const Case& c : cases) {
        ParsedApk apk;
        ASSERT_EQ(ParseApkInfo(FixtureApk(c.apk).c_str(), &apk.info), 1) << c.apk;
        EXPECT_EQ(apk.info.autoFocus, c.autoFocus) << c.apk;
        EXPECT_EQ(apk.info.sensorGravity, c.sensorGravity) << c.apk;
    }
}

TEST(ApkInfo, KeepsWhatTheCallerAlreadyHas) {
    ParsedApk apk;
    wcscpy(apk.info.label, L"调用者");
    wcscpy(apk.info.iconPath, L"res/own.png");
    apk.info.minSdkVersion = 5;
    ASSERT_EQ(ParseApkInfo(FixtureApk("activity_label").c_str(), &apk.info), 1);
    EXPECT_STREQ(apk.info.label, L"调用者");
    EXPECT_STREQ(apk.info.iconPath, L"res/own.png");
    EXPECT_EQ(apk.info.minSdkVersion, 5);
}

TEST(ApkInfo, FreeApkInfoClearsBothArrays) {
    ParsedApk apk;
    ASSERT_EQ(ParseApkInfo(FixtureApk("full").c_str(), &apk.info), 1);
    ASSERT_NE(apk.info.permissions, nullptr);
    ASSERT_NE(apk.info.densities, nullptr);
    FreeApkInfo(&apk.info);
    EXPECT_EQ(apk.info.permissions, nullptr);
    EXPECT_EQ(apk.info.permissionCount, 0);
    EXPECT_EQ(apk.info.densities, nullptr);
    EXPECT_EQ(apk.info.densityCount, 0);
    FreeApkInfo(nullptr);
}

TEST(ApkInfo, UnreadablePackagesFail) {
    qel_test::TempDir dir;
    ASSERT_TRUE(qel_fixture::WriteZip(dir / L"no_table.apk", {qel_fixture::File("AndroidManifest.xml", "x")}));
    ASSERT_TRUE(qel_fixture::WriteZip(dir / L"not_compiled.apk", qel_fixture::ApkEntries()));
    ASSERT_TRUE(qel_test::WriteFileBytes(dir / L"not_a_zip.apk", "plain text"));
    for (const wchar_t* name : {L"no_table.apk", L"not_compiled.apk", L"not_a_zip.apk", L"missing.apk"}) {
        ParsedApk apk;
        EXPECT_EQ(ParseApkInfo((dir / name).c_str(), &apk.info), 0) << Utf8(name);
        EXPECT_EQ(apk.info.permissions, nullptr);
        EXPECT_EQ(apk.info.fileSize, 0u);
    }
    ParsedApk apk;
    EXPECT_EQ(ParseApkInfo(nullptr, &apk.info), 0);
    EXPECT_EQ(ParseApkInfo(FixtureApk("full").c_str(), nullptr), 0);
}

// Damaged compiled manifests and resource tables, fed to the walker directly.
class DamagedApk : public testing::Test {
protected:
    void SetUp() override {
        QelGpkSpace::QelApkFileRes res = {};
        ASSERT_EQ(QelUtilsGpk::OpenApkFileRes(FixtureApk("full").c_str(), &res), 1);
        manifest_.assign(static_cast<char*>(res.manifestData), res.manifestSize);
        table_.assign(static_cast<char*>(res.resourcesData), res.resourcesSize);
        QelUtilsGpk::CloseApkFileRes(&res);
    }

    int Read(const std::string& manifest, const std::string& table, QelGpkInfoElement& info) {
        ZeroMemory(&info, sizeof info);
        return qel_gpk::ReadApkManifest(manifest.data(), manifest.size(), table.data(), table.size(), &info);
    }

    // Offsets of the element-start chunks, in document order.
    std::vector<size_t> ElementStarts() const {
        std::vector<size_t> starts;
        for (size_t at = 8; at + 8 <= manifest_.size();) {
            uint16_t type;
            uint32_t size;
            memcpy(&type, &manifest_[at], 2);
            memcpy(&size, &manifest_[at + 4], 4);
            if (size < 8) break;
            if (type == 0x0102) starts.push_back(at);
            at += size;
        }
        return starts;
    }

    // Offsets of the chunks of a type inside the table's packages.
    std::vector<size_t> TableChunks(uint16_t wanted) const {
        std::vector<size_t> found;
        for (size_t at = Read16(2), end = table_.size(); at + 8 <= end;) {
            const uint16_t type = Read16(at), headerSize = Read16(at + 2);
            const uint32_t size = Read32(at + 4);
            if (size < 8 || size > end - at) break;
            if (type == wanted) found.push_back(at);
            // Walk into packages; step over everything else.
            at += type == 0x0200 ? headerSize : size;
        }
        return found;
    }

    std::string WithOversizedEntries() const {
        std::string table = table_;
        for (size_t type : TableChunks(0x0201)) {
            const uint32_t count = Read32(type + 12), entries = Read32(type + 16);
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t offset = Read32(type + Read16(type + 2) + 4 * i);
                if (offset == 0xFFFFFFFFu) continue;
                table[type + entries + offset] = '\xFF';
                table[type + entries + offset + 1] = '\xFF';
            }
        }
        return table;
    }

    // The table with a chunk of padding, unknown to the dependency, before
    // its string pool: large enough for the reader to map it from the file
    // instead of reading it, with the package still last.
    static std::string Enlarged(const std::string& table) {
        const uint32_t padding = 2u << 20;
        std::string chunk(padding, '\0');
        const uint16_t headerSize = 8;
        memcpy(&chunk[2], &headerSize, 2);
        memcpy(&chunk[4], &padding, 4);
        std::string enlarged = table;
        uint32_t size;
        memcpy(&size, &enlarged[4], 4);
        size += padding;
        memcpy(&enlarged[4], &size, 4);
        uint16_t tableHeader;
        memcpy(&tableHeader, &enlarged[2], 2);
        return enlarged.insert(tableHeader, chunk);
    }

    uint16_t Read16(size_t at) const {
        uint16_t v;
        memcpy(&v, &table_[at], 2);
        return v;
    }
    uint32_t Read32(size_t at) const {
        uint32_t v;
        memcpy(&v, &table_[at], 4);
        return v;
    }

    std::string manifest_, table_;
};

TEST_F(DamagedApk, RootOtherThanManifestFails) {
    // The element name sits in the string pool as UTF-16 or UTF-8.
    std::string renamed = manifest_;
    const std::string utf16("m\0a\0n\0i\0f\0e\0s\0t\0\0\0", 18), utf8("manifest\0", 9);
    size_t at = renamed.find(utf16);
    if (at != std::string::npos) renamed[at + 14] = 'x';
    else if ((at = renamed.find(utf8)) != std::string::npos) renamed[at + 7] = 'x';
    ASSERT_NE(at, std::string::npos);
    QelGpkInfoElement info;
    EXPECT_FALSE(Read(renamed, table_, info));
    EXPECT_EQ(info.updateInfo.packageName[0], L'\0');
    EXPECT_EQ(info.permissions, nullptr);
}

TEST_F(DamagedApk, DocumentBrokenPartWayKeepsWhatWasRead) {
    const std::vector<size_t> starts = ElementStarts();
    ASSERT_GE(starts.size(), 9u);
    std::string broken = manifest_;
    broken[starts[8] + 2] = '\xFF';  // header size of <application>
    broken[starts[8] + 3] = '\xFF';
    QelGpkInfoElement info;
    ASSERT_TRUE(Read(broken, table_, info));
    EXPECT_STREQ(info.updateInfo.packageName, L"com.tobrelin.fixture.full");
    EXPECT_EQ(info.minSdkVersion, 8);
    EXPECT_EQ(info.permissionCount, 3);
    EXPECT_EQ(info.opglVersion, 2);
    EXPECT_EQ(info.label[0], L'\0');
    EXPECT_EQ(info.densityCount, 3);
    FreeApkInfo(&info);
}

TEST_F(DamagedApk, RejectedBuffersFail) {
    QelGpkInfoElement info;
    EXPECT_FALSE(Read(manifest_.substr(0, 4), table_, info));
    EXPECT_FALSE(Read(std::string(64, '\x5A'), table_, info));
    EXPECT_FALSE(Read(manifest_, table_.substr(0, 6), info));
    EXPECT_FALSE(Read(manifest_, std::string(256, '\x03'), info));
}

// The dependency would end the process on a package id above 255.
TEST_F(DamagedApk, PackageIdOutOfRangeFails) {
    const std::vector<size_t> packages = TableChunks(0x0200);
    ASSERT_EQ(packages.size(), 1u);
    std::string table = table_;
    table[packages[0] + 9] = '\x01';  // id 0x17F
    QelGpkInfoElement info;
    EXPECT_FALSE(Read(manifest_, table, info));
}

// Entry sizes that point far past the end of the table: references resolve
// to nothing, direct values stay.
TEST_F(DamagedApk, OversizedTableEntriesResolveToNothing) {
    const std::string table = WithOversizedEntries();
    QelGpkInfoElement info;
    ASSERT_TRUE(Read(manifest_, table, info));
    EXPECT_STREQ(info.updateInfo.packageName, L"com.tobrelin.fixture.full");
    EXPECT_EQ(info.label[0], L'\0');
    EXPECT_EQ(info.updateInfo.versionName[0], L'\0');
    FreeApkInfo(&info);
}

// A table string whose UTF-8 ends inside a character reads as no string:
// the application's label is then the launchable activity's.
TEST_F(DamagedApk, TableStringCutInsideACharacterReadsAsNothing) {
    const std::string appName = "\xE6\xBC\x94\xE7\xA4\xBA\xE6\xB8\xB8\xE6\x88\x8F";  // 演示游戏
    std::string table = table_;
    const size_t at = table.find(appName);
    ASSERT_NE(at, std::string::npos);
    table[at + 9] = '\xF0';  // the last character's lead byte, now of four bytes
    QelGpkInfoElement info;
    ASSERT_TRUE(Read(manifest_, table, info));
    EXPECT_STREQ(info.label, L"主界面");
    EXPECT_STREQ(info.updateInfo.versionName, L"正式版1.2");
    FreeApkInfo(&info);
}

// A large table stored as it stands is read where it lies in the file, yet
// as a read would: its checksum counts, and reads past its end (entry sizes
// pointing beyond it) meet zeros rather than the file's next entry or the
// end of the file.
TEST_F(DamagedApk, LargeStoredTableReadsAsACopyWould) {
    using qel_fixture::ZipEntry;
    const ZipEntry after{"assets/after.bin", std::string(0x30000, 'x'), ZipEntry::kStored};
    struct Case {
        const wchar_t* name;
        ZipEntry table;
        int result;
        bool labelKept;
        bool tableLast;
    } cases[] = {
        {L"intact.apk", {"resources.arsc", Enlarged(table_), ZipEntry::kStored}, 1, true, false},
        {L"oversized.apk", {"resources.arsc", Enlarged(WithOversizedEntries()), ZipEntry::kStored}, 1, false, false},
        {L"bad_crc.apk", qel_fixture::BadCrc("resources.arsc", Enlarged(table_)), 0, false, false},
        {L"intact_last.apk", {"resources.arsc", Enlarged(table_), ZipEntry::kStored}, 1, true, true},
        {L"oversized_last.apk", {"resources.arsc", Enlarged(WithOversizedEntries()), ZipEntry::kStored}, 1, false,
         true},
        {L"bad_crc_last.apk", qel_fixture::BadCrc("resources.arsc", Enlarged(table_)), 0, false, true},
    };
    ParsedApk reference;
    ASSERT_EQ(ParseApkInfo(FixtureApk("full").c_str(), &reference.info), 1);
    ASSERT_NE(reference.info.label[0], L'\0');
    qel_test::TempDir dir;
    for (const Case& c : cases) {
        std::vector<ZipEntry> entries{qel_fixture::File("AndroidManifest.xml", manifest_), c.table};
        if (!c.tableLast) entries.push_back(after);
        ASSERT_TRUE(qel_fixture::WriteZip(dir / c.name, entries));
        ParsedApk apk;
        ASSERT_EQ(ParseApkInfo((dir / c.name).c_str(), &apk.info), c.result) << Utf8(c.name);
        if (!c.result) continue;
        EXPECT_STREQ(apk.info.updateInfo.packageName, L"com.tobrelin.fixture.full") << Utf8(c.name);
        EXPECT_STREQ(apk.info.label, c.labelKept ? reference.info.label : L"") << Utf8(c.name);
        EXPECT_EQ(apk.info.densityCount, reference.info.densityCount) << Utf8(c.name);
        EXPECT_EQ(apk.info.permissionCount, reference.info.permissionCount) << Utf8(c.name);
    }
}

// Truncations and byte changes anywhere in either file: every outcome is a
// result, none a crash.
TEST_F(DamagedApk, SurvivesTruncationAndCorruption) {
    QelGpkInfoElement info;
    for (size_t n = 0; n < manifest_.size(); n += 7) {
        if (Read(manifest_.substr(0, n), table_, info)) FreeApkInfo(&info);
    }
    for (size_t n = 0; n < table_.size(); n += 5) {
        if (Read(manifest_, table_.substr(0, n), info)) FreeApkInfo(&info);
    }
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 4000; ++round) {
        std::string manifest = manifest_, table = table_;
        std::string& target = round % 2 ? table : manifest;
        if (round % 3 == 0) {
            for (int k = 1 + next() % 4; k > 0; --k) target[next() % target.size()] = (char)(next() >> 8);
        } else {
            // A size, offset or count field: a 32-bit word, small or large.
            const uint32_t value = next() % 2 ? next() : next() % 4096;
            memcpy(&target[next() % (target.size() / 4) * 4], &value, round % 3 == 1 ? 4 : 2);
        }
        if (Read(manifest, table, info)) FreeApkInfo(&info);
    }
}

}  // namespace
