/*
 * Builds the installer's progress and failure wording and the adb paths from the arguments alone,
 * so the worker threads can call it without a lock.
 */
#include "gservices/google_services_texts.h"

#include "helper/CommonHelper.h"

#include <cwchar>

namespace {

// The closing slash makes adb push treat this as a folder and keep the local file name;
// GsPushedPackagePath skips the leading slash with + 1.
const wchar_t kPhoneFolder[] = L"/mnt/sdcard/tobrelin/market/gsf/";

}  // namespace

int GsDownloadPercent(unsigned long long done, unsigned long long total) {
    // Multiplying first keeps the fraction: 1 of 3 bytes gives 100 / 3 = 33, not 0.
    return total == 0 ? -1 : static_cast<int>(done * 100 / total);
}

std::wstring GsDownloadStateText(const std::wstring& doneText, const std::wstring& totalText, int percent) {
    wchar_t tail[32];
    swprintf(tail, 32, L"  (%d%%)", percent);
    return L"正在下载谷歌服务包...  " + doneText + L"/" + totalText + tail;
}

const wchar_t* GsFailureCause(int agentResult) {
    switch (agentResult) {
        case -11: return L"获取root权限失败";
        case -13: return L"没有找到文件";
        default: return L" ";
    }
}

std::string GsPushedPackagePath(const std::wstring& localPath) {
    CCommonHelper helper;
    return helper.WideToMulti(std::wstring(kPhoneFolder + 1) + helper.GetFileTitle(localPath) + L".zip");
}

std::wstring GsPushCommand(const std::wstring& adbPath, const std::wstring& localPath) {
    return adbPath + L" push \"" + localPath + L"\" " + kPhoneFolder;
}
