// Statistics bodies: the exact bytes of one body, the value rules of every
// builder read back from their JSON, the install record filled from a
// package record, and the form body of a field list.
#include "QelUtils.h"
#include "package_fixtures.h"
#include "stats/csv_post_body.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <memory>

using namespace qel_fixture;

namespace {

const char kHost[] = "0011AABBCCDD";

// The JSON of a body, after its version field and tag.
Json::Value BodyJson(char* body, const std::string& tag) {
    // Takes the buffer over and releases it with the library's own function on return, so callers
    // must not use or release the body afterwards.
    std::unique_ptr<char, void (*)(char*)> owned(body, &QelUtilsStats::ReleaseQelStatsBuffer);
    const std::string text(body);
    const std::string prefix = "QELVER=1000&" + tag + "=";
    EXPECT_EQ(0u, text.find(prefix)) << text;
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Only the JSON is in the text code. The version field and the tag stand before it as plain
    // text, so they are cut off first.
    const std::string json = DecodeFormTextCode(text.substr(prefix.size()));
    // EXPECT is used because the ASSERT macros can't return from a function with a result. After a
    // failed parse the caller goes on with whatever root holds.
    EXPECT_TRUE(reader->parse(json.data(), json.data() + json.size(), &root, nullptr)) << json;
    return root;
}

}  // namespace

TEST(StatsBody, PhoneInfoExactBytes) {
    // Zeroed, so the text fields not set below are empty and come out as a dash, while the unset
    // sdsize comes out as 0.
    QelStatsSpace::QelInstallerPhoneInfoStats phone = {};
    strcpy(phone.imei, "860000000000001");
    strcpy(phone.osinfo, "4.2.2");
    strcpy(phone.cputype, "MT6589");
    strcpy(phone.dpi, "320");
    phone.osver = 17;
    // 3 GiB, more than a signed 32-bit number holds. Both sizes are written as quoted text, while
    // osver stays a number.
    phone.datasize = 3221225472ull;
    char* body = nullptr;
    ASSERT_EQ(1, QelUtilsStats::BuildQelInstallerPhoneStats(&phone, kHost, &body));
    // The keys come in alphabetical order, whatever the order of the fields in the struct.
    // Indentation and the final newline count too, because the whole text is coded and compared
    // byte for byte.
    const std::string json =
        "{\n"
        "   \"cputype\" : \"MT6589\",\n"
        "   \"datasize\" : \"3221225472\",\n"
        "   \"dpi\" : \"320\",\n"
        "   \"hostid\" : \"0011AABBCCDD\",\n"
        "   \"imei\" : \"860000000000001\",\n"
        "   \"model\" : \"-\",\n"
        "   \"osinfo\" : \"4.2.2\",\n"
        "   \"osver\" : 17,\n"
        "   \"pid\" : \"-\",\n"
        "   \"sdsize\" : \"0\",\n"
        "   \"vid\" : \"-\"\n"
        "}\n";
    EXPECT_EQ("QELVER=1000&PHONEINFO=" + FormTextCode(json), std::string(body));
    QelUtilsStats::ReleaseQelStatsBuffer(body);
}

TEST(StatsBody, RefusedWithoutHostId) {
    QelStatsSpace::QelWdjConnectStats connect = {};
    QelStatsSpace::QELInstallerUIApplyInfo ui = {};
    // A marker that is never dereferenced. It survives all five refused calls, which shows that a
    // refusal leaves the caller's pointer untouched, so there is nothing to release.
    char* body = reinterpret_cast<char*>(1);
    EXPECT_EQ(0, QelUtilsStats::BuildQelWdjConnectStats(&connect, "", &body));
    EXPECT_EQ(0, QelUtilsStats::BuildQelWdjConnectStats(&connect, nullptr, &body));
    // A missing record is refused as well, even with a valid host id.
    EXPECT_EQ(0, QelUtilsStats::BuildQelWdjConnectStats(nullptr, kHost, &body));
    EXPECT_EQ(0, QelUtilsStats::BuildQelInstallerUiRecordStats(ui, nullptr, &body));
    EXPECT_EQ(0, QelUtilsStats::BuildQelErrorLogcatStats("", "p", 1, "i", &body));
    EXPECT_EQ(reinterpret_cast<char*>(1), body);
}

