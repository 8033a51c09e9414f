/*
 * Installs a game package on a phone: InstallGpkPackage opens a cancel event, then RunFlow unpacks
 * the package, moves its data files to the phone and installs the unpacked APK. The route forks on
 * unit->mode: 1 copies to the card's PC drive and installs plainly, other values use adb and may
 * try both install locations. Data goes first, and a failed copy ends the flow before any install.
 * File lists and byte counters travel in the shared GpkPushState, while the unpack folder and the
 * event sit behind g_flowLock, where StopGpkFlow reaches them from another thread.
 */
#include "install/gpk_install.h"

#include "QelUtils.h"
#include "core/library_facts.h"
#include "core/message_table.h"
#include "device/adb_calls.h"
#include "device/adb_outcomes.h"
#include "device/device_queries.h"
#include "install/apk_install.h"
#include "install/gpk_push.h"
#include "install/phone_paths.h"
#include "install/progress_messages.h"

#include <mutex>

namespace qel_gpk {
namespace {

// The running flow's unpack folder (kept after the flow) and its cancel
// event, which the shut-down call signals from another thread.
std::mutex g_flowLock;
std::wstring g_unpackFolder;
HANDLE g_unpackCancel = nullptr;

// The event starts unsignalled and resets itself once it has released a wait. Its handle goes to
// the unpack through the caller and also into g_unpackCancel, where a non-null value marks a flow
// as running.
HANDLE OpenCancelEvent() {
    std::lock_guard<std::mutex> hold(g_flowLock);
    g_unpackCancel = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return g_unpackCancel;
}

// Called at the end of a flow and from CleanupZipFile, so the null check keeps a second call from
// closing the handle twice. Closing and clearing under one lock prevents StopGpkFlow from
// signalling a closed handle.
void CloseCancelEvent() {
    std::lock_guard<std::mutex> hold(g_flowLock);
    if (g_unpackCancel) CloseHandle(g_unpackCancel);
    g_unpackCancel = nullptr;
}

bool Holds(const std::wstring& text, const wchar_t* part) { return text.find(part) != std::wstring::npos; }
bool Holds(const std::wstring& text, int row) { return Holds(text, Message(row)); }

// A missing path yields INVALID_FILE_ATTRIBUTES, in which the directory bit is set too, so that
// value has to be ruled out first.
bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The package's information: the caller's pre-parsed record when it names
// a data folder, else the package's own manifest.
class PackageInfo {
public:
    PackageInfo() : info_() {}
    // Releases only a record that ParseGpkMainifest filled; one taken over from the caller stays
    // the caller's to release.
    ~PackageInfo() {
        if (read_) QelUtilsGpk::ReleaseGpkMainifest(&info_);
    }
    // A copied object would release the same parsed record a second time in its destructor.
    PackageInfo(const PackageInfo&) = delete;
    PackageInfo& operator=(const PackageInfo&) = delete;

