// The encoded data files: opening, the safety look-ups of VrbCustom.dat and
// the device look-up of VrbConfig.dat, on fixtures made with the text code.
#include "QelUtils.h"
#include "coding/text_code.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace qel_test;
using QelDriverSpace::QelAndroidDeviceInfo;
using QelGpkSpace::QelApkPermission;
using QelGpkSpace::QelApkRateInfo;

namespace {

// The data files carry their texts in the Simplified Chinese code page.
std::string Gbk(const std::wstring& text) {
    // With -1 as the input length the returned size includes the terminating zero, so "访问" gives n
    // = 5 for four bytes of text.
    int n = WideCharToMultiByte(936, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // Sized without the zero; the second call writes its zero where the string keeps its own
    // terminator.
    std::string bytes(n - 1, '\0');
    WideCharToMultiByte(936, 0, text.c_str(), -1, &bytes[0], n, nullptr, nullptr);
    return bytes;
}

// The order matters: first the code page, then the text code, because the reader undoes them in
// reverse.
std::string Encoded(const std::wstring& xml) { return qel_internal::QelTextEncode(Gbk(xml), 0); }

// Has to stay above the library text that uses it, since objects in one source file are
// initialised in the order they are defined. Its 200 characters exceed what the suggest field
// holds.
const std::wstring kLongAdvice(200, L'x');

// The gaps in the rows are the test cases: an empty cnname, a missing cnname, a permission without
// scores, a level without a maximum and one without a minimum. The order of the levels counts as
// well, because limits read from one row can act on the next.
const std::wstring kSafetyLibrary =
    L"<safetylibrary version=\"1\">"
    L"<apkpermissions>"
    L"<permissions enname=\"android.permission.INTERNET\" cnname=\"访问网络\" scores=\"5\" suggest=\"正常\"/>"
    L"<permissions enname=\"android.permission.SEND_SMS\" cnname=\"\" scores=\"30\"/>"
    L"<permissions enname=\"android.permission.CAMERA\" scores=\"10\" suggest=\"拍照\"/>"
    L"<permissions enname=\"android.permission.READ_SMS\" cnname=\"读取短信\" suggest=\"" + kLongAdvice + L"\"/>"
    L"</apkpermissions>"
    L"<apkmd5><app value=\"0123456789ABCDEF0123456789ABCDEF\" rate=\"安全\" suggest=\"官方版本\"/></apkmd5>"
    L"<safetylevel>"
    L"<level scoresMin=\"0\" scoresMax=\"59\" rate=\"低\" suggest=\"放心\" starlevel=\"5\"/>"
    L"<level scoresMin=\"60\" scoresMax=\"100\" rate=\"高\" suggest=\"小心\" starlevel=\"2\"/>"
    L"<level scoresMin=\"200\" rate=\"无\"/>"
    L"<level scoresMax=\"300\" rate=\"延续\" starlevel=\"1\"/>"
    L"</safetylevel>"
    L"</safetylibrary>";

// Ties the open handle to a scope. The handle may be null after a failed open, which the close
// call accepts, so the destructor needs no check.
struct Document {
    void* handle;
    explicit Document(const std::wstring& path) : handle(QelUtilsDriver::OpenQelEncodeFile(path.c_str())) {}
    ~Document() { QelUtilsDriver::CloseQelEncodeFile(handle); }
};

// Gives each test a freshly written library and an open document. A failed assertion in SetUp
// keeps the test body from running, so the tests use the handle without checking it.
class SafetyLibrary : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFileBytes(dir / L"VrbCustom.dat", Encoded(kSafetyLibrary)));
        document.reset(new Document(dir / L"VrbCustom.dat"));
        ASSERT_NE(nullptr, document->handle);
    }
    TempDir dir;
    // Held by pointer because the file must exist before the constructor opens it. Declared after
    // the folder, it is destroyed first, so the handle is closed before the folder object goes.
    std::unique_ptr<Document> document;
};

