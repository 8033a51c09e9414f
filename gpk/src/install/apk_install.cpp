// The install export: checks, the APK branch and its fall-backs, the GPK
// branch's entry into the GPK flow, and the common end.
#include "install/apk_install.h"

#include "QelUtils.h"
#include "core/message_table.h"
#include "core/settings.h"
#include "device/adb_calls.h"
#include "device/adb_outcomes.h"
#include "device/device_output.h"
#include "device/device_queries.h"
#include "install/gpk_install.h"
#include "install/phone_paths.h"
#include "install/progress_messages.h"

namespace qel_gpk {
namespace {

// Outcomes travel through this file as display texts, and the branches recognise a failure by
// finding its table text in the message. Changing how a message is composed can therefore change
// which result code is returned.
bool Holds(const std::wstring& text, int row) { return text.find(Message(row)) != std::wstring::npos; }

// Whether every line adb printed is its own server's start-up ("* daemon
// ..."), as after a kill-server, its complaint about the phone on the error
// stream unread.
bool OnlyServerStartUp(const std::string& output) {
    size_t start = 0;
    // Empty output skips the loop and counts as start-up only, so a silent end is also treated as
    // no answer.
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.find_first_not_of(" \r\t") != std::string::npos && line.compare(0, 8, "* daemon") != 0)
            return false;
        start = end + 1;
    }
    return true;
}

// adb did not run, found no phone or lost it, ran out of time, or ended
// without a word of the phone's: the phone went, or the program ended adb.
bool NoPhoneAnswered(int started, int errorClass, const std::string& output) {
    // Error classes such as several devices or a full phone are missing here on purpose of the
    // test: adb did report something, so the caller may still try the other storage place.
    return !started || errorClass == kAdbDeviceNotFound || errorClass == kAdbProtocolFailure ||
           errorClass == kAdbTimedOut || OnlyServerStartUp(output);
}

// The outcome of a branch: an immediate result code, or whether the last
// install step succeeded, for the common end to judge.
struct BranchEnd {
    // A default BranchEnd means "not installed, no code of its own"; InstallApkOrGpk then returns
    // the last adb error.
    bool immediate = false;
    unsigned code = 0;
    int succeeded = 0;
};

// The code is both stored as the last adb error and returned. An immediate end skips the common
// end, so a certMismatch set here reaches the host.
BranchEnd StopWith(QelInstallCallBack* request, int code, bool conflict) {
    if (conflict) request->certMismatch = 1;
    SetAdbLastError(code);
    return {true, static_cast<unsigned>(code), 0};
}

// Result codes of a failed second attempt, by the failure's text.
const struct {
    int row;
    int code;
} kRetryFailures[] = {
    {kMsgCertificateConflict, 22}, {kMsgDamaged, 24},        {kMsgPhoneStorageFull, 20},
    {kMsgInvalidApk, 24},          {kMsgMissingLibrary, 25},
};

const wchar_t* PackageNameOf(const QelInstallCallBack* request) {
    // Without package info the name is empty, and UninstallThenInstall then gives up before it
    // runs adb.
    return request->info ? request->info->updateInfo.packageName : L"";
}

BranchEnd InstallApkBranch(QelInstallCallBack* request, HWND window, int card, int sdkLevel, int reinstall) {
    const std::wstring path = request->packagePath;
    std::wstring message;
    bool unanswered = false;
    Notify(request, Message(kMsgInstalling));
    PostInstallProgress(window, L"正在安装...");
    if (reinstall) {
        int ok = UninstallThenInstall(message, PackageNameOf(request), path, card, sdkLevel, &unanswered);
        if (!ok && Holds(message, kMsgCertificateConflict)) return StopWith(request, 22, true);
        // The second attempt swaps the storage place: with card 1 it leaves out "-s", with card 0
        // it adds it from SDK level 8 on. It is skipped when no phone answered.
        if (!ok && !unanswered) ok = InstallApkToLocation(path, !card, sdkLevel, message);
        if (!ok && Holds(message, kMsgCertificateConflict)) return StopWith(request, 22, false);
        return {false, 0, ok && message == Message(kMsgInstallSuccess)};
    }
    int ok = InstallApkToLocation(path, card, sdkLevel, message, &unanswered);
    if (!ok && !unanswered) {
        // A certificate conflict or a too old system does not depend on the storage place, so
        // these two end the install without a second attempt.
        if (Holds(message, kMsgCertificateConflict)) return StopWith(request, 22, true);
        if (Holds(message, kMsgOlderSdk)) return StopWith(request, 32, true);
        ok = InstallApkToLocation(path, !card, sdkLevel, message);
        // Judges the second attempt alone, since message now holds its text. Failures outside the
        // table go on to the common end.
        for (const auto& failure : kRetryFailures) {
            if (!ok && Holds(message, failure.row)) return StopWith(request, failure.code, false);
        }
    }
    if (!message.empty()) Notify(request, message);
    return {false, 0, ok && message == Message(kMsgInstallSuccess)};
}