TEST(StatsBody, ValueRulesOfEachBuilder) {
    // One pointer serves all builders in turn. BodyJson has released each buffer before the next
    // builder stores a new one, and only the last body, which is compared directly, is released by
    // hand.
    char* body = nullptr;

    QelStatsSpace::QelApkUpdateStats update = {};
    // Comes out as an unsigned 32-bit number: -1 becomes 4294967295.
    update.versioncode = -1;
    ASSERT_EQ(1, QelUtilsStats::BuildQelUpdateInfoStats(&update, kHost, &body));
    Json::Value json = BodyJson(body, "APKUPDATEINFO");
    EXPECT_EQ("", json["packagename"].asString()) << "no dash for this body";
    EXPECT_EQ(4294967295u, json["versioncode"].asUInt());

    QelStatsSpace::QelDownloadFileStats download = {};
    wcscpy(download.appname, L"游戏");
    // The status is reduced to a flag, so 7 is reported as 1. The connect status of 2 further down
    // is treated the same way.
    download.status = 7;
    // Unsigned here as well: 2 to the 32nd minus 2 gives 4294967294.
    download.errorcode = -2;
    // 1.5 has an exact binary form, so the comparison after the trip through JSON can be exact.
    download.speed = 1.5;
    ASSERT_EQ(1, QelUtilsStats::BuildQelDownloadFileStats(&download, kHost, &body));
    json = BodyJson(body, "DOWNLOADINFO");
    EXPECT_EQ("游戏", json["appname"].asString()) << "UTF-8";
    EXPECT_EQ("-", json["url"].asString());
    EXPECT_EQ(1, json["status"].asInt());
    EXPECT_EQ(4294967294u, json["errorcode"].asUInt());
    EXPECT_EQ(1.5, json["speed"].asDouble());

    QelStatsSpace::QelWdjConnectStats connect = {2, 0, 30, 0, ""};
    ASSERT_EQ(1, QelUtilsStats::BuildQelWdjConnectStats(&connect, kHost, &body));
    json = BodyJson(body, "WDJCONNECTINFO");
    EXPECT_EQ(1, json["connect_status"].asInt());
    EXPECT_EQ("-", json["imei"].asString());

    // The parentheses zero the record. The loop below writes 150 characters and no terminator, so
    // the text ends at the zeros left behind it.
    auto* guide = new QelStatsSpace::QelGuideUIStats();
    for (int i = 0; i < 150; ++i) guide->guide_usb_desc[i] = L'设';
    guide->guide_usb_vid = 0x18D1;
    ASSERT_EQ(1, QelUtilsStats::BuildQelGuideInfoStats(guide, kHost, &body));
    json = BodyJson(body, "GUIDEINFO");
    std::string description;
    for (int i = 0; i < 150; ++i) description += "设";
    // Each character takes 2 bytes in GBK, 300 in all. The cut at 127 keeps 63 whole characters
    // and the first byte of the 64th, so the value ends in half a character.
    EXPECT_EQ(Gbk(description).substr(0, 127), json["guide_usb_desc"].asString())
        << "ANSI cut to 127 bytes";
    EXPECT_EQ("-", json["guide_usb_sn"].asString());
    EXPECT_EQ(0x18D1u, json["guide_usb_vid"].asUInt());
    delete guide;

    QelStatsSpace::QelInstallerPcInfoStats pc = {};
    pc.softver = 4.0;
    pc.cpubit = 64;
    ASSERT_EQ(1, QelUtilsStats::BuildQelInstallerPcClientStats(&pc, kHost, &body));
    json = BodyJson(body, "PCCLIENTINFO");
    EXPECT_EQ("", json["pcosver"].asString()) << "no dash for this body";
    EXPECT_EQ(64, json["cpubit"].asInt());

    QelStatsSpace::AppInstallStats install = {};
    // Above the 32-bit limit of 4294967295, so a size narrowed on its way would show. It is
    // written as text, like the sizes of the phone record.
    install.appsize = 5000000000ull;
    install.time = 12;
    // The third argument may be null, and the imei then becomes a dash.
    ASSERT_EQ(1, QelUtilsStats::BuildQelInstallerInstallStats(&install, kHost, nullptr, &body));
    json = BodyJson(body, "INSTALLINFO");
    EXPECT_EQ("-", json["imei"].asString());
    EXPECT_EQ("5000000000", json["appsize"].asString());
    EXPECT_EQ("-", json["appcrc32"].asString());

    QelStatsSpace::QelGuideStatictic counters = {};
    counters.initpage_startconnectphone = 3;
    ASSERT_EQ(1, QelUtilsStats::BuildQelInstallerUiGuideStats(counters, kHost, &body));
    json = BodyJson(body, "UIGUIDEINFO");
    // Only one counter was set, yet all 17 members are there: zero counters are written, not left
    // out.
    EXPECT_EQ(17u, json.size());
    EXPECT_EQ(3, json["initpage_startconnectphone"].asInt());

    // The error code keeps its sign in this body, unlike the one in the download record.
    ASSERT_EQ(1, QelUtilsStats::BuildQelErrorLogcatStats(kHost, "com.p", -5, nullptr, &body));
    // The body starts directly with the coded JSON, so BodyJson, which expects the version field
    // and a tag, can't read it.
    EXPECT_EQ(FormTextCode("{\n   \"errorcode\" : -5,\n   \"hostid\" : \"0011AABBCCDD\",\n   \"imei\" : \"-\",\n"
                           "   \"packagename\" : \"com.p\"\n}\n"),
              std::string(body))
        << "no version field and no tag";
    QelUtilsStats::ReleaseQelStatsBuffer(body);
}

