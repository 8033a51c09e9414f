// Package import: dropped files, the command line and a second start's
// WM_COPYDATA fill the pending-file list; an import thread reads each
// package (GPK manifest, APK badging, save database), writes its icon and
// adds a row "等待安装" to the task pane. Import threads run one at a time
// under the import lock; rows are added on the pane's own thread. The
// current imported-package record is filled and copied under its lock,
// which is never held while the pane is asked.
#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "places/folders.h"
#include "places/program_places.h"
#include "QelGpk.h"
#include "main/QelPhoneManagerDlg.h"
#include "helper/detached_thread.h"
#include "helper/lasting_lock.h"
#include "tasks/QelListDlg.h"
#include "tasks/package_task_row.h"
#include "adb/aapt_runner.h"
#include "saves/gsv_database.h"
#include "install/import_rules.h"
#include "install/install_worker.h"
#include "install/package_import.h"

namespace {

// One batch of files, handed from the user-interface thread to its import thread, which then owns
// and deletes it.
struct ImportJob {
    CQelPhoneManagerDlg* dialog = nullptr;
    std::vector<std::wstring> paths;
    bool askFirst = false;  // rows wait for the user's start
};

// How one file ended. NoFolder stops the whole batch and Unreadable is reported to the user at its
// end; after Skipped the batch goes on without a word.
enum class Outcome { Added, Skipped, Unreadable, NoFolder };

// Counts batches from before their thread starts until it is done, so one still waiting for the
// import lock counts too.
volatile LONG g_importsRunning = 0;
bool g_nextImportAsksFirst = false;  // set by OnCopyData for the import it starts
std::set<int> g_awaitingConfirmation;  // user-interface thread only

LastingLock& ImportLock() {
    static LastingLock lock;
    return lock;
}

CCommonHelper& Helper() {
    static CCommonHelper helper;
    return helper;
}

// Asks on the pane's thread and brings the answer back through the captured variable. The answer
// may be out of date by the time a row is added, so AddImportedRow asks once more.
bool HasPackageRow(ImportJob& job, const CString& packageName) {
    bool found = false;
    job.dialog->m_listDlg->RunOnPaneThread([&] { found = job.dialog->m_listDlg->HasPackageRow(packageName); });
    return found;
}

// The row and its pending-import entry appear together, unless a row of
// the package came in the meantime.
Outcome AddImportedRow(ImportJob& job, const _tagTaskInfo& row, const appInfostr& record) {
    bool added = false;
    job.dialog->m_listDlg->RunOnPaneThread([&] {
        CQelListDlg& pane = *job.dialog->m_listDlg;
        // Test and insertion run in one call on the pane's thread, so no other insertion made
        // there can come between them.
        if (pane.HasPackageRow(row.packageName)) return;
        {
            ImportListLock hold;
            g_vecPackages.push_back(record);
        }
        // Marked before the row is added, so that timer 2 does not find the row unmarked and queue
        // it without the user's start.
        if (job.askFirst) g_awaitingConfirmation.insert(row.taskId);
        pane.AddTaskRow(row);
        added = true;
    });
    return added ? Outcome::Added : Outcome::Skipped;
}

CString SizeTextOf(const std::wstring& path) {
    return Helper().MultiToWide(Helper().GetFileSizeText(path.c_str())).c_str();
}

// A missing icon does not stop the import: without icon bytes, a readable image or a PNG encoder
// no file is written, and the row keeps the icon path all the same.
void SaveIconPng(const std::wstring& gpkPath, const std::wstring& iconPath) {
    unsigned char* bytes = nullptr;
    const unsigned size = GetIconBuffer(gpkPath.c_str(), L"icon.png", &bytes);
    if (size == 0) return;
    std::unique_ptr<Gdiplus::Bitmap> image(Helper().BitmapFromMemory(bytes, static_cast<int>(size)));
    CLSID png;
    if (image && Helper().GetEncoderClsid(L"image/png", &png) >= 0) image->Save(iconPath.c_str(), &png, nullptr);
    FreeIconBuffer(bytes);
}

Outcome ImportGpk(ImportJob& job, const std::wstring& path) {
    const std::wstring icons = ProgramDataFolder(L"icon");
    if (icons.empty()) return Outcome::NoFolder;
    // This record is shared by all GPK imports and has no lock of its own here; the import lock
    // held by the thread keeps two batches from filling it at once.
    QelGpkSpace::QelGpkInfoElement& info = *g_pGpkInfo;
    ZeroMemory(&info, sizeof info);
    ResetGpkInfo(info);
    if (ParseGpkInfo(path.c_str(), &info) != 1) return Outcome::Skipped;
    // What the row needs is copied out before FreeGpkInfo releases the manifest record; info must
    // not be read after that call.
    const CString label = info.label, packageName = info.updateInfo.packageName;
    const CString versionName = info.updateInfo.versionName, dataFolder = info.copyPath;
    const int versionCode = info.updateInfo.versionCode;
    const long long fileSize = static_cast<long long>(info.fileSize);
    FreeGpkInfo(&info);
    // Asked before the icon is written, so a package that already has a row leaves no new icon
    // file.
    if (HasPackageRow(job, packageName)) return Outcome::Skipped;

    const std::wstring iconPath = ImportIconPath(icons, packageName.GetString(), versionName.GetString());
    SaveIconPng(path, iconPath);

    appInfostr record;
    {
        std::lock_guard<std::mutex> hold(CurrentPackageLock());
        appInfostr& current = g_CurPackage;
        current.displayName = label;
        current.packagePath = path.c_str();
        current.packageName = packageName;
        current.icon = iconPath.c_str();
        current.fileSize = current.gpkFileSize = fileSize;
        current.versionText = current.versionName = versionName;
        current.versionCode = versionCode;
        current.type = L"gpk";
        current.dataFolder = dataFolder;
        // For a package named "com.a" this is the folder "~com.a" within the program's folder.
        current.extractFolder = (Helper().GetAppDir() + L"\\~" + packageName.GetString()).c_str();
        current.isGpk = 1;
        record = current;
    }

    _tagTaskInfo row = WaitingPackageRow(record, L"gpk", path);
    row.sizeText = SizeTextOf(path);
    return AddImportedRow(job, row, record);
}

Outcome ImportApk(ImportJob& job, const std::wstring& path) {
    appInfostr record;
    std::wstring iconPath;
    {
        // The lock spans parsing, copying and icon extraction, since all three work on
        // g_CurPackage. Released in between, another writer could put a different package there
        // and its icon would be saved under this one's name. The early returns release it too.
        std::lock_guard<std::mutex> hold(CurrentPackageLock());
        if (!AaptParseApkBadging(path.c_str())) return Outcome::Unreadable;
        record = g_CurPackage;
        const std::wstring icons = ProgramDataFolder(L"icon");
        if (icons.empty()) return Outcome::NoFolder;
        iconPath = ImportIconPath(icons, record.packageName.GetString(), record.versionName.GetString());
        // The icon entry is read from the current record.
        Helper().ExtractPackageIcon(Helper().WideToAnsi(iconPath.c_str()));
    }
    if (HasPackageRow(job, record.packageName)) return Outcome::Skipped;

    // The row shows the bare version, the record's text carries a caption.
    _tagTaskInfo row = WaitingPackageRow(record, L"apk", path);
    row.versionName = record.versionName;
    row.iconPath = iconPath.c_str();
    row.size = static_cast<int>(record.fileSize & 0xFFFFFFFF);
    row.versionCode = record.versionCode;
    row.sizeText = SizeTextOf(path);
    return AddImportedRow(job, row, record);
}

Outcome ImportGsv(ImportJob& job, const std::wstring& path) {
    const std::wstring app = Helper().GetAppDir();
    if (!EnsureFolder(app + L"\\temp")) return Outcome::NoFolder;
    // The task id and the time text together keep the database names of different imports apart in
    // the shared temp folder.
    const std::wstring database = std::to_wstring(NextTaskId()) + Helper().GetTimeText() + L".db";
    auto info = std::make_unique<QelGpkSpace::QelGpkInfoElement>();
    ZeroMemory(info.get(), sizeof *info);
    // The save's path and the database name go in as one argument; the same name is read back from
    // the temp folder below.
    if (!ParseGsvInfo((path + L"\\" + database).c_str(), info.get())) return Outcome::Skipped;

    // The save reader fills a copy of the current record, which then takes
    // the copy's values; a database that names no game must not pass for
    // the package the previous import read.
    appInfostr record;
    {
        std::lock_guard<std::mutex> hold(CurrentPackageLock());
        record = g_CurPackage;
    }
    record.packageName.Empty();
    // Runs without the lock, as it works on the local copy only. The current record is replaced
    // afterwards in one step.
    ReadGsvRecord(Helper().WideToAnsi((app + L"\\temp\\" + database).c_str()), path, record);
    {
        std::lock_guard<std::mutex> hold(CurrentPackageLock());
        g_CurPackage = record;
    }
    // The package name was emptied before reading, so an empty one here means that the database
    // named no game.
    if (record.packageName.IsEmpty() || HasPackageRow(job, record.packageName)) return Outcome::Skipped;

    _tagTaskInfo row = WaitingPackageRow(record, L"gsv", path);
    row.sizeText = record.saveSizeText;
    return AddImportedRow(job, row, record);
}

Outcome ImportOne(ImportJob& job, const std::wstring& path) {
    switch (ImportKindOf(path)) {
        case ImportKind::Gpk: return ImportGpk(job, path);
        case ImportKind::Apk: return ImportApk(job, path);
        case ImportKind::Gsv: return ImportGsv(job, path);
        // OnCopyData passes its path on without looking at the kind, so a file of another kind can
        // get this far and is dropped here.
        default: return Outcome::Skipped;
    }
}

// The row carries only its state text. It names no package, so it skips the duplicate test and
// gets no pending-import entry.
void AddFailureRow(ImportJob& job) {
    _tagTaskInfo row;
    row.state = L"文件解析失败！";
    job.dialog->m_listDlg->RunOnPaneThread([&] { job.dialog->m_listDlg->AddTaskRow(row); });
}

}  // namespace