    // False when the manifest cannot be read or names an unsafe package or
    // data folder: those texts become PC paths and phone shell arguments.
    bool Load(const QelGpkSpace::QelGpkInfoElement* preParsed, const wchar_t* packagePath,
              const wchar_t* phoneBase) {
        if (preParsed && preParsed->copyPath[0]) {
            info_ = *preParsed;
        } else {
            read_ = QelUtilsGpk::ParseGpkMainifest(packagePath, &info_) != 0;
            if (!read_) return false;
        }
        // A manifest path below /mnt/sdcard/ is used from /sdcard/ on.
        copyPath_ = info_.copyPath;
        const size_t base = copyPath_.find(phoneBase);
        // With the base "/sdcard/", the path "/mnt/sdcard/Android/obb/x/" matches at 4 and becomes
        // "/sdcard/Android/obb/x/". A match at 0 needs no cut, and a path without the base stays
        // whole.
        if (base != std::wstring::npos && base > 0) copyPath_.erase(0, base);
        // The path is checked after the cut, because the cut form is the one CopyPath() hands to
        // the flow.
        return IsSafePackageName(PackageName()) && IsSafePhonePath(copyPath_);
    }
    std::wstring PackageName() const { return info_.updateInfo.packageName; }
    const std::wstring& CopyPath() const { return copyPath_; }

private:
    QelGpkSpace::QelGpkInfoElement info_;
    std::wstring copyPath_;
    bool read_ = false;
};

// Unpacks the package; on failure the result text and the last error
// carry the unpack's own.
bool UnpackPackage(const wchar_t* packagePath, const std::wstring& folder, HANDLE cancel,
                   QelMessageCallBack messageProc, HWND window, std::wstring& result,
                   QelGpkSpace::QelUnZipGpkElement& control) {
    control.cancelEvent = cancel;
    control.progressProc = messageProc;
    QelUtilsGpk::GetGpkDataPackageSize(packagePath, &control);
    PostInstallProgress(window, L"正在解压数据包...");
    const int unpacked = QelUtilsGpk::UnZipGpkAllFile(packagePath, folder.c_str(), &control);
    // Runs whether or not the unpack succeeded. The answer lands in the push state's emulatedObb,
    // which CollectGpkDataFiles needs when it builds the phone paths.
    ProbeEmulatedObbFolder();
    if (unpacked) return true;
    // An unpack that failed without a text leaves the result as it was; its error number is taken
    // over in either case.
    if (control.errorText[0]) result = control.errorText;
    SetAdbLastError(control.errorCode);
    return false;
}

// Pushes every data file through adb; stops at the first that fails.
bool PushDataFiles(int fileCount, HWND window, std::wstring& result) {
    PushState& state = GpkPushState();
    PostInstallStage(window, "startCopyDataFile");
    // The counters outlive a flow, so the bytes done restart at zero for this package; RunFlow has
    // already set the total.
    state.counters.done = 0;
    for (size_t i = 0; i < state.dataFiles.size(); ++i) {
        if (!PushDataFileWithProgress(state.phonePaths[i], state.dataFiles[i], fileCount, result)) return false;
    }
    return true;
}

// Copies the data part to the storage card mounted as a drive of this PC.
bool CopyToCardDrive(const std::wstring& folder, const QelGpkInstallUnit& unit, const std::wstring& copyPath,
                     int fileCount, QelMessageCallBack messageProc) {
    std::wstring destination;
    if (!PhonePathToDrivePath(unit.drivePath, unit.mode, copyPath, destination)) return true;
    if (!IsFolder(folder)) {
        if (AdbCancelled()) return true;
        if (messageProc) messageProc(Message(kMsgCopyingOneFile), 1);
        return CopyFileW(folder.c_str(), destination.c_str(), FALSE) != 0;
    }
    if (AdbCancelled() || fileCount == 0) return false;
    QelGpkSpace::QelCopyFileStatus status = {messageProc, static_cast<unsigned>(fileCount)};
    return QelUtilsGpk::CopyFolder(folder.c_str(), destination.c_str(), &status) != 0;
}

// The data part to the phone. A copy that fails ends the install: a game
// without its data does not run.
bool CopyDataPart(const std::wstring& folder, const QelGpkInstallUnit& unit, const std::wstring& copyPath,
                  int fileCount, QelMessageCallBack messageProc, HWND window, std::wstring& result) {
    bool copied;
    if (unit.mode == 1) {
        copied = CopyToCardDrive(folder, unit, copyPath, fileCount, messageProc);
    } else if (IsFolder(folder)) {
        copied = PushDataFiles(fileCount, window, result);
    } else {
        copied = PushDataPlain(messageProc, folder, copyPath, result) != 0;
    }
    if (copied) return true;
    // Replaces any text the push left behind. The number 6 is filled in only while the last error
    // still stands at -1, so a more exact number from the push survives.
    result = Message(kMsgCopyFailed);
    if (AdbLastError() == -1) SetAdbLastError(6);
    return false;
}

// " install -r " of the APK after a copy to the card drive.
int InstallPlain(const std::wstring& apk, std::wstring& result) {
    std::string output;
    int errorClass = kAdbOk;
    const int started = AdbInstallPlain(apk, output, errorClass);
    const int success = InstallResult(started, errorClass, output, result);
    // InstallResult sets the last error itself, so the number for a full phone has to be written
    // after that call.
    if (result == Message(kMsgPhoneStorageFull)) SetAdbLastError(2012);
    return success;
}

// Turns the text of a failed install into a last error and retries in one case: a copy failure
// leads to a plain install when the card mode, asked afresh from the phone, is 1. The outcome of
// that retry is returned; the other paths give 0. The certificate conflict is tested first and
// returns at once, so no retry follows it.
int HandleGpkInstallFailure(const std::wstring& apk, std::wstring& result, const wchar_t* phoneBase) {
    if (apk.empty() || !phoneBase) return 0;
    if (Holds(result, kMsgCertificateConflict)) {
        SetAdbLastError(22);
        return 0;
    }
    if (Holds(result, kMsgCopyFailed)) {
        QelGpkInstallUnit unit = {0, 0, -1, L""};
        if (GetSdcardModes(&unit) && unit.mode == 1) return InstallPlain(apk, result);
    }
    if (Holds(result, kMsgNotSigned)) SetAdbLastError(23);
    return 0;
}

// Install after the adb copy; keep becomes true for a certificate failure,
// after which the unpack folder and the pushed data stay for a reinstall.
int InstallAfterAdbCopy(const std::wstring& apk, int card, int sdkLevel, const wchar_t* phoneBase, HWND window,
                        std::wstring& result, bool& keep) {
    PostInstallStage(window, "installRunning");
    PostInstallProgress(window, L"正在安装...");
    bool unanswered = false;
    int installed = InstallApkToLocation(apk, card, sdkLevel, result, &unanswered);
    if (installed) return installed;
    if (Holds(result, L"安装错误：应用证书无效") || Holds(result, kMsgCertificateConflict)) {
        keep = true;
        return 0;
    }
    if (unanswered) return 0;
    // Tries the other location: card 0 becomes 1, and a nonzero card becomes 0. The result text
    // now describes this second run, so the conflict has to be tested again.
    installed = InstallApkToLocation(apk, !card, sdkLevel, result);
    if (installed) return installed;
    if (Holds(result, kMsgCertificateConflict)) {
        keep = true;
        return 0;
    }
    return HandleGpkInstallFailure(apk, result, phoneBase);
}

int InstallAfterCardCopy(const std::wstring& apk, const wchar_t* phoneBase, HWND window, std::wstring& result) {
    PostInstallProgress(window, L"正在安装...");
    const int installed = InstallPlain(apk, result);
    return installed ? installed : HandleGpkInstallFailure(apk, result, phoneBase);
}

// Deletes the unpack folder this flow used, nothing beside it; after a
// failed install also what was pushed to the phone.
void CleanUp(const std::wstring& folder, int installed) {
    // The length test keeps an empty or very short path, such as a bare drive root with its three
    // characters, from being deleted as a tree.
    if (folder.size() > 4) QelUtilsGpk::DeleteGpkTmpDir(folder.c_str(), 1);
    if (installed) return;
    // The list names the phone path of each collected file, including those that a broken-off push
    // never reached. An rm may therefore find nothing to delete, and its output is dropped.
    for (const std::wstring& phonePath : GpkPushState().phonePaths) {
        std::string ignored;
        RunAdbShell(L"rm " + ShellQuote(phonePath), ignored, true);
    }
}

// The order matters: the unpack fills the control record that gives the byte total and file count,
// and the collected lists drive the push. Failures up to and including the unpack return without
// CleanUp; a folder already made then stays on disk, and StopGpkFlow can still delete it through
// g_unpackFolder.
int RunFlow(std::wstring& result, QelGpkInstallUnit* unit, QelInstallCallBack* request, const wchar_t* phoneBase,
            int card, int sdkLevel, const QelGpkSpace::QelGpkInfoElement* preParsed,
            QelMessageCallBack messageProc, HANDLE cancel) {
    const HWND window = FindMainWindow();
    std::wstring folder;
    if (!CreateGpkUnpackFolder(preParsed ? preParsed->updateInfo.packageName : nullptr, folder,
                               request->packagePath)) {
        result = Message(kMsgNoTempFolder);
        return 0;
    }
    PackageInfo info;
    if (!info.Load(preParsed, request->packagePath, phoneBase)) {
        result = Message(kMsgManifestUnreadable);
        return 0;
    }
    QelGpkSpace::QelUnZipGpkElement control = {};
    if (!UnpackPackage(request->packagePath, folder, cancel, messageProc, window, result, control)) return 0;
    PushState& state = GpkPushState();
    state.counters.total = control.dataSize;
    int fileCount = control.filesDone - 3;
    const int counted = QelUtilsGpk::GetDataPacketFileCount(folder.c_str(), info.PackageName().c_str(), cancel);
    // The counted number can only lower the estimate, and 0 is ignored. With filesDone at 10 the
    // estimate is 7: a count of 5 gives 5, while a count of 9 or 0 leaves 7.
    if (counted != 0 && counted < fileCount) fileCount = counted;
    if (messageProc) messageProc(Message(kMsgVerifyingData), 0);
    const std::wstring apk = folder + L"\\application.apk";
    // CollectGpkDataFiles can return before it touches the lists, and then an earlier package's
    // files would still be in them.
    state.dataFiles.clear();
    state.phonePaths.clear();
    // Has to be set before CollectGpkDataFiles, which redirects OBB paths to emulated storage from
    // level 17 on. The sdkLevel parameter is separate and serves the install.
    state.sdkLevel = static_cast<int>(GetDeviceSdkVersion());
    CollectGpkDataFiles(info.CopyPath(), folder);
    int installed = 0;
    bool keep = false;
    // When the copy fails, installed and keep both stay unset, so CleanUp removes the unpack
    // folder and also the files already on the phone.
    if (CopyDataPart(folder, *unit, info.CopyPath(), fileCount, messageProc, window, result)) {
        installed = unit->mode == 1 ? InstallAfterCardCopy(apk, phoneBase, window, result)
                                    : InstallAfterAdbCopy(apk, card, sdkLevel, phoneBase, window, result, keep);
    }
    if (!keep) CleanUp(folder, installed);
    return installed;
}

}  // namespace

// A failed precondition returns 0 and leaves the result untouched. The event is closed whatever
// RunFlow returns, because StopGpkFlow would otherwise signal it instead of deleting a folder left
// behind.
int InstallGpkPackage(std::wstring& result, QelGpkInstallUnit* unit, QelInstallCallBack* request,
                      const wchar_t* phoneBase, int card, int sdkLevel,
                      const QelGpkSpace::QelGpkInfoElement* preParsed, QelMessageCallBack messageProc) {
    if (AdbCancelled() || !HasModuleFolder() || !request || !phoneBase || !unit) return 0;
    const HANDLE cancel = OpenCancelEvent();
    const int installed = RunFlow(result, unit, request, phoneBase, card, sdkLevel, preParsed, messageProc, cancel);
    CloseCancelEvent();
    return installed;
}

int CreateGpkUnpackFolder(const wchar_t* packageName, std::wstring& folder, const std::wstring& packagePath) {
    const size_t dot = packagePath.rfind(L'.');
    const size_t slash = packagePath.rfind(L'\\');
    // A dot in a folder name does not count as the start of an extension: in "D:\a.b\foo" the last
    // dot lies before the last backslash, so the call fails.
    if (dot == std::wstring::npos || slash == std::wstring::npos || slash > dot) return 0;
    std::wstring name = packagePath.substr(slash + 1, dot - slash - 1);
    if (packageName && *packageName) {
        // The package name takes the place of the file's base name and becomes part of a PC path,
        // hence the check.
        if (!IsSafePackageName(packageName)) return 0;
        name = packageName;
    }
    std::wstring base;
    if (packagePath.find(L':') != std::wstring::npos) {
        base = packagePath.substr(0, slash);
    } else {
        const wchar_t* dataFolder = QelUtilsBase::GetQelAppDataDirPath();
        if (!dataFolder) return 0;
        base = dataFolder;
    }
    // Without a package name, "D:\games\foo.gpk" gives "D:\games\~foo"; with "com.a.b" it gives
    // "D:\games\~com.a.b".
    const std::wstring made = base + L"\\~" + name;
    // MAX_PATH is 260 and includes the closing null, so 259 characters is the longest path
    // accepted.
    if (made.size() >= MAX_PATH) return 0;
    if (!CreateDirectoryW(made.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    folder = made;
    std::lock_guard<std::mutex> hold(g_flowLock);
    g_unpackFolder = made;
    return 1;
}

// An open event means that a flow may still be using the folder, so the flow is only signalled and
// the folder left alone. Holding the lock throughout stops CloseCancelEvent from closing the event
// between the test and SetEvent.
void StopGpkFlow() {
    std::lock_guard<std::mutex> hold(g_flowLock);
    if (g_unpackCancel) {
        SetEvent(g_unpackCancel);
    } else if (!g_unpackFolder.empty()) {
        QelUtilsGpk::DeleteGpkTmpDir(g_unpackFolder.c_str(), 1);
    }
}

}  // namespace qel_gpk

QELGPK_API void __cdecl CleanupZipFile() { qel_gpk::CloseCancelEvent(); }
