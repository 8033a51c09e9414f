/*
 * Turns the numbers of a backup into the texts its pages show and finds an unused archive name,
 * keeping no state between calls.
 */
#include "saves/backup_texts.h"

#include <cwchar>

namespace {

// A pattern with a single number simply leaves b unused.
std::wstring Format(const wchar_t* pattern, int a, int b) {
    wchar_t text[64];
    swprintf(text, 64, pattern, a, b);
    return text;
}

const wchar_t* FailureReason(int code) {
    switch (code) {
        case -11: return L"失败原因：获取root权限失败";
        case -12: return L"失败原因：没有安装对应的游戏";
        case -13: return L"失败原因：没有找到存档文件";
        case -14: return L"失败原因：没有可备份的数据";
        default: return L" ";
    }
}

}  // namespace

std::wstring BackupProgressText(int current, int total) { return Format(L"正在备份存档  %d/%d ", current, total); }

std::wstring SelectionCountText(int count) {
    return count > 0 ? Format(L"已选择%d个应用", count, 0) : L" ";
}

BackupSummary SummarizeBackup(int done, int failed, int lastError) {
    if (failed == 0) return {L"backup_ok", L"备份存档成功！", L" "};
    BackupSummary summary{L"backup_error", L"备份存档失败！", FailureReason(lastError)};
    // Two done and one failed gives "成功2个,失败1个", still with the error image and the last reason.
    if (done > 0) summary.result = Format(L"成功%d个,失败%d个", done, failed);
    return summary;
}

std::wstring FreeArchiveName(unsigned long seconds, const std::function<bool(const std::wstring&)>& taken) {
    const std::wstring stem = std::to_wstring(seconds);
    std::wstring name = stem + L".gsv";
    // With 100.gsv and 100_2.gsv taken the result is 100_3.gsv. The first false ends the search,
    // which lets a caller claim the name inside taken.
    for (int k = 2; taken(name); ++k) name = stem + L"_" + std::to_wstring(k) + L".gsv";
    return name;
}