// The unpack folder an earlier run left behind: <package folder>\~<package>.
std::wstring LeftUnpackedApk(const std::wstring& packagePath, const std::wstring& packageName) {
    // "D:\g\a.gpk" with package "com.x" gives "D:\g\~com.x\application.apk". The path must contain
    // a backslash, otherwise the whole of it would be taken as the folder; the caller checks this.
    return packagePath.substr(0, packagePath.rfind(L'\\')) + L"\\~" + packageName + L"\\application.apk";
}

BranchEnd InstallGpkBranch(QelInstallCallBack* request, QelGpkInstallUnit& unit, int card, int sdkLevel,
                           int reinstall) {
    const std::wstring path = request->packagePath;
    std::wstring message;
    if (reinstall) {
        const std::wstring packageName = PackageNameOf(request);
        // The name becomes part of a file path and of a command line, so it is checked before
        // either is built. The number 0 set here is what the export then returns.
        if (path.find(L'\\') == std::wstring::npos || !IsSafePackageName(packageName)) {
            SetAdbLastError(0);
            return {};
        }
        const std::wstring apk = LeftUnpackedApk(path, packageName);
        bool unanswered = false;
        if (!UninstallThenInstall(message, packageName, apk, card, sdkLevel, &unanswered)) {
            if (Holds(message, kMsgCertificateConflict)) return StopWith(request, 22, true);
            if (!unanswered && !InstallApkToLocation(apk, !card, sdkLevel, message) &&
                Holds(message, kMsgCertificateConflict)) {
                return StopWith(request, 22, false);
            }
            return {};
        }
    }
    // A successful reinstall of the APK also arrives here, because the package still has to go
    // through the GPK flow. Both task ids are set before that flow starts.
    SetPushTaskIdValue(InstallTaskId());
    QelUtilsGpk::SetRunningTaskID(InstallTaskId());
    const int ok = InstallGpkPackage(message, &unit, request, L"/sdcard", card, sdkLevel, request->info,
                                     request->messageProc);
    if (!message.empty()) Notify(request, message);
    if (!ok && Holds(message, kMsgCertificateConflict)) {
        request->certMismatch = 1;
        SetAdbLastError(22);
    }
    return {false, 0, ok && message == Message(kMsgInstallSuccess)};
}

// The phone's SDK level; with the card asked for, a level below 8 (or none)
// is reported and marked 2001, and the install goes on.
int CheckSdkLevel(QelInstallCallBack* request) {
    int sdkLevel = static_cast<int>(GetDeviceSdkVersion());
    if (!request->installToCard) return sdkLevel;
    // Level 0 means the query failed or gave no number, so it is asked once more. If it stays 0,
    // the host gets both notices, as 0 is also below 8.
    if (sdkLevel == 0) {
        sdkLevel = static_cast<int>(GetDeviceSdkVersion());
        if (sdkLevel == 0) Notify(request, Message(kMsgNoPhoneInfo));
    }
    if (sdkLevel < 8) {
        Notify(request, Message(kMsgSdkTooOldForCard));
        // Stays in place when the install fails; on success InstallApkOrGpk replaces it with 1.
        request->result = 2001;
    }
    return sdkLevel;
}

}  // namespace

// A request without a callback is silently skipped. The pointer belongs to text and may be gone
// after the call, so a callback that keeps the words must copy them.
void Notify(const QelInstallCallBack* request, const std::wstring& text) {
    if (request->messageProc) request->messageProc(text.c_str(), 0);
}

int InstallResult(int started, int errorClass, const std::string& output, std::wstring& message) {
    if (!started || errorClass != kAdbOk) {
        AdbErrorText(errorClass, message, started);
        return 0;
    }
    int success = 0;
    // InstallOutputText leaves the number alone for success and for the failures in its table, so
    // it starts from the current one.
    int lastError = AdbLastError();
    message = InstallOutputText(output, success, lastError);
    SetAdbLastError(lastError);
    return success;
}

int AdbInstallPlain(const std::wstring& apkPath, std::string& output, int& errorClass) {
    // A refused command leaves output and error class untouched. Without these resets, the values
    // of an earlier attempt would be read as the result of this one.
    output.clear();
    errorClass = kAdbOk;
    // The quotes keep a path with blanks together as one argument. Without "-s" the storage place
    // is left to the phone.
    return ExecuteAdbCommand(AdbCommandLine(L" install -r \"" + apkPath + L"\""), errorClass, output, LongIdleMs());
}

