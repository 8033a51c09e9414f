// The uninstall export: the app through adb, then its data folder on the
// storage card.
#include "QelGpk.h"
#include "QelUtils.h"
#include "core/message_table.h"
#include "core/settings.h"
#include "device/adb_calls.h"
#include "device/adb_outcomes.h"
#include "install/apk_install.h"
#include "install/phone_paths.h"
#include "usb/usb_engine_binding.h"

namespace qel_gpk {
namespace {

bool IsFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Removes the package's data folder: through the card drive when the card
// is mounted on this PC, else through adb. Only the package's own folder
// below Android/data or Android/obb is ever removed.
void RemoveDataFolder(const std::wstring& packageName, const std::wstring& dataFolder, QelConfirmCallBack confirm) {
    if (!IsSafePhonePath(dataFolder)) return;
    QelGpkInstallUnit unit = {0, 0, -1, L""};
    const bool onDrive = GetSdcardModes(&unit) && unit.mode == 1;
    std::wstring pcPath;
    if (onDrive && PhonePathToDrivePath(unit.drivePath, unit.mode, dataFolder, pcPath) && IsFile(pcPath)) {
        DeleteFileW(pcPath.c_str());
        return;
    }
    const std::wstring folder = PackageDataFolder(packageName, dataFolder);
    if (!IsPackageDataFolder(folder, packageName) || !ConfirmDataFolderDelete(folder, confirm)) return;
    if (onDrive) {
        if (PhonePathToDrivePath(unit.drivePath, unit.mode, folder, pcPath)) {
            QelUtilsGpk::DeleteGpkTmpDir(pcPath.c_str(), 1);
        }
        return;
    }
    int errorClass = kAdbOk;
    std::string ignored;
    ExecuteAdbCommand(AdbCommandLine(L" shell rm -r " + ShellQuote(folder)), errorClass, ignored, LongIdleMs());
}

// 1 when adb ran the uninstall (the message tells how it went), 0 when it
// did not run. Data stays on the phone unless the app itself went.
int UninstallPackageAndData(std::wstring& message, QelMessageCallBack messageProc, const std::wstring& packageName,
                            const std::wstring& dataFolder, QelConfirmCallBack confirm) {
    if (AdbCancelled() || packageName.empty()) return 0;
    int errorClass = kAdbOk;
    std::string output;
    const int started =
        IsSafePackageName(packageName) &&
        ExecuteAdbCommand(HostAdbCommandLine(L" uninstall " + packageName), errorClass, output, LongIdleMs());
    if (!started || errorClass != kAdbOk) {
        AdbErrorText(errorClass, message, started);
        return 0;
    }
    message = UninstallOutputText(output);
    if (dataFolder.empty() || message != Message(kMsgUninstallSuccess)) return 1;
    if (messageProc) messageProc(Message(kMsgDeletingData), 0);
    RemoveDataFolder(packageName, dataFolder, confirm);
    return 1;
}

}  // namespace
}  // namespace qel_gpk

using namespace qel_gpk;

QELGPK_API unsigned __cdecl UninstallApkOrGpk(QelInstallCallBack* request, QelConfirmCallBack confirm) {
    if (!request || !request->info || !request->info->updateInfo.packageName[0]) return 0;
    Notify(request, Message(kMsgCheckingConnection));
    if (ConnectThroughEngine(request) != 1) return 0;
    Notify(request, Message(kMsgUninstalling));
    const DWORD started = GetTickCount();
    SetAdbLastError(-1);
    std::wstring message;
    const int ran = UninstallPackageAndData(message, request->messageProc, request->info->updateInfo.packageName,
                                            request->info->copyPath, confirm);
    if (!message.empty()) Notify(request, message);
    if (!ran || message != Message(kMsgUninstallSuccess)) return 0;
    request->elapsedSeconds = static_cast<int>((GetTickCount() - started) / 1000);
    request->result = 1;
    return 1;
}
