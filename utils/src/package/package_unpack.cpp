// Unpacking packages to folders: the GPK unpack with its checks and Chinese
// error texts, the plain extractions, and the progress notice (0x824) that
// every extraction posts to the main window.
#include "QelUtils.h"
#include "core/no_throw.h"
#include "package/notice_poster.h"
#include "package/package_files.h"
#include "text/record_text.h"
#include "zip/zip_reader.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qel_internal;

namespace {

const UINT kUnpackNotice = WM_USER + 0x424;
const wchar_t kMainWindowTitle[] = L"Tobrelin游戏助手";
const int kDiskSpaceError = 15;
const int kUnpackError = 16;
const wchar_t kIntegrityText[] = L"解压文件失败，请检查文件完整性！";
const wchar_t kNoDiskSpaceText[] = L"解压文件失败，无法获取电脑磁盘空间！";
const wchar_t kDiskFullText[] = L"电脑磁盘空间不足，请删除无用的文件重试";
const wchar_t kPathTooLongText[] = L"当前文件夹路径太长，请将安装包复制到其他路径再安装";
const size_t kMaxTargetPath = 260;

// Process-wide state of the one unpack or extraction that runs at a time.
int g_runningTaskId;
double g_totalSize;
double g_unpackedBytes;
char g_noticeText[64];
// Set while UnZipGpkAllFile extracts, so UnzipCleanup can stop it.
volatile LONG g_unpackRunning;
volatile LONG g_stopRequested;

// The window is looked up again whenever the notice text changes and at the
// start of each extraction, not after every block.
struct NoticeTarget {
    HWND window = nullptr;
    int percent = -1;
    int taskId = 0;
    NoticePoster* poster = nullptr;
} g_notice;

// The notices of one extraction call: all are posted before it returns.
class Notices {
public:
    Notices() {
        g_notice.percent = -1;
        g_notice.poster = &poster_;
    }
    ~Notices() { g_notice.poster = nullptr; }
    // Before each entry's status call-back, so that it follows the notices
    // of the entries before.
    void Flush() { poster_.Flush(); }

private:
    NoticePoster poster_;
};

// Posted, never sent: the unpack does not wait for the window, which may
// read the text after a later notice has replaced it.
void AfterBlockWritten() {
    g_unpackedBytes += ZipReader::kBlockSize;
    const double share = g_totalSize > 0 ? g_unpackedBytes * 100 / g_totalSize : 0;
    const int percent = static_cast<int>(std::min(share, 100.0));
    if (percent != g_notice.percent || g_runningTaskId != g_notice.taskId) {
        g_notice.percent = percent;
        g_notice.taskId = g_runningTaskId;
        g_notice.window = FindWindowW(nullptr, kMainWindowTitle);
        if (g_notice.window) {
            const std::string text = QelUtilsBase::ws2s(L"正在解压数据包...") + "|" + std::to_string(percent) +
                                     "|" + std::to_string(g_runningTaskId);
            CopyToField(g_noticeText, text);
        }
    }
    if (g_notice.window) g_notice.poster->Post(g_notice.window, kUnpackNotice, 0, reinterpret_cast<LPARAM>(g_noticeText));
}

// Windows drops trailing dots and blanks from each part of a path, so a part
// made only of them means ".." or a folder that cannot be named again.
bool IsDotsAndBlanks(const std::wstring& part) {
    return !part.empty() && part.find_first_not_of(L". ") == std::wstring::npos;
}

// An entry may only name a place below the destination folder.
bool IsSafeEntryName(const std::wstring& name) {
    if (name.empty() || name[0] == L'/' || name[0] == L'\\' || name.find(L':') != std::wstring::npos)
        return false;
    size_t start = 0;
    for (;;) {
        const size_t end = name.find_first_of(L"/\\", start);
        if (IsDotsAndBlanks(name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)))
            return false;
        if (end == std::wstring::npos) return true;
        start = end + 1;
    }
}

// The files and folders one extraction made, so that a failed one removes
// exactly those: a folder that holds anything else stays.
struct MadeItems {
    std::vector<std::wstring> folders;  // outermost first
    std::vector<std::wstring> files;

    void Remove() const {
        for (const std::wstring& file : files) DeleteFileW(file.c_str());
        for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
            RemoveDirectoryW(folder->c_str());
    }
};

std::wstring TargetPath(const std::wstring& folder, const std::wstring& entryName) {
    std::wstring target = folder + L"\\" + entryName;
    std::replace(target.begin(), target.end(), L'/', L'\\');
    return target;
}