int InstallApkToLocation(const std::wstring& apkPath, int card, int sdkLevel, std::wstring& message,
                         bool* unanswered) {
    // Preset to true so that a refusal on the next line, such as after CancelAdb, also stops the
    // caller from trying again.
    if (unanswered) *unanswered = true;
    if (AdbCancelled() || apkPath.empty()) return 0;
    // Level 10 with card 1 gives install -r -s "<path>"; an unknown level, 0, never asks for the
    // card.
    const std::wstring onCard = sdkLevel >= 8 && card ? L"-s " : L"";
    int errorClass = kAdbOk;
    std::string output;
    int started = ExecuteAdbCommand(OwnAdbCommandLine(L" install -r " + onCard + L"\"" + apkPath + L"\""),
                                    errorClass, output, LongIdleMs());
    // Both failures concern the chosen storage place, so the install is repeated once without
    // naming one. From here on, the result and the unanswered flag describe that repeat.
    if (started && errorClass == kAdbOk &&
        (output.find("Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]") != std::string::npos ||
         output.find("Failure [INSTALL_FAILED_MEDIA_UNAVAILABLE]") != std::string::npos)) {
        started = AdbInstallPlain(apkPath, output, errorClass);
    }
    if (unanswered) *unanswered = NoPhoneAnswered(started, errorClass, output);
    return InstallResult(started, errorClass, output, message);
}

int UninstallThenInstall(std::wstring& message, const std::wstring& packageName, const std::wstring& apkPath,
                         int card, int sdkLevel, bool* unanswered) {
    // Preset to false: when the uninstall step fails, the caller still goes on to its fall-back
    // install.
    if (unanswered) *unanswered = false;
    if (packageName.empty() || apkPath.empty()) return 0;
    const HWND window = FindMainWindow();
    PostInstallProgress(window, L"正在卸载...");
    int errorClass = kAdbOk;
    std::string output;
    // A name that fails the check never reaches the command line; started stays 0 and the message
    // says that adb was not run.
    const int started = IsSafePackageName(packageName) &&
                        ExecuteAdbCommand(HostAdbCommandLine(L" uninstall " + packageName), errorClass, output,
                                          LongIdleMs());
    if (!started || errorClass != kAdbOk) {
        AdbErrorText(errorClass, message, started);
        return 0;
    }
    // The uninstall result does not stop the install, so a package that was not on the phone is
    // still installed. The text survives only when the install leaves the message alone, for
    // instance after a cancel.
    message = UninstallOutputText(output);
    PostInstallProgress(window, L"正在安装...");
    return InstallApkToLocation(apkPath, card, sdkLevel, message, unanswered);
}

}  // namespace qel_gpk

using namespace qel_gpk;

QELGPK_API unsigned __cdecl InstallApkOrGpk(QelInstallCallBack* request, QelMessageCallBack, std::string&,
                                            int reinstall) {
    if (!request) return 0;
    const HWND window = FindMainWindow();
    Notify(request, Message(kMsgCheckingConnection));
    Notify(request, Message(kMsgCheckingEnvironment));
    const int sdkLevel = CheckSdkLevel(request);
    QelGpkInstallUnit unit = {0, 0, -1, L""};
    GetSdcardModes(&unit);
    const bool isGpk = request->packageType == 0;
    // A GPK install continues with mode 0 or 1 only; other values are treated as 0.
    if (isGpk && unit.mode != 0 && unit.mode != 1) unit.mode = 0;
    // Drops the number left by earlier commands. If the install fails without setting one, the
    // host receives -1 as unsigned, 4294967295.
    SetAdbLastError(-1);
    if (unit.mode == 0 && request->installToCard) {
        const int card = GetSdcardState();
        // A missing or unreadable card is only reported; the install goes on and its own output
        // decides.
        if (card != kSdcardUsable && card != kSdcardEmulated) Notify(request, Message(kMsgNoSdcard));
    }
    const int card = request->installToCard;
    const BranchEnd end = isGpk ? InstallGpkBranch(request, unit, card, sdkLevel, reinstall)
                                : InstallApkBranch(request, window, card, sdkLevel, reinstall);
    // Returns before certMismatch is cleared, so the value set by StopWith is kept.
    if (end.immediate) return end.code;
    request->certMismatch = 0;
    if (end.succeeded) {
        request->result = 1;
        return 1;
    }
    return static_cast<unsigned>(AdbLastError());
}
