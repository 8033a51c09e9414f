// DownloadHistory.xml written and read back, damaged list files, the
// "tobrelin://" link, the completion time and the site link of an app name.
#include "QelUtils.h"
#include "package_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cwctype>

using namespace qel_fixture;
using namespace qel_test;
using QelDownloadSpace::_QelDownloadTask;

namespace {

// The reader and writer take no path, so the tests have to work on the list file in the app data
// folder itself.
std::wstring ListPath() { return std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\DownloadHistory.xml"; }

// Only path and status are set over what the two-argument constructor leaves; seed, crc, ref and
// the rest keep its defaults, which the read-back checks rely on. Status 2 comes back as paused
// and 11 as finished. The path is copied without a length check, so it has to fit the field.
_QelDownloadTask Task(const wchar_t* name, const wchar_t* url, const wchar_t* path, int status) {
    _QelDownloadTask task(name, url);
    wcscpy(task.path, path);
    task.status = static_cast<QelDownloadSpace::_QelDownloadStatus>(status);
    return task;
}

// Owns the array that the reader allocates. The pointer starts as null because a read that finds
// nothing leaves it as it was, and the destructor then has nothing to release.
struct ReadBack {
    _QelDownloadTask* tasks = nullptr;
    int count = 0;
    ReadBack() { count = QelUtilsDownload::ReadDownloadList1(&tasks); }
    ~ReadBack() {
        if (tasks) QelUtilsDownload().ReleseDownloadList(tasks);
    }
};

// The file is removed before each test as well as after it: a write keeps foreign content of a
// list that is already there, so a leftover from a broken run would change the results. The
// outcome of the delete is ignored because the file is often missing.
class DownloadList : public testing::Test {
protected:
    void SetUp() override { DeleteFileW(ListPath().c_str()); }
    void TearDown() override { DeleteFileW(ListPath().c_str()); }
    bool WriteList(const std::string& xml) { return WriteFileBytes(ListPath(), xml); }
    QelUtilsDownload list;
};

}  // namespace

// Statuses 2 and 10 go to the "downloading" list and 11 to the finished one, so three tasks are
// written as two rows and one.
TEST_F(DownloadList, WrittenAndReadBack) {
    std::vector<_QelDownloadTask> tasks = {
        Task(L"游戏.apk", L"http://d/1.apk", L"D:\\下载\\游戏.apk", 2),
        Task(L"b.gpk", L"http://d/2.gpk", L"D:\\b.gpk", 10),
        Task(L"done.apk", L"http://d/3.apk", L"", 11),
    };
    tasks[0].seed = 7;
    tasks[0].pos = 45.5f;
    // Larger than 4294967295, so a size squeezed through 32 bits on either way would show.
    tasks[0].size = 5000000000ull;
    // An empty ref is left out of the row altogether; the reader then falls back to the site
    // address.
    tasks[0].ref[0] = L'\0';
    // The file holds the crc as a signed number: 3000000000 - 4294967296 = -1294967296. Reading
    // has to turn it back into the unsigned value.
    tasks[2].crc = 3000000000u;
    wcscpy(tasks[2].time, L"2024-01-02 03:04");
    ASSERT_EQ(1, list.WriteDownloadList(tasks.data(), static_cast<int>(tasks.size())));

    const std::string xml = ReadFileBytes(ListPath());
    // Position 0 also rules out a byte order mark before the declaration.
    EXPECT_EQ(0u, xml.find("<?xml version=\"1.0\" encoding=\"utf-8\" ?>")) << xml;
    EXPECT_NE(std::string::npos, xml.find("<downloading count=\"2\">"));
    // One unbroken match fixes the order of the attributes, the six decimals of pos and the
    // absence of ref. The bytes are compared as UTF-8, the encoding the declaration names.
    EXPECT_NE(std::string::npos,
              xml.find("<app name=\"游戏.apk\" size=\"5000000000\" seed=\"7\" pos=\"45.500000\" url=\"http://d/1.apk\" "
                       "path=\"D:\\下载\\游戏.apk\" />"))
        << xml;
    // A finished row carries crc and time where an unfinished one has seed and pos. The match ends
    // at the opening quote of ref, so the address itself is not compared here.
    EXPECT_NE(std::string::npos, xml.find("<app name=\"done.apk\" size=\"0\" crc=\"-1294967296\" "
                                          "time=\"2024-01-02 03:04\" url=\"http://d/3.apk\" ref=\""))
        << xml;

    ReadBack back;
    // Fatal on purpose: the lines below index the array up to 2.
    ASSERT_EQ(3, back.count);
    EXPECT_STREQ(L"游戏.apk", back.tasks[0].name);
    EXPECT_EQ(5000000000ull, back.tasks[0].size);
    EXPECT_EQ(7, back.tasks[0].seed);
    EXPECT_FLOAT_EQ(45.5f, back.tasks[0].pos);
    EXPECT_EQ(QelDownloadSpace::QelDownStatusPaused, back.tasks[0].status);
    EXPECT_STREQ(QelDownloadSpace::kQelSiteAddress, back.tasks[0].ref) << "a missing ref keeps the default";
    EXPECT_STREQ(L"D:\\下载\\游戏.apk", back.tasks[0].path);
    // This task never had a seed set, so the constructor's -1 has to survive the round trip.
    EXPECT_EQ(-1, back.tasks[1].seed);
    EXPECT_EQ(QelDownloadSpace::QelDownStatusFinished, back.tasks[2].status);
    EXPECT_EQ(3000000000u, back.tasks[2].crc);
    EXPECT_STREQ(L"", back.tasks[2].path);
    EXPECT_STREQ(L"2024-01-02 03:04", back.tasks[2].time);
    EXPECT_EQ(-1, back.tasks[2].listRow);
}

// Tasks 0 and 2 agree in name, url and path and become one row; task 1 shares only the name and
// stays. With the two equal finished tasks also merged, five tasks give 2 + 1 = 3 rows.
TEST_F(DownloadList, SameFileNameDifferentDownloadsBothKept) {
    std::vector<_QelDownloadTask> tasks = {
        Task(L"game.apk", L"http://a/game.apk", L"D:\\a\\game.apk", 2),
        Task(L"game.apk", L"http://b/game.apk", L"D:\\b\\game.apk", 2),
        Task(L"game.apk", L"http://a/game.apk", L"D:\\a\\game.apk", 2),
        Task(L"old.apk", L"http://a/old.apk", L"D:\\old.apk", 11),
        Task(L"old.apk", L"http://a/old.apk", L"D:\\old.apk", 11),
    };
    tasks[2].pos = 80.0f;
    tasks[4].crc = 99;
    ASSERT_EQ(1, list.WriteDownloadList(tasks.data(), static_cast<int>(tasks.size())));
    ReadBack back;
    ASSERT_EQ(3, back.count);
    EXPECT_STREQ(L"http://a/game.apk", back.tasks[0].url);
    // The merged row keeps the place of task 0 but takes pos from task 2.
    EXPECT_FLOAT_EQ(80.0f, back.tasks[0].pos) << "the same download carries the later progress";
    EXPECT_STREQ(L"http://b/game.apk", back.tasks[1].url);
    // Finished tasks follow the opposite rule: the first one stays as it is, so the 99 of the
    // second never reaches the file.
    EXPECT_EQ(0u, back.tasks[2].crc) << "a finished download is listed once, first come";
}

TEST_F(DownloadList, RewriteKeepsOtherContentOfTheRoot) {
    ASSERT_TRUE(WriteList("<?xml version=\"1.0\"?><mylist><keep a=\"1\"/><downloading count=\"1\"><app name=\"x\"/>"
                          "</downloading><history count=\"0\"/></mylist>"));
    // A null array is accepted with a count of 0 and empties both lists, while the root's own name
    // and its unknown child survive.
    ASSERT_EQ(1, list.WriteDownloadList(nullptr, 0));
    const std::string xml = ReadFileBytes(ListPath());
    EXPECT_NE(std::string::npos, xml.find("<mylist>"));
    EXPECT_NE(std::string::npos, xml.find("<keep a=\"1\" />"));
    EXPECT_NE(std::string::npos, xml.find("<downloading count=\"0\" />"));
    ReadBack back;
    EXPECT_EQ(0, back.count);

    ASSERT_TRUE(WriteList("not xml at all"));
    _QelDownloadTask task = Task(L"n", L"u", L"p", 2);
    ASSERT_EQ(1, list.WriteDownloadList(&task, 1)) << "a file that does not parse is replaced";
    EXPECT_NE(std::string::npos, ReadFileBytes(ListPath()).find("<downloadlist>"));
}

// Each list yields the smaller of its count attribute and its real rows, and a negative or
// unreadable count yields none. A count of 2 over three rows gives 2, and 2147483647 over one row
// gives 1. Without a history element nothing is read, even where a downloading row exists.
TEST_F(DownloadList, DamagedFilesSizedByTheirRows) {
    const struct {
        const char* xml;
        int count;
    } cases[] = {
        {"<l><downloading count=\"2\"><app name=\"a\"/><app name=\"b\"/><app name=\"c\"/></downloading>"
         "<history count=\"0\"/></l>", 2},
        {"<l><downloading count=\"3\"><app name=\"a\"/><app name=\"b\"/></downloading><history/></l>", 2},
        {"<l><downloading count=\"-5\"><app name=\"a\"/></downloading><history count=\"1\"><app/></history></l>", 1},
        {"<l><downloading count=\"2147483647\"><app name=\"a\"/></downloading><history count=\"99999999999\"/></l>", 1},
        {"<l><downloading count=\"1\"><app name=\"a\"/></downloading></l>", 0},
        {"<l><history count=\"1\"><app/></history><downloading count=\"x\"/></l>", 1},
        {"<l><downloading count=\"1\">", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteList(c.xml));
        // A marker address that is never followed. It shows that the reader leaves the caller's
        // pointer alone when it returns 0.
        _QelDownloadTask* tasks = reinterpret_cast<_QelDownloadTask*>(1);
        const int count = QelUtilsDownload::ReadDownloadList1(&tasks);
        EXPECT_EQ(c.count, count) << c.xml;
        if (count > 0) {
            // Releasing also sets the caller's pointer to null, which the next line checks.
            list.ReleseDownloadList(tasks);
            EXPECT_EQ(nullptr, tasks);
        } else {
            EXPECT_EQ(reinterpret_cast<_QelDownloadTask*>(1), tasks) << c.xml;
        }
    }
    DeleteFileW(ListPath().c_str());
    _QelDownloadTask* none = nullptr;
    EXPECT_EQ(0, QelUtilsDownload::ReadDownloadList1(&none));
    EXPECT_EQ(0, list.ReadDownloadList(&none));
    EXPECT_EQ(0, QelUtilsDownload::ReadDownloadList1(nullptr));
}

namespace {

// Widening char by char is enough because Base64 text and the scheme are plain ASCII.
std::wstring Link(const std::string& scheme, const std::string& decoded) {
    const std::string text = scheme + Base64(decoded);
    return std::wstring(text.begin(), text.end());
}

}  // namespace

TEST(DownloadLink, ParsedIntoUrlNameAndRest) {
    const std::string name = UrlEncode("游戏 A");
    const struct {
        std::wstring commandLine;
        int result;
        const wchar_t* url;
        const wchar_t* name;
        const wchar_t* rest;
    } cases[] = {
        {L"/d " + Link("tobrelin://", "http://d/g.apk|" + name + "|http://i/g.png|x"), 1, L"http://d/g.apk",
         L"游戏 A", L"http://i/g.png|x"},
        {L"/D " + Link("TOBRELIN://", "http://d/g.apk|" + name + "|http://i/g.png"), 1, L"http://d/g.apk",
         L"游戏 A", L"http://i/g.png"},
        {L"\"/d\" \"" + Link("tobrelin://", "u|n") + L"\"", 1, L"u", L"n", L"kept"},
        {L"/d " + Link("tobrelin://", "u||r"), 1, L"u", L"kept", L"r"},
        {L"/d " + Link("tobrelin://", "|n|r"), 1, L"", L"n", L"r"},
        {L"/d " + Link("tobrelin://", "no separator"), 0, L"kept", L"kept", L"kept"},
        {L"/d " + Link("web+x-TOBRELIN://", "u|n|r"), 0, L"kept", L"kept", L"kept"},
        {L"/d " + Link("web+x-tobrelin://", "u|n|r"), 1, L"u", L"n", L"r"},
        {L"/d " + Link("tobrelin:/", "u|n|r"), 0, L"kept", L"kept", L"kept"},
        {L"/d " + Link("tobrelin://", "u|n|r") + L" extra", 0, L"kept", L"kept", L"kept"},
        {L"/x " + Link("tobrelin://", "u|n|r"), 0, L"kept", L"kept", L"kept"},
        {Link("tobrelin://", "u|n|r"), 0, L"kept", L"kept", L"kept"},
        {L"", 0, L"kept", L"kept", L"kept"},
    };
    QelUtilsDownload parser;
    for (const auto& c : cases) {
        QelDownloadSpace::QelDownLoadInfo info = {};
        // The marker tells a field that was left alone from one that was written as empty.
        wcscpy(info.url, L"kept");
        wcscpy(info.name, L"kept");
        wcscpy(info.rest, L"kept");
        EXPECT_EQ(c.result, parser.ParseQelDownloadUrl(c.commandLine.c_str(), &info)) << Utf8(c.commandLine);
        EXPECT_STREQ(c.url, info.url) << Utf8(c.commandLine);
        EXPECT_STREQ(c.name, info.name) << Utf8(c.commandLine);
        EXPECT_STREQ(c.rest, info.rest) << Utf8(c.commandLine);
    }
    EXPECT_EQ(0, parser.ParseQelDownloadUrl(nullptr, nullptr));
}

TEST(DownloadLink, CompletionTimeAndSiteLink) {
    wchar_t buffer[64];
    // The filler makes a write visible in the call with length 0, which must not touch the buffer.
    wmemset(buffer, L'#', 64);
    EXPECT_EQ(nullptr, QelUtilsBase::GetDownloadCompletedTime(buffer, 0));
    EXPECT_EQ(L'#', buffer[0]);
    ASSERT_EQ(buffer, QelUtilsBase::GetDownloadCompletedTime(buffer, 64));
    const std::wstring time = buffer;
    // The form is "2024-01-02 03:04": 16 characters, with dashes at 4 and 7, the space at 10 and
    // the colon at 13.
    ASSERT_EQ(16u, time.size()) << Utf8(time);
    for (size_t i : {4u, 7u}) EXPECT_EQ(L'-', time[i]);
    EXPECT_EQ(L' ', time[10]);
    EXPECT_EQ(L':', time[13]);
    // The length counts the terminator, so 5 leaves four characters, the year. A minute that
    // passes between the two calls therefore does no harm.
    EXPECT_EQ(buffer, QelUtilsBase::GetDownloadCompletedTime(buffer, 5));
    EXPECT_EQ(time.substr(0, 4), buffer) << "cut to the length";

    const std::wstring site = QelDownloadSpace::kQelSiteAddress;
    // An empty name links to the site's front page instead of a search.
    EXPECT_EQ(site + L"/?from=qelinstaller", QelUtilsBase::BuildAppNameHyperLink(L"", buffer, 64));
    wchar_t link[256];
    // The search term is encoded from its GBK bytes, not from UTF-8, and the "&" has to be encoded
    // too or it would end the q parameter.
    const std::string query = UrlEncode(Gbk("游戏 A&B"));
    EXPECT_EQ(site + L"/search.php?q=" + std::wstring(query.begin(), query.end()) + L"&from=qelinstaller",
              QelUtilsBase::BuildAppNameHyperLink(L"游戏 A&B", link, 256));
    EXPECT_EQ(nullptr, QelUtilsBase::BuildAppNameHyperLink(L"x", nullptr, 10));
}
