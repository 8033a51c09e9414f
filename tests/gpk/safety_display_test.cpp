// The safety-data exports on a text-coded "VrbCustom.dat" in the per-user
// folder, and the two display helpers.
#include <gtest/gtest.h>

#include <string>

#include "QelGpk.h"
#include "QelUtils.h"
#include "package_fixtures.h"
#include "support/test_files.h"

using QelGpkSpace::QelApkPermission;
using QelGpkSpace::QelApkRateInfo;

namespace {

std::wstring SafetyFile() { return std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\VrbCustom.dat"; }

// Builds a library with one permission and one rating band from 0 to 59, in which only the version
// varies. The text is turned into GBK bytes before the caller encodes it for the file.
std::string SafetyLibrary(const char* version) {
    return qel_fixture::Gbk(std::string("<safetylibrary version=\"") + version +
                            "\"><apkpermissions>"
                            "<permissions enname=\"android.permission.CAMERA\" cnname=\"拍照\" scores=\"30\" "
                            "suggest=\"注意\"/></apkpermissions>"
                            "<apkmd5/><safetylevel>"
                            "<level scoresMin=\"0\" scoresMax=\"59\" rate=\"低\" suggest=\"可装\" starlevel=\"5\"/>"
                            "</safetylevel></safetylibrary>");
}

class SafetyLib : public testing::Test {
protected:
    // The data file lies in the per-user folder and not in a temporary one, so it would still be
    // there for the next test if it were not deleted.
    void TearDown() override { DeleteFileW(SafetyFile().c_str()); }
};

TEST_F(SafetyLib, LooksUpPermissionsAndRatingsOfVersionOne) {
    ASSERT_TRUE(qel_test::WriteFileBytes(SafetyFile(), qel_fixture::TextCode(SafetyLibrary("1.0"))));
    void* lib = OpenSafetyLib();
    ASSERT_NE(lib, nullptr);
    QelApkPermission permission = {};
    // The caller fills in the English name as the key, and the export adds the other fields to the
    // same record.
    wcscpy(permission.enname, L"android.permission.CAMERA");
    EXPECT_EQ(GetApkPermission(lib, &permission), 1);
    EXPECT_STREQ(permission.cnname, L"拍照");
    EXPECT_EQ(permission.scores, 30);
    QelApkRateInfo rate = {};
    // 40 lies within the band from 0 to 59, so that level's rate and star level are expected.
    rate.score = 40;
    EXPECT_EQ(GetApkRateInfo(lib, &rate), 1);
    EXPECT_STREQ(rate.rate, L"低");
    EXPECT_EQ(rate.starLevel, 5);
    CloseSafetyLib(lib);

    // The exports ask for data version 1.0 only.
    ASSERT_TRUE(qel_test::WriteFileBytes(SafetyFile(), qel_fixture::TextCode(SafetyLibrary("2"))));
    lib = OpenSafetyLib();
    // A library of another version still opens; the version shows only when a lookup returns 0.
    // The handle therefore has to be closed in this case too.
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(GetApkPermission(lib, &permission), 0);
    CloseSafetyLib(lib);
}

TEST_F(SafetyLib, MissingDataGivesNothing) {
    DeleteFileW(SafetyFile().c_str());
    EXPECT_EQ(OpenSafetyLib(), nullptr);
    QelApkPermission permission = {};
    wcscpy(permission.enname, L"untouched");
    // A caller may go on with the null handle from a failed open: lookups return 0 and leave the
    // record as it was, and closing it does nothing.
    EXPECT_EQ(GetApkPermission(nullptr, &permission), 0);
    EXPECT_STREQ(permission.enname, L"untouched");
    QelApkRateInfo rate = {};
    EXPECT_EQ(GetApkRateInfo(nullptr, &rate), 0);
    CloseSafetyLib(nullptr);
}

TEST(SupportPhone, NamesTheGroupsOfTheMask) {
    // Each mask bit adds its names in rising order: 1 adds the two dual-core names, 2 三星, 4 摩托罗拉,
    // 8 小米 HTC 索尼爱立信, and 16 三星I9100 魅族MX. So 5 = 1 + 4 gives the dual-core names and then 摩托罗拉.
    // The size is in bytes: 10 bytes hold five wide characters, four of them text, which cuts off
    // the closing 等手机.
    struct Case {
        int bytes, mask, level, result;
        const wchar_t* text;
    } cases[] = {
        {256, 3, 0, 1, L"适合摩托罗拉双核 LG双核 三星等手机"},
        {256, 5, 0, 1, L"适合摩托罗拉双核 LG双核 摩托罗拉等手机"},
        {256, 16, 0, 1, L"适合三星I9100 魅族MX等手机"},
        {256, 30, 0, 1, L"适合三星 摩托罗拉 小米 HTC 索尼爱立信 三星I9100 魅族MX等手机"},
        {256, 15, 1000, 1, L"适合摩托罗拉双核 LG双核 三星 摩托罗拉 小米 HTC 索尼爱立信等手机"},
        {10, 2, 0, 1, L"适合三星"},  // cut to bytes / 2 - 1 characters
        {256, 15, 999, 0, L"before"},
        {256, 31, 2000, 0, L"before"},
        {256, 0, 0, 0, L"before"},
        {1, 2, 0, 0, L"before"},  // no room even for the terminator
    };
    for (const Case& c : cases) {
        // Refilled for each case, so a result of 0 can be shown to leave the buffer alone. Its 128
        // wide characters are the 256 bytes that most rows pass.
        wchar_t out[128] = L"before";
        EXPECT_EQ(GetSupportPhone(out, c.bytes, c.mask, c.level), c.result) << c.mask;
        EXPECT_STREQ(out, c.text) << c.mask;
    }
    EXPECT_EQ(GetSupportPhone(nullptr, 256, 3, 0), 0);
}

TEST(InstallPredictTime, StepsBySize) {
    const unsigned long mib = 1024ul * 1024ul;
    // Upper limits belong to the lower step: exactly 100 MiB gives 1 and one byte more gives 2;
    // likewise 2000 MiB gives 10 and one byte more 15. The last row is the largest 32-bit value,
    // which would be negative, and so land in the wrong step, if sizes were compared as signed
    // numbers.
    struct Case {
        unsigned long bytes;
        unsigned step;
    } cases[] = {
        {0, 1},           {100 * mib, 1},      {100 * mib + 1, 2}, {250 * mib, 3},
        {300 * mib + 1, 5}, {1200 * mib, 9},   {2000 * mib, 10},   {2000 * mib + 1, 15},
        {0xFFFFFFFFul, 15},
    };
    for (const Case& c : cases) EXPECT_EQ(GetInstallPredictTime(c.bytes), c.step) << c.bytes;
}

}  // namespace
