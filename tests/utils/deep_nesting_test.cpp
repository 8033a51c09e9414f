// Deeply nested XML and JSON from files, archives and replies: refused with
// each reader's ordinary failure instead of exhausting the stack, while
// texts within the bound read as before; and the depth count itself, which
// must never count fewer levels than the parsers descend.
#include "QelUtils.h"
#include "core/nesting_bound.h"
#include "package_fixtures.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qel_fixture;
using namespace qel_test;
using qel_internal::kMostNestingLevels;

namespace {

// Feeds texts of a chosen depth to five readers and to the depth counters, to show that
// kMostNestingLevels levels are read and one more is refused. Repeat, NestedXml and NestedJson
// build the texts; each Read helper and OpenSafetyLibrary puts one where its reader expects it and
// reduces the outcome to a number, 0 for a refusal. One table drives all five readers at the
// bound, just beyond it and far beyond it. The last test calls the counters directly with texts
// that are easy to miscount.
std::string Repeat(const std::string& part, int times) {
    std::string text;
    text.reserve(part.size() * times);
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

// levels elements deep in all, the root included.
std::string NestedXml(const std::string& root, const std::string& inner, int levels) {
    // The inner text follows the chain of x elements instead of sitting inside it: for 3 levels
    // and root m the result is <m><x><x></x></x>inner</m>. The depth is therefore exact only while
    // the inner text nests no deeper than the chain.
    return "<" + root + ">" + Repeat("<x>", levels - 1) + Repeat("</x>", levels - 1) + inner + "</" + root + ">";
}

std::string NestedJson(int levels) {
    // The outer object is the first level, so 3 levels give two pairs of brackets. gpkVersion
    // stands before them and lets ReadGpk tell a real read from an empty success.
    return "{\"gpkVersion\":1000,\"deep\":" + Repeat("[", levels - 1) + Repeat("]", levels - 1) + "}";
}

struct InfoRecord : QelGpkSpace::QelGpkInfoElement {
    InfoRecord() : QelGpkSpace::QelGpkInfoElement() {}
    // Frees what the parser stored in the record on every way out of a helper, after a refused
    // manifest as well.
    ~InfoRecord() { QelUtilsGpk::ReleaseGpkMainifest(this); }
};

int ReadXpk(const TempDir& dir, const std::string& xml) {
    const std::wstring path = dir / L"deep.xpk";
    EXPECT_TRUE(WriteZip(path, XpkEntries(xml)));
    InfoRecord info;
    const int result = QelUtilsGpk::ParseXpkMainifest(path.c_str(), &info);
    // The 7 is the size in the apkinfo element that the test passes in, so success counts only if
    // the reader also reached the content behind the nested part.
    return result && info.appSize == 7 ? 1 : 0;
}

int ReadGpk(const TempDir& dir, const std::string& json) {
    const std::wstring path = dir / L"deep.gpk";
    EXPECT_TRUE(WriteZip(path, GpkEntries(json)));
    InfoRecord info;
    const int result = QelUtilsGpk::ParseGpkMainifest(path.c_str(), &info);
    return result && info.gpkVersion == 1000 ? 1 : 0;
}

int ReadList(const std::string& xml) {
    // This is the real list of the per-user folder, not a temporary file, so it is deleted again
    // below to keep one call from affecting the next.
    const std::wstring path = std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\DownloadHistory.xml";
    EXPECT_TRUE(WriteFileBytes(path, xml));
    QelDownloadSpace::_QelDownloadTask* tasks = nullptr;
    const int count = QelUtilsDownload::ReadDownloadList1(&tasks);
    if (tasks) QelUtilsDownload().ReleseDownloadList(tasks);
    DeleteFileW(path.c_str());
    return count;
}

int ReadReply(const std::string& xml) {
    QelGpkSpace::QelAppUpdateOnline update = {};
    return QelUtilsGpk::ParseApkUpdateInfo(xml.c_str(), &update) && update.state == 2 ? 1 : 0;
}

int OpenSafetyLibrary(const TempDir& dir, const std::string& xml) {
    const std::wstring path = dir / L"VrbCustom.dat";
    EXPECT_TRUE(WriteFileBytes(path, TextCode(xml)));
    void* document = QelUtilsDriver::OpenQelEncodeFile(path.c_str());
    // Also called for a refused file, with the null that the open then returned.
    QelUtilsDriver::CloseQelEncodeFile(document);
    return document ? 1 : 0;
}

}  // namespace

TEST(DeepNesting, EveryReaderRefusesBeyondTheBound) {
    TempDir dir;
    // Holds exactly one app element, so ReadList gives 1 at the bound, the same number by which
    // the other helpers report success.
    const std::string row = "<downloading count=\"1\"><app name=\"a\"/></downloading><history count=\"0\"/>";
    const std::string xpkInner = "<apkinfo size=\"7\"/>";
    const struct {
        const char* reader;
        std::function<int(int levels)> read;
        int farBeyond;  // as deep as the hostile inputs that crashed
    } readers[] = {
        {"XPK manifest", [&](int n) { return ReadXpk(dir, NestedXml("m", xpkInner, n)); }, 20000},
        {"download list", [&](int n) { return ReadList(NestedXml("l", row, n)); }, 200000},
        {"app-update reply", [&](int n) { return ReadReply(NestedXml("appinfo count=\"0\"", "", n)); }, 20000},
        {"safety library", [&](int n) { return OpenSafetyLibrary(dir, NestedXml("safetylibrary", "", n)); }, 20000},
        {"GPK manifest", [&](int n) { return ReadGpk(dir, NestedJson(n)); }, 20000},
    };
    for (const auto& r : readers) {
        EXPECT_EQ(1, r.read(kMostNestingLevels)) << r.reader << " at the bound";
        EXPECT_EQ(0, r.read(kMostNestingLevels + 1)) << r.reader << " one level beyond";
        EXPECT_EQ(0, r.read(r.farBeyond)) << r.reader << " far beyond";
    }
    // The app-update list sends nothing for either; the process survives.
    const std::string list = "{\"rows\":" + Repeat("[", 20000) + "}";
    EXPECT_EQ(0, QelUtilsGpk::ParseAppUpdateInfo(list.c_str()));
    // Unclosed elements nest as deep as closed ones.
    EXPECT_EQ(0, ReadList("<l>" + row + Repeat("<x>", 200000)));
}

TEST(DeepNesting, ADeepListFileIsReplacedAtTheNextWrite) {
    const std::wstring path = std::wstring(QelUtilsBase::GetQelAppDataDirPath()) + L"\\DownloadHistory.xml";
    ASSERT_TRUE(WriteFileBytes(path, "<l>" + Repeat("<x>", 100000)));
    QelDownloadSpace::_QelDownloadTask task(L"a.apk", L"http://d/a.apk");
    // The write must neither fail on the unreadable file nor add to it: the list read back holds
    // just this one task.
    EXPECT_EQ(1, QelUtilsDownload().WriteDownloadList(&task, 1));
    QelDownloadSpace::_QelDownloadTask* tasks = nullptr;
    EXPECT_EQ(1, QelUtilsDownload::ReadDownloadList1(&tasks));
    QelUtilsDownload().ReleseDownloadList(tasks);
    DeleteFileW(path.c_str());
}

TEST(DeepNesting, DownloadListBeyondTenThousandRowsIsRefused) {
    // The limit covers both lists together: 6000 + 4000 = 10000 rows are still read, although
    // neither list reaches the limit alone.
    const std::string tenThousand = "<l><downloading count=\"6000\">" + Repeat("<app/>", 6000) +
                                    "</downloading><history count=\"4000\">" + Repeat("<app/>", 4000) + "</history></l>";
    EXPECT_EQ(10000, ReadList(tenThousand));
    const std::string more = "<l><downloading count=\"100000\">" + Repeat("<app/>", 100000) +
                             "</downloading><history count=\"1\"><app/></history></l>";
    // A list over the limit is refused as a whole and gives 0, not its first ten thousand rows.
    EXPECT_EQ(0, ReadList(more));
}

// Texts that would hide levels from a careless count, and texts that only
// look deep.
TEST(DeepNesting, CountNeverBelowTheParsers) {
    const int n = kMostNestingLevels + 1;
    // A "/>" or ">" inside a quoted attribute value must not close the tag, or the levels would go
    // uncounted. Tags within a comment or CDATA section are plain text and add nothing, but a
    // comment or processing instruction in front must not hide the tags after it. The last case
    // goes down, up and down again: what counts is the greatest depth at one time, not the number
    // of opened elements.
    const struct {
        std::string text;
        bool within;
    } xml[] = {
        {Repeat("<a>", n), false},
        {Repeat("<a x=\"/>\">", n), false},
        {Repeat("<a x='>'>", n), false},
        {Repeat("<a/>", 10 * n), true},
        {Repeat("<a></a>", 10 * n), true},
        {"<!--" + Repeat("<a>", n) + "-->", true},
        {"<![CDATA[" + Repeat("<a>", n) + "]]>", true},
        {"<!-- <a> -->" + Repeat("<a>", n), false},
        {"<?pi x?>" + Repeat("<a>", n), false},
        {Repeat("<a>", n - 1) + Repeat("</a>", n - 1) + Repeat("<a>", n - 1), true},
    };
    for (const auto& c : xml)
        EXPECT_EQ(c.within, qel_internal::XmlNestsWithinBound(c.text.data(), c.text.size())) << c.text.substr(0, 40);
    // Brackets inside a string do not count, so the end of the string decides. In the fourth text
    // the backslash escapes the quote, the string goes on and the brackets are text; in the fifth
    // the backslash itself is escaped, the quote ends the string and they count. A quote inside a
    // comment must not open a string, and a line comment ends at a line feed or at a carriage
    // return alone.
    const struct {
        std::string text;
        bool within;
    } json[] = {
        {Repeat("[", n), false},
        {Repeat("{\"a\":", n), false},
        {"\"" + Repeat("[", n) + "\"", true},
        {"\"\\\"" + Repeat("[", n) + "\"", true},
        {"\"\\\\\"" + Repeat("[", n), false},
        {"//\"\n" + Repeat("[", n), false},
        {"//\"\r" + Repeat("[", n), false},
        {"/*\"*/" + Repeat("[", n), false},
        {Repeat("[]", 10 * n), true},
    };
    for (const auto& c : json)
        EXPECT_EQ(c.within, qel_internal::JsonNestsWithinBound(c.text.data(), c.text.size())) << c.text.substr(0, 40);
}
