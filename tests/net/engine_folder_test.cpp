// The library in a folder of its own: without its engines the download
// features are off; with a share-link setting, a share page is read and its
// file listed under the page's name.
#include "support/test_process.h"
#include "download_host.h"
#include "support/test_files.h"
#include "support/web_standin.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qel_test;

namespace {

// net_host beside its own copies of the libraries, optionally with the
// engines in "xl".
struct HostCopy {
    TempDir dir;
    explicit HostCopy(bool engines) {
        for (const wchar_t* name : {L"net_host.exe", L"QelNet_x64.dll", L"QelUtils_x64.dll", L"QelGpk_x64.dll"})
            EXPECT_TRUE(CopyFileTo(BesideTest(name), dir / name)) << Utf8(name);
        if (!engines) return;
        CreateDirectoryW((dir / L"xl").c_str(), nullptr);
        for (const wchar_t* name : {L"XLDownload.dll", L"download_engine.dll"})
            EXPECT_TRUE(CopyFileTo(BesideTest(std::wstring(L"xl\\") + name), dir / (std::wstring(L"xl\\") + name)));
    }
    bool Start(ChildProcess& host) const { return host.Start(L"\"" + (dir / L"net_host.exe") + L"\""); }
};

}  // namespace

TEST(EngineFolder, MissingEnginesTurnDownloadsOff) {
    HostCopy copy(false);
    ChildProcess host;
    ASSERT_TRUE(copy.Start(host));
    const std::string link = Utf8(DownloadLink("http://127.0.0.1:9/files/a.apk", "无引擎"));
    EXPECT_EQ("-4", Ask(host, "add1 " + link));
    EXPECT_EQ("-4", Ask(host, "add1 " + link));
    EXPECT_EQ("-3", Ask(host, "add2 " + link));
    EXPECT_EQ(0, host.Wait());
}

TEST(EngineFolder, ShareLinkBecomesATaskForThePagesFile) {
    ASSERT_TRUE(WebStandIn::Running());
    ASSERT_TRUE(WebStandIn::Reset());
    HostCopy copy(true);
    const std::string prefix = WebStandIn::UrlUtf8("/files/share_");
    ASSERT_TRUE(WriteFileBytes(copy.dir / L"qelSet.ini", "[hosts]\r\nshare=" + prefix + "\r\n"));
    const std::string direct = WebStandIn::UrlUtf8("/files/real.apk");
    ASSERT_TRUE(WebStandIn::PutFile("real.apk", std::string(5000, 'r')));
    ASSERT_TRUE(WebStandIn::PutFile("share_9f.html",
                                    "<html><body><span class=\"header-name\">分享的游戏.apk</span>"
                                    "<div class=\"view-file-buttons\"><a class=\"dbtn cancel singledbtn\" href=\"" +
                                        direct + "\">下载</a></div></body></html>"));
    ChildProcess host;
    ASSERT_TRUE(copy.Start(host));
    const std::string share = prefix + "9f.html";
    EXPECT_EQ("0", Ask(host, "add2 " + Utf8(DownloadLink(share, "链接名"))));
    const std::string added = Ask(host, "wait2");
    // "<id>|<name>|<url>|<referrer>": the page's name (with the extension
    // once the engine named the file), the page's link, the share link.
    EXPECT_NE(std::string::npos, added.find("|分享的游戏")) << added;
    const std::string tail = "|" + direct + "|" + share;
    EXPECT_EQ(tail, added.substr(added.size() - std::min(added.size(), tail.size()))) << added;
    EXPECT_EQ(1u, WebStandIn::RequestsTo("/files/share_9f.html").size());
    EXPECT_EQ(0, host.Wait());
}