int ImportThreadsRunning() { return static_cast<int>(g_importsRunning); }

bool AwaitsImportConfirmation(int taskId) { return g_awaitingConfirmation.count(taskId) != 0; }

void ConfirmImportedRow(int taskId) { g_awaitingConfirmation.erase(taskId); }

// Tells whether the sending window belongs to another process running this same program file,
// compared by full path without regard to case. Whatever fails on the way, including a null sender
// or a process that cannot be opened, counts as no, and the imported row then waits for the user.
bool SentByOwnSecondStart(HWND sender) {
    DWORD process = 0;
    if (!sender || !GetWindowThreadProcessId(sender, &process) || process == 0 ||
        process == GetCurrentProcessId())
        return false;
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (!handle) return false;
    wchar_t theirs[MAX_PATH * 2] = L"";
    DWORD length = MAX_PATH * 2;
    const bool named = QueryFullProcessImageNameW(handle, 0, theirs, &length) != 0;
    CloseHandle(handle);
    const std::wstring mine = ProgramPath();
    return named && !mine.empty() && lstrcmpiW(theirs, mine.c_str()) == 0;
}

void CQelPhoneManagerDlg::OnDropFiles(HDROP drop) {
    // Each drop or message starts its own batch; paths left in the list would otherwise be
    // imported with it.
    g_vecPendingImports.clear();
    // The index 0xFFFFFFFF asks for the number of dropped files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        wchar_t path[MAX_PATH] = L"";
        if (DragQueryFileW(drop, i, path, MAX_PATH) == 0) continue;
        if (ImportKindOf(path) != ImportKind::None) g_vecPendingImports.push_back(path);
    }
    // The paths are already copied into the list, so the drop handle can be released before the
    // import starts.
    DragFinish(drop);
    if (!g_vecPendingImports.empty()) StartImportThread();
    Default();
}

