// The maker's market app on the phone: installed and started when missing.
#include "QelGpk.h"
#include "QelUtils.h"
#include "core/message_table.h"
#include "device/adb_calls.h"
#include "device/adb_outcomes.h"
#include "device/device_queries.h"
#include "install/apk_install.h"

using namespace qel_gpk;

QELGPK_API void __cdecl InstallQelAndroid() {
    std::string answer;
    // "pm path" prints the location of an installed package, so an empty answer means the app is
    // missing. A shell call that itself failed says nothing about that and also ends here.
    if (!RunAdbShell(L"pm path com.tobrelin.market", answer, false) || !answer.empty()) return;
    QelInstallerSpace::QelMarketSetting setting = {};
    const wchar_t* dataFolder = QelUtilsBase::GetQelAppDataDirPath();
    if (!QelUtilsBase::ReadMarketConfig(&setting) || !dataFolder) return;
    const std::wstring apk = std::wstring(dataFolder) + L"\\" + setting.Name;
    if (GetFileAttributesW(apk.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // The settings name an APK that is not on the disk, so the download mark is taken back and
        // saved.
        setting.Downloaded = 0;
        QelUtilsBase::SaveMarketConfig(&setting);
        return;
    }
    const int sdkLevel = static_cast<int>(GetDeviceSdkVersion());
    std::string output;
    int errorClass = kAdbOk;
    AdbInstallPlain(apk, output, errorClass);
    int success = 0;
    int lastError = AdbLastError();
    std::wstring message = InstallOutputText(output, success, lastError);
    SetAdbLastError(lastError);
    // The second try writes its text into the same message, so the test that follows judges
    // whichever run came last.
    if (message != Message(kMsgInstallSuccess)) InstallApkToLocation(apk, 1, sdkLevel, message);
    setting.Installed = message == Message(kMsgInstallSuccess);
    if (setting.Installed) {
        RunAdbShell(L"am start -n com.tobrelin.market/com.tobrelin.market.QelSplashActivity", answer, false);
    }
    // Saved after a failure too, with Installed at 0.
    QelUtilsBase::SaveMarketConfig(&setting);
}
