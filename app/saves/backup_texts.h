// What the backup shows and the names it gives its archives: pure rules,
// apart from the dialogs and threads.
#pragma once

#include <functional>
#include <string>

// Agent results of one game's backup (1 done; others failed).
constexpr int kBackupDone = 1;

// "正在备份存档  i/N "
std::wstring BackupProgressText(int current, int total);
// " " for none, else "已选择N个应用".
std::wstring SelectionCountText(int count);

// The result page's skin items after a backup.
struct BackupSummary {
    std::wstring image;   // "backup_ok" or "backup_error"
    std::wstring result;  // "备份存档成功！", "备份存档失败！" or "成功n个,失败m个"
    std::wstring error;   // the reason of the last failure, or " "
};
BackupSummary SummarizeBackup(int done, int failed, int lastError);

// The file name for an archive made at `seconds`: "<seconds>.gsv", or when
// that is taken "<seconds>_2.gsv", "<seconds>_3.gsv", ... so no archive is
// ever written over another.
std::wstring FreeArchiveName(unsigned long seconds, const std::function<bool(const std::wstring&)>& taken);