TEST(InstallRecord, FilledFromPackageRecord) {
    QelGpkSpace::QelGpkInfoElement info = {};
    wcscpy(info.label, L"游戏");
    wcscpy(info.updateInfo.versionName, L"1.0");
    wcscpy(info.updateInfo.packageName, L"com.g");
    info.apkCrc32 = 0xAB;
    QelStatsSpace::AppInstallStats record = {};
    // A marker that tells a checksum written by the call from one left alone.
    strcpy(record.appcrc32, "kept");

    ASSERT_EQ(1, QelUtilsStats::GetQelInstallStatsInfo(&record, &info));
    EXPECT_STREQ("游戏", record.appname);
    EXPECT_STREQ("com.g", record.packagename);
    EXPECT_EQ(0, record.apptype) << "sizes of 0 are never equal";
    // The checksum 0xAB is padded to eight lower-case hex digits, replacing the marker.
    EXPECT_STREQ("000000ab", record.appcrc32);

    // Equal sizes other than 0 turn apptype to 1, and the checksum field is then left as it was,
    // although the package record still holds 0xAB.
    info.fileSize = 4096;
    info.appSize = 4096;
    strcpy(record.appcrc32, "kept");
    ASSERT_EQ(1, QelUtilsStats::GetQelInstallStatsInfo(&record, &info));
    EXPECT_EQ(1, record.apptype);
    EXPECT_STREQ("kept", record.appcrc32);
    EXPECT_EQ(4096u, record.appsize);
    EXPECT_EQ(0, QelUtilsStats::GetQelInstallStatsInfo(nullptr, &info));
}

TEST(CsvPost, FieldsJoinedByLiteralSeparator) {
    // The separator is four visible characters, a backslash and 001, not the control character.
    // The empty middle field keeps its place, so two separators stand side by side.
    EXPECT_EQ("type=t&str=a\\001\\001c", qel_internal::CsvPostBody({"a", "", "c"}, "t"));
    std::vector<std::wstring> none;
    // A list without fields gives 0, and so does an empty type with a field present.
    EXPECT_EQ(0, QelUtilsBase::PostCsvString(none, "t"));
    std::vector<std::wstring> fields = {L"a"};
    EXPECT_EQ(0, QelUtilsBase::PostCsvString(fields, ""));
}
