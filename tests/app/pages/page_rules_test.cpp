// Page addresses, the address encoding, page command recognition and the
// rules on where a command may come from, as tables.
#include "pages/page_addresses.h"
#include "pages/page_commands.h"

#include <gtest/gtest.h>

namespace {

// The address functions take the host as an argument, so these tables need no server.
const std::wstring kHost = L"http://127.0.0.1:8080";

// A null device gives the bare page address. With a device its data follows in a fixed order, from
// ifconnected to mobile_brand. The brand page is the exception: it gets a device here and still
// leaves it out.
TEST(PageAddresses, WithAndWithoutTheDeviceQuery) {
    const DeviceQuery htc{L"240", L"17", L"armeabi-v7a", L"HTC One"};
    // This brand has Chinese characters and a space: the characters are escaped as UTF-8, while
    // the space is kept as it is.
    const DeviceQuery chinese{L"320", L"19", L"x86", L"小米 手机"};
    struct Case {
        StorePage page;
        const DeviceQuery* device;
        std::wstring expected;
    } cases[] = {
        {StorePage::HomeStart, nullptr, kHost + L"/index.php?action=homev2&opt=new_indexs"},
        {StorePage::StoreStart, nullptr, kHost + L"/index.php?action=storev2&opt=index"},
        {StorePage::SavesStart, nullptr, kHost + L"/index.php?page=1&action=cundangv2&opt=index"},
        {StorePage::BigGames, &htc,
         kHost + L"/index.php?action=bigv2&opt=index&ifconnected=1&density=240&sysversion=17&cpu=armeabi-v7a"
                 L"&mobile_brand=HTC One"},
        {StorePage::OnlineGames, &chinese,
         kHost + L"/index.php?action=wangyouv2&opt=index&ifconnected=1&density=320&sysversion=19&cpu=x86"
                 L"&mobile_brand=%E5%B0%8F%E7%B1%B3 %E6%89%8B%E6%9C%BA"},
        {StorePage::Categories, &htc,
         kHost + L"/index.php?action=categoryv2&opt=index&ifconnected=1&density=240&sysversion=17"
                 L"&cpu=armeabi-v7a&mobile_brand=HTC One"},
        {StorePage::Brand, &htc, kHost + L"/index.php?action=brandv2&opt=index"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, StorePageAddress(kHost, c.page, c.device));
}

// The search text is escaped more strictly than the brand: &, =, +, # and % would otherwise change
// the query, and the space is escaped as well. The characters ? and / stay. With a phone its data
// comes before q, so the text is the last field.
TEST(PageAddresses, SearchTextKeepsItsReservedCharacters) {
    const DeviceQuery phone{L"240", L"17", L"arm", L"魅族"};
    struct Case {
        std::wstring text;
        const DeviceQuery* device;
        std::wstring expected;
    } cases[] = {
        {L"a&b=c", nullptr, kHost + L"/index.php?action=searchv2&opt=index&q=a%26b%3Dc"},
        {L"C++ #1 100%", nullptr, kHost + L"/index.php?action=searchv2&opt=index&q=C%2B%2B%20%231%20100%25"},
        {L"捕鱼", nullptr, kHost + L"/index.php?action=searchv2&opt=index&q=%E6%8D%95%E9%B1%BC"},
        {L"?/", &phone,
         kHost + L"/index.php?action=searchv2&opt=index&ifconnected=1&density=240&sysversion=17&cpu=arm"
                 L"&mobile_brand=%E9%AD%85%E6%97%8F&q=?/"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, SearchPageAddress(kHost, c.text, c.device));
}

// Leaves every ASCII character of the sample alone, even % and &. Text that is already escaped
// therefore passes unchanged, and a value that may hold reserved characters needs more than this
// function.
TEST(PageAddresses, EncodingEscapesOnlyNonAscii) {
    EXPECT_EQ("a b&c=d?/:%", EncodeUrlUtf8(L"a b&c=d?/:%"));
    // The two characters before the pair give two and three bytes. The surrogate pair is one
    // character, U+1F600, and must give the four bytes F0 9F 98 80, not three for each half.
    EXPECT_EQ("%C3%A9%E4%B8%AD%F0%9F%98%80", EncodeUrlUtf8(L"é中\xD83D\xDE00"));
    EXPECT_EQ("", EncodeUrlUtf8(L""));
}

// Each part is added only if its text is not empty, the version included. The phone's name goes in
// unescaped, unlike the brand in the store addresses.
TEST(PageAddresses, FeedbackCarriesWhatIsKnown) {
    const std::wstring page = kHost + L"/index.php?action=feedbackv2&opt=index";
    EXPECT_EQ(page + L"&version=-1", FeedbackPageAddress(kHost, L"-1", L"", L""));
    EXPECT_EQ(page + L"&version=1.0.0.1&pc=Windows7&mobile=HTC 手机",
              FeedbackPageAddress(kHost, L"1.0.0.1", L"Windows7", L"HTC 手机"));
    EXPECT_EQ(page, FeedbackPageAddress(kHost, L"", L"", L""));
}

// Compares the beginning of the address, case included, and ignores what follows, so navigateXYZ
// still counts. A command word further inside an address does not. BigGame is recognised only when
// home is true.
TEST(PageCommands, RecognisedByTheirFirstCharactersOnly) {
    struct Case {
        const wchar_t* url;
        bool home;
        PageCommand expected;
    } cases[] = {
        {L"qel:navigate|url=http://x/", false, PageCommand::Navigate},
        {L"qel:navigateXYZ", true, PageCommand::Navigate},
        {L"qel:download|url=http://x/a.apk", false, PageCommand::Download},
        {L"qel:refresh", false, PageCommand::Refresh},
        {L"qel:login|userid=1|username=a", false, PageCommand::Login},
        {L"qel:biggame", true, PageCommand::BigGame},
        {L"qel:biggame", false, PageCommand::None},
        {L"QEL:NAVIGATE|url=http://x/", true, PageCommand::None},
        {L"qel:win_close", true, PageCommand::None},
        {L"http://x/qel:login", true, PageCommand::None},
        {L"qel:nav", true, PageCommand::None},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, RecognizePageCommand(c.url, c.home)) << c.url;
}

// The address starts after 17 characters: 12 for "qel:navigate" and 5 for "|url=", whatever those
// five are, as the row with 12345 shows. The scheme may be in capitals. The host must match as a
// whole with its port, so 8081, a longer name beginning with it, or the host inside a query give
// an empty target.
TEST(PageCommands, NavigateOpensOnlyAddressesOfThePageHost) {
    // Host and port without a scheme, unlike kHost, because this is compared with the host part of
    // an address.
    const std::wstring host = L"127.0.0.1:8080";
    struct Case {
        const wchar_t* command;
        const wchar_t* target;
    } cases[] = {
        {L"qel:navigate|url=http://127.0.0.1:8080/index.php?action=bigv2", L"http://127.0.0.1:8080/index.php?action=bigv2"},
        {L"qel:navigate12345HTTPS://127.0.0.1:8080", L"HTTPS://127.0.0.1:8080"},
        {L"qel:navigate|url=http://127.0.0.1:8081/x", L""},
        {L"qel:navigate|url=http://127.0.0.1:8080.evil.example/", L""},
        {L"qel:navigate|url=http://evil.example/?127.0.0.1:8080", L""},
        {L"qel:navigate|url=file:///C:/windows/win.ini", L""},
        {L"qel:navigate|url=javascript:alert(1)", L""},
        {L"qel:navigate|url=", L""},
        {L"qel:navigate", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.target, NavigateTarget(c.command, host)) << c.command;
}

// Two conditions must hold together: the command comes from the top frame, and the page shown is
// one of the page host or the program's own error page. Another local file does not qualify, nor
// does an empty or blank page.
TEST(PageCommands, OnlyTheTopFrameOfATrustedPageGivesCommands) {
    // The error page is given as a Windows path, but the browser may report it as a file address
    // with %20 for the spaces. Both forms have to match.
    const std::wstring host = L"127.0.0.1:8080", error = L"C:\\Program Files\\Qel\\error\\error.html";
    struct Case {
        bool top;
        const wchar_t* page;
        bool allowed;
    } cases[] = {
        {true, L"http://127.0.0.1:8080/index.php?action=storev2", true},
        {false, L"http://127.0.0.1:8080/index.php?action=storev2", false},
        {true, L"http://evil.example/", false},
        {true, L"about:blank", false},
        {true, L"", false},
        {true, L"file:///C:/Program%20Files/Qel/error/error.html", true},
        {true, L"C:\\Program Files\\Qel\\error\\error.html", true},
        {false, L"file:///C:/Program%20Files/Qel/error/error.html", false},
        {true, L"file:///C:/Users/x/evil.html", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.allowed, PageCommandAllowed(c.top, c.page, host, error)) << c.page;
}

// The id is the text up to the next bar and the name is all that follows "username=", further bars
// included: "a|userid=8|b" is one name. The order is fixed, so a command with the name first
// fails. An empty id fails too, while an empty name is accepted.
TEST(LoginCommand, UserIdAndNameByPosition) {
    struct Case {
        const wchar_t* command;
        bool ok;
        const wchar_t* id;
        const wchar_t* name;
    } cases[] = {
        {L"qel:login|userid=10001|username=测试玩家", true, L"10001", L"测试玩家"},
        {L"qel:login|userid=7|username=a|userid=8|b", true, L"7", L"a|userid=8|b"},
        {L"qel:login|username=名字|userid=9", false, L"", L""},
        {L"qel:login|userid=|username=nobody", false, L"", L""},
        {L"qel:login|userid=5", false, L"", L""},
        {L"qel:login|username=x", false, L"", L""},
        {L"", false, L"", L""},
        {L"qel:login|userid=42|username=", true, L"42", L""},
    };
    for (const Case& c : cases) {
        // The preset texts show that a refused command leaves both outputs untouched.
        std::wstring id = L"kept", name = L"kept";
        EXPECT_EQ(c.ok, ParseLoginCommand(c.command, id, name)) << c.command;
        EXPECT_EQ(c.ok ? c.id : L"kept", id) << c.command;
        EXPECT_EQ(c.ok ? c.name : L"kept", name) << c.command;
    }
}

// The four marks stand for the store page, the big games, the online games and the categories. A
// hit sets the whole row, so a search address clears all four. An address without a hit leaves the
// marks as they were.
TEST(StoreSubTabs, MarkedByTheLastMatchingAction) {
    struct Case {
        const wchar_t* url;
        bool hit;
        bool checks[4];
    } cases[] = {
        {L"http://h/index.php?action=storev2&opt=index", true, {true, false, false, false}},
        {L"http://h/index.php?action=bigv2", true, {false, true, false, false}},
        {L"http://h/index.php?action=wangyouv2", true, {false, false, true, false}},
        {L"http://h/index.php?action=categoryv2", true, {false, false, false, true}},
        {L"http://h/index.php?action=storev2&x=action=search", true, {false, false, false, false}},
        {L"action=store", false, {true, true, true, true}},
        {L"http://h/index.php?action=brandv2", false, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        // Starting with all marks set shows both rules: a hit has to clear the others, and a miss
        // must not write at all.
        bool checks[4] = {true, true, true, true};
        EXPECT_EQ(c.hit, StoreSubTabsFor(c.url, checks)) << c.url;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(c.checks[i], checks[i]) << c.url << " tab " << i;
    }
}

}  // namespace