// The version has to equal the library's own, 1; both 0 and 2 find nothing. Names are compared
// without regard to case. On a result of 0 the record stays as it was: SEND_SMS has scores 30 in
// the file, yet -1 remains.
TEST_F(SafetyLibrary, PermissionLookUps) {
    const struct {
        const wchar_t* enname;
        double version;
        int result;
        // A null suggest means the text is not compared in this case; the cut of the long advice
        // has its own test.
        const wchar_t *cnname, *suggest;
        int scores;
    } cases[] = {
        {L"android.permission.INTERNET", 1, 1, L"访问网络", L"正常", 5},
        {L"ANDROID.PERMISSION.internet", 1.0, 1, L"访问网络", L"正常", 5},
        {L"android.permission.READ_SMS", 1, 1, L"读取短信", nullptr, -1},
        {L"android.permission.INTERNET", 0, 0, L"-", L"-", -1},
        {L"android.permission.INTERNET", 2, 0, L"-", L"-", -1},
        // Found, but without a Chinese name of its own.
        {L"android.permission.SEND_SMS", 1, 0, L"-", L"-", -1},
        {L"android.permission.CAMERA", 1, 0, L"-", L"-", -1},
        {L"android.permission.UNKNOWN", 1, 0, L"-", L"-", -1},
        {L"", 1, 0, L"-", L"-", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << qel_test::Utf8(c.enname) << " version " << c.version);
        QelApkPermission record = {};
        wcscpy(record.enname, c.enname);
        // Markers that do not occur in the library, so a field the look-up skipped can be told
        // from one it filled.
        wcscpy(record.cnname, L"-");
        wcscpy(record.suggest, L"-");
        record.scores = -1;
        EXPECT_EQ(c.result, QelUtilsGpk::GetQelApkPermission(document->handle, c.version, &record));
        EXPECT_EQ(std::wstring(c.cnname), record.cnname);
        // Building a std::wstring from a null pointer is undefined, hence the guard.
        if (c.suggest) {
            EXPECT_EQ(std::wstring(c.suggest), record.suggest);
        }
        EXPECT_EQ(c.scores, record.scores);
    }
}

TEST_F(SafetyLibrary, LongTextsAreCutToTheField) {
    QelApkPermission record = {};
    wcscpy(record.enname, L"android.permission.READ_SMS");
    ASSERT_EQ(1, QelUtilsGpk::GetQelApkPermission(document->handle, 1, &record));
    // Of the 200 characters 127 arrive, which leaves room for the terminator in a field of 128.
    EXPECT_EQ(kLongAdvice.substr(0, 127), record.suggest);
}

