// The package import's pure rules: which files it takes and what a
// WM_COPYDATA text asks for.
#include <gtest/gtest.h>

#include <string>

#include "install/import_rules.h"

namespace {

TEST(ImportKindOf, ByTheLastExtensionWithoutRegardToCase) {
    // Only a dot in the last part of the path counts: "x.gpk" as a folder gives None, and so does
    // "apk" without a dot.
    const struct {
        const wchar_t* path;
        ImportKind kind;
    } cases[] = {
        {L"D:\\下载 游戏\\王者.apk", ImportKind::Apk}, {L"a.GPK", ImportKind::Gpk},
        {L"save.Gsv", ImportKind::Gsv},                {L"a.apk.txt", ImportKind::None},
        {L"D:\\x.gpk\\readme", ImportKind::None},       {L"apk", ImportKind::None},
    };
    for (const auto& c : cases) EXPECT_EQ(ImportKindOf(c.path), c.kind);
}

// Passes the length in bytes, without a terminator, so the reader cannot rely on finding one.
CopyDataRequest Read(const std::wstring& text) {
    return ReadCopyDataRequest(text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

TEST(ReadCopyDataRequest, TakesTheCommandsItKnows) {
    CopyDataRequest request = Read(L"qel:installpath|D:\\下载 游戏\\王者.apk");
    EXPECT_FALSE(request.download);
    EXPECT_EQ(request.installPath, L"D:\\下载 游戏\\王者.apk");

    request = Read(L"qel:download|url=http://h/a.apk|name=a");
    EXPECT_TRUE(request.download);
    // A download keeps its whole text, prefix included, while an install request yields the bare
    // path.
    EXPECT_EQ(request.text, L"qel:download|url=http://h/a.apk|name=a");
    EXPECT_TRUE(request.installPath.empty());

    // An install command without a path, unknown commands and an empty text all ask for nothing.
    for (const wchar_t* other : {L"qel:installpath|", L"appUpdateInfo:com.x|1", L"downmsg:1|2", L""}) {
        request = Read(other);
        EXPECT_FALSE(request.download);
        EXPECT_TRUE(request.installPath.empty());
    }
    // Null data gives an empty text even when the length claims 10 bytes.
    EXPECT_TRUE(ReadCopyDataRequest(nullptr, 10).text.empty());
}

TEST(ReadCopyDataRequest, TakesAtMost1023CharactersAndHalfTheBytes) {
    const std::wstring long_text = L"qel:installpath|" + std::wstring(2000, L'x');
    EXPECT_EQ(Read(long_text).text.size(), 1023u);
    // The limit counts the 16 characters of the prefix, which leaves 1007 for the path.
    EXPECT_EQ(Read(long_text).installPath.size(), 1023u - 16u);
    const std::wstring path = L"qel:installpath|a.apk";
    // The text has 21 characters, 42 bytes; 41 bytes halve to 20 characters, so the final k is
    // lost.
    EXPECT_EQ(ReadCopyDataRequest(path.data(), static_cast<DWORD>(path.size() * 2 - 1)).installPath, L"a.ap")
        << "an odd byte count drops the half character";
}

}  // namespace