bool ExtractEntry(ZipReader& zip, const ZipEntryInfo& info, const std::wstring& target, MadeItems& made) {
    if (!zip.MakeParentFolders(target, &made.folders)) return false;
    if (info.isFolder) return IsFolder(target);
    if (!zip.ExtractCurrent(target, AfterBlockWritten)) return false;
    made.files.push_back(target);
    return true;
}

bool MoveTo(ZipReader& zip, unsigned long long index, ZipEntryInfo& info) {
    return (index == 0 ? zip.First() : zip.Next()) && zip.CurrentInfo(info);
}

// Every name is checked before anything is made.
bool AllEntryNamesSafe(ZipReader& zip, unsigned long long count) {
    ZipEntryInfo info;
    for (unsigned long long i = 0; i < count; ++i)
        if (!MoveTo(zip, i, info) || !IsSafeEntryName(info.name)) return false;
    return true;
}

int Fail(QelGpkSpace::QelUnZipGpkElement& element, int code, const wchar_t* text) {
    element.errorCode = code;
    CopyToField(element.errorText, text);
    return 0;
}

bool Cancelled(HANDLE cancelEvent) {
    return g_stopRequested || (cancelEvent && WaitForSingleObject(cancelEvent, 0) == WAIT_OBJECT_0);
}

