#include "adb/aapt_runner.h"

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "adb/adb_texts.h"
#include "adb/badging_text.h"
#include "device/phone_services.h"
#include "child_process/child_process.h"

using namespace qel_phone_link;

namespace {

CCommonHelper helper;

// The file's size (its low 32 bits, as the import has always shown it) and
// its size texts; nothing when it cannot be opened.
void SetPackageSize(appInfostr& record, const wchar_t* apkPath) {
    HANDLE file = CreateFileW(apkPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        record.fileSize = 0;
        return;
    }
    const DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    record.fileSize = size;
    const std::wstring text = helper.MultiToWide(helper.FormatSize(size));
    record.sizeText = text.c_str();
    record.sizeCaption = (L"大小: " + text).c_str();
}

}  // namespace

std::wstring RunAaptCommand(const std::wstring& commandLine) {
    // Read until the tool has ended, however long a busy machine keeps it
    // starting: a badging cut short would take a good package for a broken one.
    qel_child_process::ChildRun run;
    run.mergeErrors = true;
    run.textPieces = true;
    const qel_child_process::ChildOutput child = qel_child_process::RunHiddenChild(QuoteProgramPath(commandLine), run);
    return child.started ? Utf8ToWide(child.out) : std::wstring();
}

std::wstring AaptBadgingOutput(const std::wstring& apkPath) {
    return RunAaptCommand(AppDir() + L"\\drv\\aapt.exe d badging \"" + apkPath + L"\"");
}

bool AaptParseApkBadging(const wchar_t* apkPath) {
    if (!apkPath) return false;
    appInfostr& record = g_CurPackage;
    record.packagePath = apkPath;
    ApkBadging badging;
    const bool whole = ParseApkBadging(AaptBadgingOutput(apkPath), badging);
    // Each key fills its member in turn; the first missing one ends it.
    if (badging.keysTaken >= 1) record.displayName = badging.label.c_str();
    if (badging.keysTaken >= 2) record.packageName = badging.packageName.c_str();
    if (badging.keysTaken >= 3) record.versionName = badging.versionName.c_str();
    if (badging.keysTaken >= 4) {
        record.versionText = (L"版本: " + badging.versionName).c_str();
        record.versionCode = badging.versionCode;
    }
    if (badging.keysTaken >= 5) {
        SetPackageSize(record, apkPath);
        record.icon = badging.icon.c_str();
    }
    return whole;
}