BOOL CQelPhoneManagerDlg::OnCopyData(CWnd* sender, COPYDATASTRUCT* data) {
    g_vecPendingImports.clear();
    if (!data) return Default() != 0;
    const CopyDataRequest request = ReadCopyDataRequest(data->lpData, data->cbData);
    // A download always asks the user first, whoever sent it.
    if (request.download) AddOutsideDownloadTask(request.text.c_str());
    if (!request.installPath.empty()) {
        g_strPendingPackage = request.installPath;
        g_vecPendingImports.push_back(request.installPath);
        // Must be set before StartImportThread, which takes the flag into the job and clears it. A
        // later drop therefore finds it false and its rows do not wait.
        g_nextImportAsksFirst = !SentByOwnSecondStart(sender ? sender->GetSafeHwnd() : nullptr);
        StartImportThread();
    }
    return Default() != 0;
}

bool CQelPhoneManagerDlg::StartImportThread() {
    auto* job = new ImportJob;
    job->dialog = this;
    // The swap leaves the window's list empty, and the thread reads only its own paths while the
    // window collects new ones.
    job->paths.swap(g_vecPendingImports);
    job->askFirst = g_nextImportAsksFirst;
    g_nextImportAsksFirst = false;
    // Counted before the thread exists, because a quick thread could otherwise count itself out
    // first. A failed start takes the count back and deletes the job, which no thread has taken
    // over.
    InterlockedIncrement(&g_importsRunning);
    if (!StartDetachedThread(&PackageImportThreadProc, job)) {
        InterlockedDecrement(&g_importsRunning);
        delete job;
        return true;
    }
    return true;
}

unsigned __stdcall PackageImportThreadProc(void* param) {
    std::unique_ptr<ImportJob> job(static_cast<ImportJob*>(param));
    ImportLock().Enter();
    unsigned result = 1;
    std::vector<std::wstring> unreadable;
    for (const std::wstring& path : job->paths) {
        const Outcome outcome = ImportOne(*job, path);
        if (outcome == Outcome::Unreadable) unreadable.push_back(path);
        // A folder that is missing for one file would be missing for the next as well. With three
        // paths and NoFolder on the second, the first keeps its row, a failure row is added, the
        // third is not read and the result is 0.
        if (outcome != Outcome::NoFolder) continue;
        AddFailureRow(*job);
        result = 0;
        break;
    }
    ImportLock().Leave();
    // Told once the lock is free, so the next import need not wait for the user.
    if (!unreadable.empty())
        ::MessageBoxW(job->dialog->m_hWnd, UnreadablePackagesText(unreadable).c_str(), kMainWindowTitle,
                      MB_OK | MB_ICONWARNING);
    // Counted out last, after the message box, so the count stays above zero for as long as the
    // thread uses the dialog.
    InterlockedDecrement(&g_importsRunning);
    return result;
}