// A known md5 decides alone, in either case of its letters: the score 500 fits no level and still
// gives a rating, and starLevel keeps -5 because that row has none. Otherwise the score picks the
// level, with both limits included, so 59 falls in the first and 60 in the second.
TEST_F(SafetyLibrary, RatingByMd5ThenByScore) {
    const struct {
        const wchar_t* md5;
        int score;
        int result;
        const wchar_t *rate, *suggest;
        int starLevel;
    } cases[] = {
        {L"0123456789abcdef0123456789abcdef", 500, 1, L"安全", L"官方版本", -5},
        {L"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 60, 1, L"高", L"小心", 2},
        {L"", 59, 1, L"低", L"放心", 5},
        {L"", 0, 1, L"低", L"放心", 5},
        // The last minimum read carries over to a range that names only its maximum.
        {L"", 250, 1, L"延续", L"-", 1},
        {L"", 150, 0, L"-", L"-", -5},
        {L"", -1, 0, L"-", L"-", -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << qel_test::Utf8(c.md5) << " score " << c.score);
        QelApkRateInfo record = {};
        wcscpy(record.md5, c.md5);
        wcscpy(record.rate, L"-");
        wcscpy(record.suggest, L"-");
        record.score = c.score;
        record.starLevel = -5;
        EXPECT_EQ(c.result, QelUtilsGpk::GetQelApkRate(document->handle, &record));
        EXPECT_EQ(std::wstring(c.rate), record.rate);
        EXPECT_EQ(std::wstring(c.suggest), record.suggest);
        EXPECT_EQ(c.starLevel, record.starLevel);
    }
    // A missing record or a missing document is answered with 0, not with a crash.
    EXPECT_EQ(0, QelUtilsGpk::GetQelApkRate(document->handle, nullptr));
    QelApkRateInfo record = {};
    EXPECT_EQ(0, QelUtilsGpk::GetQelApkRate(nullptr, &record));
    QelApkPermission permission = {};
    wcscpy(permission.enname, L"android.permission.INTERNET");
    EXPECT_EQ(0, QelUtilsGpk::GetQelApkPermission(nullptr, 1, &permission));
}

// Element names are compared with case, so "SafetyLevel" does not count as the level list. The md5
// row would match, but without both lists no rating is given at all.
TEST(SafetyRating, NeedsBothRatingListsBesideTheFirstChild) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / L"VrbCustom.dat",
                               Encoded(L"<s><apkpermissions/><apkmd5><a value=\"AB\" rate=\"安全\"/></apkmd5>"
                                       L"<SafetyLevel><l scoresMin=\"0\" scoresMax=\"9\"/></SafetyLevel></s>")));
    Document document(dir / L"VrbCustom.dat");
    ASSERT_NE(nullptr, document.handle);
    QelApkRateInfo record = {};
    wcscpy(record.md5, L"AB");
    EXPECT_EQ(0, QelUtilsGpk::GetQelApkRate(document.handle, &record));
}

TEST(EncodedFile, OpenRefusesWhatIsNoEncodedText) {
    TempDir dir;
    ASSERT_TRUE(WriteFileBytes(dir / L"empty.dat", ""));
    ASSERT_TRUE(WriteFileBytes(dir / L"onebyte.dat", "YQ=="));
    // Encoded without the code page step, since plain ASCII text has the same bytes in it.
    ASSERT_TRUE(WriteFileBytes(dir / L"notxml.dat", qel_internal::QelTextEncode("plain words <", 0)));
    EXPECT_EQ(nullptr, QelUtilsDriver::OpenQelEncodeFile(nullptr));
    EXPECT_EQ(nullptr, QelUtilsDriver::OpenQelEncodeFile(L""));
    EXPECT_EQ(nullptr, QelUtilsDriver::OpenQelEncodeFile((dir / L"missing.dat").c_str()));
    EXPECT_EQ(nullptr, QelUtilsDriver::OpenQelEncodeFile((dir / L"empty.dat").c_str()));
    EXPECT_EQ(nullptr, QelUtilsDriver::OpenQelEncodeFile((dir / L"onebyte.dat").c_str()));

    // Text that is no XML still gives a document; the look-ups find nothing in it.
    Document document(dir / L"notxml.dat");
    ASSERT_NE(nullptr, document.handle);
    QelApkRateInfo record = {};
    EXPECT_EQ(0, QelUtilsGpk::GetQelApkRate(document.handle, &record));
    // The destructor of Document depends on this call being harmless after an open that failed.
    QelUtilsDriver::CloseQelEncodeFile(nullptr);
}

// The ids are hexadecimal and appear in both letter cases. Product 4E22 stands before 4E12 under
// the same vendor, so the search has to go on past a product that does not match, and it has no
// identify element, which makes its own look-up fail.
const std::wstring kDeviceList =
    L"<gamebox version=\"1\"><phonelist>"
    L"<vendor id=\"0bb4\"><product id=\"0c02\"><debug module=\"false\"/><identify type=\"serial\"/>"
    L"<modulelist><module><xp32driver>htc_xp32</xp32driver></module></modulelist></product></vendor>"
    L"<vendor id=\"18D1\">"
    L"<product id=\"4E22\"><debug module=\"true\"/><modulelist/></product>"
    L"<product id=\"4E12\"><debug module=\"TRUE\"/><identify type=\"PRODUCTSTRING\"/>"
    L"<modulelist><module><xp32driver>谷歌xp32</xp32driver><xp64driver>g_xp64</xp64driver>"
    L"<win732driver>g_w732</win732driver><win764driver>g_w764</win764driver></module></modulelist>"
    L"</product></vendor>"
    L"</phonelist></gamebox>";

