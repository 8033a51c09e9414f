/*
 * Turns install result codes and row state texts into the texts the install queue runs on, and
 * joins the statistics line of one attempt. The state text is itself the queue's state:
 * PromotedState moves a waiting row on, IsQueuedForInstall recognises it and WithdrawnState takes
 * it back, each by searching for the same words. So a changed wording must be changed in all of
 * them together.
 */
#include "install/install_rules.h"

#include "statistics/statistics_event.h"

namespace {

bool Has(const std::wstring& text, const wchar_t* word) { return text.find(word) != std::wstring::npos; }

}  // namespace

std::wstring InstallResultText(unsigned code) {
    struct Reason {
        unsigned code;
        const wchar_t* text;
    };
    static const Reason kReasons[] = {
        {4, L"卸载APK异常！"},
        {5, L"运行ADB异常！"},
        {6, L"ADB PUSH失败！"},
        {7, L"手机系统版本不支持！"},
        {8, L"手机分辨率不支持！"},
        {9, L"手机CPU型号不支持！"},
        {10, L"复制数据包错误！"},
        {11, L"安装APK无结果！"},
        {12, L"解压配置文件失败！"},
        {13, L"解压配置文件失败！"},
        {14, L"没有外置存储卡！"},
        {15, L"解压GPK失败，电脑磁盘空间不足！"},
        {16, L"解压GPK失败，文件损坏！"},
        {17, L"解压GPK失败，文件损坏！"},
        {18, L"获取手机信息失败或手机连接已断开！"},
        {19, L"数据包路径无效！"},
        {20, L"手机或存储卡空间不足！"},
        {22, L"和已装应用签名不一致！"},
        {23, L"安装包尚未签名！"},
        {33, L"应用证书无效！"},
    };
    // A code without an entry gets the bare text: 20 gives "安装失败：手机或存储卡空间不足！", 21 gives "安装失败！".
    for (const Reason& reason : kReasons)
        if (reason.code == code) return std::wstring(L"安装失败：") + reason.text;
    return L"安装失败！";
}

std::wstring PromotedState(const std::wstring& state, int autoInstall, int phoneConnected) {
    std::wstring now = state;
    // With auto-install on and no phone, "等待安装" passes through the queued text to "请连接设备" in one
    // call. Once the phone is back it only returns to "等待安装"; the next call queues it.
    if (autoInstall == 1 && Has(now, L"等待安装")) now = L"安装队列中,准备安装";
    if (phoneConnected == 0) {
        if (Has(now, L"等待安装") || Has(now, L"准备安装")) now = L"请连接设备";
    } else if (Has(now, L"请连接设备")) {
        now = L"等待安装";
    }
    return now == state ? std::wstring() : now;
}

bool IsQueuedForInstall(const std::wstring& state) { return Has(state, L"准备安装"); }

std::wstring WithdrawnState(const std::wstring& state, int autoInstall) {
    return autoInstall == 0 && Has(state, L"准备安装") ? L"等待安装" : std::wstring();
}

std::string InstallStatisticsLine(const InstallStatistics& stat, const std::string (&props)[11]) {
    auto field = qel_saves::StatisticsLineField;
    std::string line = "403+" + std::to_string(stat.pendingCount) + "+0+" + field(props[0]) + "+" +
                       std::to_string(stat.startTime);
    // props[0] already stands before the start time, so the loop begins at 1.
    for (int i = 1; i < 11; ++i) line += "+" + field(props[i]);
    line += "+" + field(stat.packageName) + "+" + std::to_string(stat.size) + "+" + std::to_string(stat.versionCode) +
            "+" + field(stat.versionName) + "+" + field(stat.typeFound) + "++" + std::to_string(stat.duration) + "+" +
            field(stat.result) + "+qel+1+" + field(stat.appVersion);
    return line;
}
