/*
 * Turns the agent's text fields into captions and bar percentages, without keeping any state.
 * Numbers are parsed first, and which totals are present then decides the layout. A separate ROM
 * total moves the built-in storage into the first storage slot and any card into the second;
 * otherwise the card takes the first slot. Fields that are not set keep the defaults of
 * PhonePanel.
 */
#include "device/phone_panel_texts.h"

#include "device/phone_services.h"

#include <cstdio>
#include <cstdlib>

namespace qel_phone_link {
namespace {

const long long kGiB = 1073741824LL;
const long long kMiB = 1048576LL;

// Text that is empty or does not start with a number gives 0, which the callers treat as no size.
long long Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// "<caption>：可用<free>GB，总共<total>GB", in MB up to 1 GiB inclusive.
std::wstring StorageText(const wchar_t* caption, long long total, long long free) {
    const bool gigabytes = total > kGiB;
    const double unit = static_cast<double>(gigabytes ? kGiB : kMiB);
    wchar_t text[128];
    swprintf(text, 128, gigabytes ? L"%ls：可用%.2fGB，总共%.2fGB" : L"%ls：可用%.2fMB，总共%.2fMB", caption,
             static_cast<double>(free) / unit, static_cast<double>(total) / unit);
    return text;
}

// The free share is rounded down, so the used share rounds up: total 3 and free 1 give 100 - 33 =
// 67. A total of 0 gives 0 and avoids the division.
int UsedPercent(long long total, long long free) { return total > 0 ? static_cast<int>(100 - free * 100 / total) : 0; }

}  // namespace

PhonePanel ConnectedPhonePanel(const _tagPhoneInfo& info) {
    PhonePanel panel;
    panel.model = Utf8ToWide(info.model);
    panel.cpu = L"CPU：" + Utf8ToWide(info.cpu);
    panel.gpu = L"GPU：" + Utf8ToWide(info.gpu);
    wchar_t memory[64];
    // The integer division drops the remainder: 2000000 KiB shows as 1953M.
    swprintf(memory, 64, L"内存：%dM", static_cast<int>(Number(info.memory) / 1024));
    panel.memory = memory;
    panel.resolution = L"分辨率：" + Utf8ToWide(info.resolution);
    panel.sysversion = L"系统版本：" + Utf8ToWide(info.sysversion);
    panel.google = info.google == "1" ? L"谷歌服务：已安装" : L"谷歌服务：未安装";
    panel.root = info.root == "1" ? L"Root权限：已获取" : L"Root权限：未获取";

    const long long romTotal = Number(info.romTotal), totalSpace = Number(info.totalSpace);
    // The text is tested, not its number, so a reported "0" still counts as detected.
    if (info.totalSpace.empty()) {
        panel.phoneSize = L"未检测到手机内存";
    } else {
        // Total and free must come from the same pair, ROM or totalSpace, or the percentage would
        // mix two volumes.
        const long long total = romTotal != 0 ? romTotal : totalSpace;
        const long long free = romTotal != 0 ? Number(info.romFree) : Number(info.freeSpace);
        panel.phoneSize = StorageText(L"手机内存", total, free);
        panel.phoneBar = UsedPercent(total, free);
    }
    const long long sdTotal = Number(info.sdcardTotal), sdFree = Number(info.sdcardFree);
    panel.sdcardIcon = L"home_sdcard";
    if (romTotal > 0 && totalSpace > 0) {
        // The ROM comes apart: totalSpace is then the built-in storage.
        const long long free = Number(info.freeSpace);
        panel.sdcardSize = StorageText(L"内置存储", totalSpace, free);
        panel.sdcardBar = UsedPercent(totalSpace, free);
        // Only this case sets secondStorage; without a card the second slot stays hidden.
        if (!info.sdcardTotal.empty()) {
            panel.sdcardIcon = L"home_sdcard1";
            panel.secondStorage = true;
            panel.sdcardSize2 = StorageText(L"外置存储", sdTotal, sdFree);
            panel.sdcardBar2 = UsedPercent(sdTotal, sdFree);
        }
    } else if (info.sdcardTotal.empty()) {
        panel.sdcardSize = L"未检测到存储卡";
    } else {
        panel.sdcardSize = StorageText(L"存储卡", sdTotal, sdFree);
        panel.sdcardBar = UsedPercent(sdTotal, sdFree);
    }
    return panel;
}

}  // namespace qel_phone_link