// The look-up accepts no path, so the fixture has to be placed where the library expects its file.
std::wstring DeviceListPath() { return std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\VrbConfig.dat"; }

// The serial type reads as 1 and the product string type as 2, and "TRUE" counts like "true".
// Product 0C02 lists one driver only, so the other three fields keep their marker although the
// result is 1.
TEST(DeviceList, DriverLookUps) {
    ASSERT_TRUE(WriteFileBytes(DeviceListPath(), Encoded(kDeviceList)));
    const struct {
        int vendor, product, result, debugModule, identifyType;
        const wchar_t *xp32, *xp64, *win732, *win764;
    } cases[] = {
        {0x18D1, 0x4E12, 1, 1, 2, L"谷歌xp32", L"g_xp64", L"g_w732", L"g_w764"},
        {0x0BB4, 0x0C02, 1, 0, 1, L"htc_xp32", L"keep", L"keep", L"keep"},
        // The debug flag found before the missing "identify" stays written.
        {0x18D1, 0x4E22, 0, 1, -1, L"keep", L"keep", L"keep", L"keep"},
        {0x18D1, 0x9999, 0, -1, -1, L"keep", L"keep", L"keep", L"keep"},
        {0x1234, 0x4E12, 0, -1, -1, L"keep", L"keep", L"keep", L"keep"},
    };
    for (const auto& c : cases) {
        // Printed in hex so that a failure shows the ids the way the XML writes them.
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.product);
        std::unique_ptr<QelAndroidDeviceInfo> info(new QelAndroidDeviceInfo());
        info->vendorId = c.vendor;
        info->productId = c.product;
        // Neither -1 nor "keep" can come from the file, so each one left over proves that the
        // field was not written.
        info->debugModule = info->identifyType = -1;
        for (wchar_t* field : {info->xp32Driver, info->xp64Driver, info->win732Driver, info->win764Driver})
            wcscpy(field, L"keep");
        EXPECT_EQ(c.result, QelUtilsDriver::GetQelDriverXmlInfo(info.get()));
        EXPECT_EQ(c.debugModule, info->debugModule);
        EXPECT_EQ(c.identifyType, info->identifyType);
        EXPECT_EQ(std::wstring(c.xp32), info->xp32Driver);
        EXPECT_EQ(std::wstring(c.xp64), info->xp64Driver);
        EXPECT_EQ(std::wstring(c.win732), info->win732Driver);
        EXPECT_EQ(std::wstring(c.win764), info->win764Driver);
    }
    EXPECT_EQ(0, QelUtilsDriver::GetQelDriverXmlInfo(nullptr));
}

TEST(DeviceList, OtherVersionOrNoFileFindsNothing) {
    std::wstring otherVersion = kDeviceList;
    // The first match is the attribute of the root element, and version="1" is 11 characters long.
    // Everything else stays equal.
    otherVersion.replace(otherVersion.find(L"version=\"1\""), 11, L"version=\"2\"");
    QelAndroidDeviceInfo info = {};
    // The pair that the look-up test finds, so a result of 0 here can only come from the version
    // or from the missing file.
    info.vendorId = 0x18D1;
    info.productId = 0x4E12;
    ASSERT_TRUE(WriteFileBytes(DeviceListPath(), Encoded(otherVersion)));
    EXPECT_EQ(0, QelUtilsDriver::GetQelDriverXmlInfo(&info));
    // Asserted, because the last check means something only if the file was there and is now gone.
    ASSERT_TRUE(DeleteFileW(DeviceListPath().c_str()));
    EXPECT_EQ(0, QelUtilsDriver::GetQelDriverXmlInfo(&info));
}

}  // namespace
