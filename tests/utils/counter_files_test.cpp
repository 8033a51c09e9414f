// The statistics counter files uiApplyStat.xml and uiGuideStat.xml of the
// per-user folder.
#include "QelUtils.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qel_test;
using QelStatsSpace::QELInstallerUIApplyInfo;
using QelStatsSpace::QelGuideStatictic;

namespace {

// Checks how the two counter records are saved to, read from and deleted with their XML files, by
// comparing the bytes on disk and the fields read back. The fixture removes both files through the
// library before each test, so each starts without them. A test then saves a record or writes a
// file by hand, and reads it back; a successful read with 1 as second argument deletes the file,
// with 0 it stays. Most apply tests start from Counting, whose distinct numbers show which fields
// a read has changed.
std::wstring DataFile(const wchar_t* name) {
    return std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\" + name;
}

class CounterFiles : public testing::Test {
protected:
    void SetUp() override {
        QelUtilsStats::DeleteUIApplyInfoFile();
        QelUtilsStats::DeleteUIGuideInfoFile();
    }
    const std::wstring apply = DataFile(L"uiApplyStat.xml");
    const std::wstring guide = DataFile(L"uiGuideStat.xml");
};

// Compares the records byte by byte. Tests write it as EXPECT_TRUE(a == b), because EXPECT_EQ
// would look for the operator in the namespace of the record type and not find this one.
bool operator==(const QELInstallerUIApplyInfo& a, const QELInstallerUIApplyInfo& b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

QELInstallerUIApplyInfo Counting() {
    QELInstallerUIApplyInfo info;
    int* field = &info.clickcount_detail;
    // Walks the record as ten ints in a row, so clickcount_detail must be the first of them and
    // their order must match the attributes expected below: clickcount_detail gets 1,
    // clickcount_phoneorsd 2, and so on. A new or moved member changes these numbers.
    for (int i = 0; i < 10; ++i) field[i] = i + 1;
    // Replaces the 10 set by the loop, so that a negative number makes the round trip too.
    info.runtime_once = -3;
    return info;
}

TEST_F(CounterFiles, NewApplyFileHoldsEveryCounterInOrder) {
    ASSERT_EQ(1, QelUtilsStats::SaveStatsUIApplyInfoTemp(Counting()));
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<StatisticInfo>\r\n"
        "    <UiApplyInfo clickcount_detail=\"1\" clickcount_phoneorsd=\"2\" clickcount_delete=\"3\" "
        "clickcount_choosechange=\"4\" clickcount_popuplist=\"5\" clickcount_install=\"6\" "
        "clickcount_uninstall=\"7\" installcount_once=\"8\" installtime_once=\"9\" runtime_once=\"-3\" />\r\n"
        "</StatisticInfo>\r\n",
        ReadFileBytes(apply));

    QELInstallerUIApplyInfo back = {};
    ASSERT_EQ(1, QelUtilsStats::ReadStatsUIApplyInfoTemp(back, 0));
    EXPECT_TRUE(back == Counting());
    EXPECT_TRUE(FileExists(apply));
}

TEST_F(CounterFiles, SaveUpdatesTheChildOfAnyRootAndKeepsOtherAttributes) {
    ASSERT_TRUE(WriteFileBytes(apply,
                               "\xEF\xBB\xBF<Other><UiApplyInfo note=\"x\" clickcount_delete=\"99\" /></Other>"));
    ASSERT_EQ(1, QelUtilsStats::SaveStatsUIApplyInfoTemp(Counting()));
    const std::string saved = ReadFileBytes(apply);
    EXPECT_EQ(0u, saved.find("\xEF\xBB\xBF<Other>")) << saved;
    // The attribute that was already there is changed in its place, from 99 to 3, and so stays
    // ahead of clickcount_detail, which is appended after it. The foreign note attribute, the root
    // name and the byte order mark survive.
    EXPECT_NE(std::string::npos, saved.find("note=\"x\" clickcount_delete=\"3\" clickcount_detail=\"1\"")) << saved;
}

TEST_F(CounterFiles, SaveLeavesAFileWithoutTheChildAlone) {
    const std::string other = "<StatisticInfo><Something a=\"1\" /></StatisticInfo>";
    ASSERT_TRUE(WriteFileBytes(apply, other));
    // A well-formed file without UiApplyInfo makes the save fail and stays byte for byte as it
    // was; a malformed one, as in the next test, is replaced.
    EXPECT_EQ(0, QelUtilsStats::SaveStatsUIApplyInfoTemp(Counting()));
    EXPECT_EQ(other, ReadFileBytes(apply));
}

TEST_F(CounterFiles, MalformedFileIsReplacedAtTheNextSave) {
    ASSERT_TRUE(WriteFileBytes(apply, "<StatisticInfo><UiApplyInfo"));
    QELInstallerUIApplyInfo untouched = Counting();
    EXPECT_EQ(0, QelUtilsStats::ReadStatsUIApplyInfoTemp(untouched, 1));
    EXPECT_TRUE(untouched == Counting());
    ASSERT_EQ(1, QelUtilsStats::SaveStatsUIApplyInfoTemp(Counting()));
    EXPECT_NE(std::string::npos, ReadFileBytes(apply).find("runtime_once=\"-3\""));
}

TEST_F(CounterFiles, ReadSkipsUnreadableValuesAndCanDeleteTheFile) {
    ASSERT_TRUE(WriteFileBytes(apply,
                               "<StatisticInfo><UiApplyInfo clickcount_detail=\"12\" clickcount_delete=\"abc\" "
                               "runtime_once=\"-7\" /></StatisticInfo>"));
    // Starts from known numbers so that skipped values show: clickcount_delete keeps 3 because
    // "abc" is no number, clickcount_phoneorsd keeps 2 because its attribute is absent, and 12
    // replaces the 1 of clickcount_detail.
    QELInstallerUIApplyInfo info = Counting();
    ASSERT_EQ(1, QelUtilsStats::ReadStatsUIApplyInfoTemp(info, 1));
    EXPECT_EQ(12, info.clickcount_detail);
    EXPECT_EQ(3, info.clickcount_delete);
    EXPECT_EQ(2, info.clickcount_phoneorsd);
    EXPECT_EQ(-7, info.runtime_once);
    EXPECT_FALSE(FileExists(apply));
    // The read above deleted the file, and reading a missing file gives 0.
    EXPECT_EQ(0, QelUtilsStats::ReadStatsUIApplyInfoTemp(info, 0));
}

TEST_F(CounterFiles, ReadWithoutTheChildSucceedsAndKeepsTheRecord) {
    ASSERT_TRUE(WriteFileBytes(apply, "<StatisticInfo />"));
    QELInstallerUIApplyInfo info = Counting();
    EXPECT_EQ(1, QelUtilsStats::ReadStatsUIApplyInfoTemp(info, 0));
    EXPECT_TRUE(info == Counting());
}

TEST_F(CounterFiles, GuideFileNamesAndItsUnsignedRunTime) {
    QelGuideStatictic info = {};
    // This member lacks the clickcount_ prefix that its attribute carries in the file, so the
    // attribute name cannot be derived from the member name.
    info.initpage_startconnectphone = 5;
    info.clickcount_savemode_next = 6;
    info.runtime_once = 40;
    ASSERT_EQ(1, QelUtilsStats::SaveStatsUIGuideInfo(info));
    const std::string saved = ReadFileBytes(guide);
    EXPECT_NE(std::string::npos,
              saved.find("<UiGuideInfo clickcount_cancel=\"0\" clickcount_connected_ok=\"0\" "
                         "clickcount_debugmode_check=\"0\" clickcount_debugmode_next=\"0\" "
                         "clickcount_initpage_startconnectphone=\"5\" "))
        << saved;
    EXPECT_NE(std::string::npos, saved.find("clickcount_savemode_next=\"6\" runtime_once=\"40\" />")) << saved;

    // The run time is parsed as an unsigned number: "-1" and "x1" are refused and give 0, while
    // 4294967295, the largest 32-bit value, is accepted and has the same bits as -1.
    const struct {
        const char* runtime;
        int expected;
    } cases[] = {{"40", 40}, {"x1", 0}, {"-1", 0}, {"4294967295", -1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteFileBytes(guide, std::string("<S><UiGuideInfo clickcount_initpage_startconnectphone=\"8\" "
                                                      "runtime_once=\"") +
                                              c.runtime + "\" /></S>"));
        QelGuideStatictic back = {};
        // Set to 99 so that a 0 must have been written by the reader. An unreadable run time is
        // thus reset here, whereas the apply record keeps its old value.
        back.runtime_once = 99;
        ASSERT_EQ(1, QelUtilsStats::ReadStatsUIGuideInfo(back, 1));
        EXPECT_EQ(8, back.initpage_startconnectphone);
        EXPECT_EQ(c.expected, back.runtime_once) << c.runtime;
        EXPECT_FALSE(FileExists(guide));
    }
}

TEST_F(CounterFiles, DeleteRemovesOnlyItsOwnFile) {
    ASSERT_EQ(1, QelUtilsStats::SaveStatsUIApplyInfoTemp(Counting()));
    // Both files have to exist first, or the check that the guide file outlives the other's
    // deletion would prove nothing.
    ASSERT_EQ(1, QelUtilsStats::SaveStatsUIGuideInfo(QelGuideStatictic()));
    QelUtilsStats::DeleteUIApplyInfoFile();
    EXPECT_FALSE(FileExists(apply));
    EXPECT_TRUE(FileExists(guide));
    QelUtilsStats::DeleteUIGuideInfoFile();
    EXPECT_FALSE(FileExists(guide));
}

}  // namespace
