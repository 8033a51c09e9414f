/*
 * Builds the adb push command and the phone path for restoring a save, and turns the agent's
 * result code into the row's text; the functions keep no state and run nothing themselves.
 */
#include "install/save_restore_rules.h"

std::wstring SavePushCommand(const std::wstring& adb, const std::wstring& serial, const std::wstring& path) {
    return adb + L" -s " + serial + L" push \"" + path + L"\" " + kSaveRestoreFolder;
}

std::string SavePhonePath(const std::string& title) { return "mnt/sdcard/QelBackup/user/" + title + ".gsv"; }

std::wstring SaveRestoreText(int code) {
    switch (code) {
        case 1: return L"还原存档成功！";
        case -11: return L"失败：获取root权限失败";
        case -12: return L"失败：没有安装对应的游戏";
        case -13: return L"失败：没有找到存档文件";
        case -14: return L"失败：没有可还原的数据";
        default: return L"存档还原失败！";
    }
}