bool FileOfSize(const std::wstring& path, unsigned long long size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return ((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == size;
}

// A folder left by an earlier unpack is reused only when it holds as many
// items as the archive has entries and each entry is there with its size,
// so a folder of another version of the package is unpacked over.
bool AlreadyUnpacked(ZipReader& zip, const std::wstring& folder, unsigned long long count,
                     QelGpkSpace::QelUnZipGpkElement& element) {
    if (!IsFolder(folder)) return false;
    unsigned long long sizeSum = 0;
    const unsigned files = CountFolderFiles(folder, sizeSum, nullptr, false);
    if (files != count) return false;
    ZipEntryInfo info;
    for (unsigned long long i = 0; i < count; ++i) {
        if (!MoveTo(zip, i, info) || !IsSafeEntryName(info.name)) return false;
        const std::wstring target = TargetPath(folder, info.name);
        if (info.isFolder ? !IsFolder(target) : !FileOfSize(target, info.size)) return false;
    }
    element.filesDone = static_cast<int>(files);
    return true;
}

bool ExtractAllEntries(ZipReader& zip, const std::wstring& folder, unsigned long long count,
                       unsigned long long freeBytes, QelGpkSpace::QelUnZipGpkElement& element,
                       unsigned long long& folders, MadeItems& made) {
    Notices notices;
    ZipEntryInfo info;
    for (unsigned long long i = 0; i < count; ++i) {
        if (Cancelled(element.cancelEvent)) return false;
        if (element.totalSize >= freeBytes) return Fail(element, kDiskSpaceError, kDiskFullText);
        if (!MoveTo(zip, i, info)) return Fail(element, kUnpackError, kIntegrityText);
        if (element.progressProc) {
            notices.Flush();
            wchar_t text[64];
            _snwprintf(text, 64, L"正在解压数据包文件(%d/%d)", static_cast<int>(i + 1), static_cast<int>(count));
            text[63] = L'\0';
            element.progressProc(text, 1);
        }
        if (!IsSafeEntryName(info.name)) return Fail(element, kUnpackError, kIntegrityText);
        const std::wstring target = TargetPath(folder, info.name);
        if (target.size() >= kMaxTargetPath) return Fail(element, kUnpackError, kPathTooLongText);
        // A single entry may declare more than the whole free space.
        if (info.size > freeBytes - element.totalSize) return Fail(element, kDiskSpaceError, kDiskFullText);
        if (!ExtractEntry(zip, info, target, made) && info.size > 0)
            return Fail(element, kUnpackError, kIntegrityText);
        if (IsFolder(target)) {
            ++folders;
        } else {
            ++element.filesDone;
            element.totalSize += info.size;
        }
    }
    return true;
}

int UnpackGpk(const wchar_t* gpkPath, const std::wstring& folder, QelGpkSpace::QelUnZipGpkElement& element) {
    g_totalSize = static_cast<double>(element.totalSize);
    const unsigned long long freeBytes = QelUtilsBase::GetCurrentDiskFreeSpace(folder.c_str());
    if (freeBytes == 0) return Fail(element, kDiskSpaceError, kNoDiskSpaceText);
    ZipReader zip(gpkPath);
    unsigned long long count = 0;
    if (!zip.IsOpen() || !zip.EntryCount(count)) return Fail(element, kUnpackError, kIntegrityText);
    if (AlreadyUnpacked(zip, folder, count, element)) return 1;
    if (!AllEntryNamesSafe(zip, count)) return Fail(element, kUnpackError, kIntegrityText);

    element.totalSize = 0;
    g_unpackedBytes = 0;
    unsigned long long folders = 0;
    MadeItems made;
    InterlockedExchange(&g_stopRequested, 0);
    InterlockedExchange(&g_unpackRunning, 1);
    bool ok = ExtractAllEntries(zip, folder, count, freeBytes, element, folders, made);
    InterlockedExchange(&g_unpackRunning, 0);
    if (ok && count != folders + static_cast<unsigned long long>(element.filesDone)) ok = false;
    if (!ok) {
        made.Remove();
        if (!element.errorText[0]) CopyToField(element.errorText, kIntegrityText);
        if (!element.errorCode) element.errorCode = kUnpackError;
    }
    return ok ? 1 : 0;
}

std::wstring SizeText(unsigned long long bytes) {
    const double value = static_cast<double>(bytes);
    const double kK = 1024.0, kM = kK * 1024, kG = kM * 1024;
    wchar_t text[64];
    if (value >= kG) _snwprintf(text, 64, L"%.2fG", value / kG);
    else if (value >= kM) _snwprintf(text, 64, L"%.2fM", value / kM);
    else if (value >= kK) _snwprintf(text, 64, L"%.2fK", value / kK);
    else _snwprintf(text, 64, L"%.2fB", value);
    text[63] = L'\0';
    return text;
}

bool IsFixedGpkEntry(const std::string& rawName) {
    return rawName == "icon.png" || rawName == "mainifest.dat" || rawName == "application.apk" ||
           rawName == "md5.dat";
}

}  // namespace

std::wstring QelUtilsGpk::GetGpkDataPackageSize(const wchar_t* gpkPath, QelGpkSpace::QelUnZipGpkElement* element) {
    if (!element) return std::wstring();
    return NoThrow(std::wstring(), [&] {
        g_totalSize = 0;
        element->dataSize = 0;
        ZipReader zip(gpkPath);
        if (!zip.IsOpen()) {
            Fail(*element, kUnpackError, kIntegrityText);
            return std::wstring();
        }
        unsigned long long total = 0, data = 0;
        ZipEntryInfo info;
        for (bool more = zip.First(); more; more = zip.Next()) {
            if (!zip.CurrentInfo(info)) continue;
            total += info.size;
            if (!IsFixedGpkEntry(info.rawName)) data += info.size;
        }
        element->totalSize = total;
        element->dataSize = data;
        g_totalSize = static_cast<double>(total);
        return SizeText(data);
    });
}

int QelUtilsGpk::UnZipGpkAllFile(const wchar_t* gpkPath, const wchar_t* destFolder,
                                 QelGpkSpace::QelUnZipGpkElement* element) {
    if (!gpkPath || !destFolder || !element) return 0;
    return NoThrow(0, [&] { return UnpackGpk(gpkPath, destFolder, *element); });
}

void QelUtilsGpk::SetRunningTaskID(int taskId) { g_runningTaskId = taskId; }

void QelUtilsGpk::UnzipCleanup() {
    if (g_unpackRunning) InterlockedExchange(&g_stopRequested, 1);
}

int QelUtilsBase::UnZipAllFile(const wchar_t* destFolder, const wchar_t* archivePath, const wchar_t* label,
                               int number) {
    if (!destFolder || !archivePath) return 0;
    return NoThrow(0, [&] {
        ZipReader zip(archivePath);
        unsigned long long count = 0;
        if (!zip.IsOpen() || !zip.EntryCount(count)) return 0;
        if (!AllEntryNamesSafe(zip, count)) return 0;
        g_unpackedBytes = 0;
        Notices notices;
        MadeItems made;
        ZipEntryInfo info;
        for (unsigned long long i = 0; i < count; ++i) {
            const std::wstring target = MoveTo(zip, i, info) ? TargetPath(destFolder, info.name) : std::wstring();
            if (target.empty() || target.size() >= kMaxTargetPath || !ExtractEntry(zip, info, target, made)) {
                made.Remove();
                return 0;
            }
        }
        return 1;
    });
}

int QelUtilsBase::UnZipOneFile(const wchar_t* archivePath, const wchar_t* entryName, const wchar_t* destPath) {
    if (!archivePath || !entryName || !destPath) return 0;
    return NoThrow(0, [&] {
        ZipReader zip(archivePath);
        ZipEntryInfo info;
        if (!zip.Locate(entryName) || !zip.CurrentInfo(info) || info.size == 0) return 0;
        Notices notices;
        return zip.ExtractCurrent(destPath, AfterBlockWritten) ? 1 : 0;
    });
}

std::string QelUtilsBase::SetUnZipDataPckageSize(std::string text, int number) { return text; }
