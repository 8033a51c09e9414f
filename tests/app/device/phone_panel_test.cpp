// The home panel's phone texts and bars, from recorded phone information.
#include "device/phone_panel_texts.h"
#include "device/usb_device_ids.h"

#include <gtest/gtest.h>

using namespace qel_phone_link;

namespace {

// Byte counts as decimal text, the form in which the phone record holds its sizes: 8 * 2^30 and 2
// * 2^30.
const char kGiB8[] = "8589934592", kGiB2[] = "2147483648";

// A phone without storage sizes; each test adds the ones it needs, and a card total left out
// counts as not detected.
_tagPhoneInfo Info() {
    _tagPhoneInfo info;
    info.model = "GT-I9300";
    info.cpu = "\xe5\x9b\x9b\xe6\xa0\xb8";  // UTF-8 四核
    info.gpu = "Mali-400 MP";
    info.memory = "3072";
    info.resolution = "720*1280";
    info.sysversion = "4.1.2";
    info.google = "0";
    info.root = "1";
    return info;
}

TEST(PhonePanel, TextsOfTheAgentValues) {
    _tagPhoneInfo info = Info();
    info.totalSpace = kGiB8;
    info.freeSpace = kGiB2;
    // A ROM total of "0" means no separate ROM, so totalSpace itself fills the 手机内存 line.
    info.romTotal = "0";
    PhonePanel panel = ConnectedPhonePanel(info);
    EXPECT_EQ(L"GT-I9300", panel.model);
    EXPECT_EQ(L"CPU：四核", panel.cpu);
    EXPECT_EQ(L"GPU：Mali-400 MP", panel.gpu);
    EXPECT_EQ(L"内存：3M", panel.memory);
    EXPECT_EQ(L"分辨率：720*1280", panel.resolution);
    EXPECT_EQ(L"系统版本：4.1.2", panel.sysversion);
    EXPECT_EQ(L"谷歌服务：未安装", panel.google);
    EXPECT_EQ(L"Root权限：已获取", panel.root);
    EXPECT_EQ(L"手机内存：可用2.00GB，总共8.00GB", panel.phoneSize);
    // The bar shows the used share, not the free one: (8 - 2) / 8 = 75 percent.
    EXPECT_EQ(75, panel.phoneBar);
    EXPECT_EQ(L"未检测到存储卡", panel.sdcardSize);
    EXPECT_EQ(0, panel.sdcardBar);
    EXPECT_EQ(L"home_sdcard", panel.sdcardIcon);
    EXPECT_FALSE(panel.secondStorage);

    // Memory is divided by 1024 and cut, not rounded: 3071 / 1024 = 2.99 gives 2M.
    info.memory = "3071";
    EXPECT_EQ(L"内存：2M", ConnectedPhonePanel(info).memory);
}

TEST(PhonePanel, MegabytesUpToOneGigabyte) {
    _tagPhoneInfo info = Info();
    info.totalSpace = "536870912";
    info.freeSpace = "268435456";
    // Exactly 2^30 bytes still reads as 1024.00MB. The unit follows the line's total: the same
    // 2^30 as free space beside a 4 GB total reads 1.00GB in the next test.
    info.sdcardTotal = "1073741824";
    info.sdcardFree = "0";
    const PhonePanel panel = ConnectedPhonePanel(info);
    EXPECT_EQ(L"手机内存：可用256.00MB，总共512.00MB", panel.phoneSize);
    EXPECT_EQ(50, panel.phoneBar);
    EXPECT_EQ(L"存储卡：可用0.00MB，总共1024.00MB", panel.sdcardSize);
    EXPECT_EQ(100, panel.sdcardBar);

    // Without a total the line says not detected and the bar is 0, even though freeSpace is still
    // set.
    info.totalSpace = "";
    EXPECT_EQ(L"未检测到手机内存", ConnectedPhonePanel(info).phoneSize);
    EXPECT_EQ(0, ConnectedPhonePanel(info).phoneBar);
}

TEST(PhonePanel, SeparateRomMakesTwoStorageLines) {
    _tagPhoneInfo info = Info();
    // A nonzero ROM total takes over the 手机内存 line and moves totalSpace to the second line as
    // built-in storage.
    info.romTotal = "4294967296";
    info.romFree = "1073741824";
    info.totalSpace = kGiB8;
    info.freeSpace = kGiB2;
    PhonePanel panel = ConnectedPhonePanel(info);
    EXPECT_EQ(L"手机内存：可用1.00GB，总共4.00GB", panel.phoneSize);
    EXPECT_EQ(L"内置存储：可用2.00GB，总共8.00GB", panel.sdcardSize);
    EXPECT_EQ(L"home_sdcard", panel.sdcardIcon);
    EXPECT_FALSE(panel.secondStorage);

    // A card beside a separate ROM needs a third line with its own bar, and the second line's icon
    // changes with it.
    info.sdcardTotal = "2147483648";
    info.sdcardFree = "1073741824";
    panel = ConnectedPhonePanel(info);
    EXPECT_EQ(L"home_sdcard1", panel.sdcardIcon);
    EXPECT_TRUE(panel.secondStorage);
    EXPECT_EQ(L"外置存储：可用1.00GB，总共2.00GB", panel.sdcardSize2);
    EXPECT_EQ(50, panel.sdcardBar2);
}

TEST(UsbIds, FourDigitIdsOnly) {
    std::wstring path = L"\\\\?\\USB#VID_04E8&PID_6860#4DF1#{A5DCBF10}";
    std::wstring vendor = L"x", product = L"y";
    // The path is an in-out argument: it comes back in lower case, as the ids do.
    ParseUsbIds(path, vendor, product);
    EXPECT_EQ(L"04e8", vendor);
    EXPECT_EQ(L"6860", product);
    EXPECT_EQ(L"\\\\?\\usb#vid_04e8&pid_6860#4df1#{a5dcbf10}", path);
    path = L"USB#VID_04E81&PID_6860&MI_01";
    // Reset so that an untouched output shows: 04E81 has five digits, so the vendor is not
    // written.
    vendor = L"x";
    ParseUsbIds(path, vendor, product);
    EXPECT_EQ(L"x", vendor);
    EXPECT_EQ(L"6860", product);
}

}  // namespace
