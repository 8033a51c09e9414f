// The install worker: puts one queued package onto the connected phone.
// It works on a copy of the row's record, never on the row itself: the row
// belongs to the task pane, which may drop it at any time. Its states and
// its move to the finished list go to the window posted, as the package
// library's progress goes, each with a copy of the row, so that the row
// takes them in the order they were made and ends with the worker's last
// word.

#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "QelGpk.h"
#include "main/QelPhoneManagerDlg.h"
#include "main/UserMessages.h"
#include "dskinlite.h"
#include "main/main_layout.h"
#include "helper/detached_thread.h"
#include "install/install_rules.h"
#include "adb/adb_commands.h"
#include "adb/adb_runner.h"
#include "agent/agent_protocol.h"
#include "agent/agent_provision.h"
#include "saves/backup_texts.h"
#include "device/phone_link_state.h"
#include "install/save_restore_rules.h"
#include "install/install_worker.h"


namespace {

CRITICAL_SECTION g_csInstall;
volatile LONG g_runningTaskId = 0;  // the worker's task id, 0 when none runs

struct InstallJob {
    HWND main = nullptr;
    _tagTaskInfo task;
};

// Lets go of everything the scheduler handed over; after this the worker
// touches no shared state.
void LeaveInstall() {
    LeaveCriticalSection(&g_csInstall);
    DeleteCriticalSection(&g_csInstall);
    InterlockedExchange(&g_runningTaskId, 0);
}

// The states posted and not yet taken by the task pane.
std::mutex g_postedLock;
std::list<_tagTaskInfo> g_postedStates;

// Posts a copy of the row, which the window hands back once it has taken it.
void PostRow(const InstallJob& job, UINT message) {
    const _tagTaskInfo* posted;
    {
        std::lock_guard<std::mutex> hold(g_postedLock);
        g_postedStates.push_back(job.task);
        posted = &g_postedStates.back();
    }
    if (!PostMessageW(job.main, message, reinterpret_cast<WPARAM>(posted), job.task.taskId))
        ReleasePostedInstallState(posted);
}

void ShowState(InstallJob& job, const CString& state) {
    job.task.state = state;
    PostRow(job, UM_INSTALL_PROGRESS);
}

// Posted behind the states, so that the row shows each of them before it
// moves to the finished list; sent, it would overtake them.
void MoveToFinished(const InstallJob& job) { PostRow(job, UM_REMOVE_TASK); }

void TasksChanged(const InstallJob& job) { PostMessageW(job.main, UM_TASKS_CHANGED, 0, 0); }

// Removes the pending-import entry of `path`; the count of entries left.
size_t RemovePendingImport(const CString& path) {
    ImportListLock hold;
    for (auto it = g_vecPackages.begin(); it != g_vecPackages.end(); ++it)
        if (it->packagePath == path) {
            g_vecPackages.erase(it);
            break;
        }
    return g_vecPackages.size();
}

size_t PendingImportCount() {
    ImportListLock hold;
    return g_vecPackages.size();
}

// The package library's manifest reader allocates the record's lists.
struct GpkInfoRelease {
    void operator()(QelGpkSpace::QelGpkInfoElement* info) const {
        FreeGpkInfo(info);
        delete info;
    }
};

void CopyCut(wchar_t* field, size_t width, const CString& text) {
    wcsncpy(field, text, width - 1);
    field[width - 1] = 0;
}

void SendStatistics(const InstallJob& job, const QelGpkSpace::QelGpkInfoElement& info, const CString& typeFound,
                    size_t pending, time_t start, time_t end, const std::string& result) {
    CCommonHelper helper;
    const _tagAdbPhoneProps props = CopyAdbPhoneProps();
    const std::string texts[11] = {props.installResult, props.phoneName, props.screenDensity, props.cpuPlatform,
                                   props.sdkLevel,      props.imei,      props.wifiMac,       props.dataTotal,
                                   props.dataFree,      props.sdcardTotal, props.sdcardFree};
    InstallStatistics stat;
    stat.pendingCount = static_cast<unsigned>(pending + 1);
    stat.startTime = static_cast<unsigned>(start);
    stat.duration = static_cast<unsigned>(end - start);
    stat.packageName = helper.WideToMulti(info.updateInfo.packageName);
    stat.versionName = helper.WideToMulti(info.updateInfo.versionName);
    stat.typeFound = helper.WideToMulti(static_cast<const wchar_t*>(typeFound));
    stat.size = static_cast<unsigned>(job.task.size);
    stat.versionCode = static_cast<unsigned>(job.task.versionCode);
    stat.result = result;
    stat.appVersion = helper.WideToMulti(static_cast<const wchar_t*>(g_strAppVersion));
    helper.PostStatistics(InstallStatisticsLine(stat, texts));
}

// Result 1: the row moves to the finished list through UM_REMOVE_TASK.
void FinishInstalled(InstallJob& job, const QelGpkSpace::QelGpkInfoElement& info, bool gpk) {
    if (gpk) job.task.versionCode = info.updateInfo.versionCode;
    job.task.date = CCommonHelper().GetDateText().c_str();
    ShowState(job, L"安装成功！");
    MoveToFinished(job);
}

unsigned InstallPackage(InstallJob& job, bool gpk) {
    CCommonHelper helper;
    const CString typeFound = job.task.type;
    job.task.type = gpk ? L"gpk" : L"apk";
    std::unique_ptr<QelGpkSpace::QelGpkInfoElement, GpkInfoRelease> info(new QelGpkSpace::QelGpkInfoElement);
    ResetGpkInfo(*info);
    CopyCut(info->label, 128, job.task.name);
    CopyCut(info->updateInfo.packageName, 128, job.task.packageName);
    CopyCut(info->updateInfo.versionName, 64, job.task.versionName);
    if (gpk) ParseGpkInfo(job.task.filePath, info.get());
    auto request = std::make_unique<QelInstallCallBack>();
    CopyCut(request->packagePath, 260, job.task.filePath);
    request->packageType = gpk ? 0 : 1;
    request->installToCard = 1;
    request->taskId = job.task.taskId;
    request->info = info.get();
    const CString packagePath = request->packagePath;

    ShowState(job, L"正在检测安装环境...");
    SetTaskID(job.task.taskId);
    std::string phoneText = CopyAdbPhoneProps().installResult;
    const time_t start = time(nullptr);
    unsigned result = InstallApkOrGpk(request.get(), nullptr, phoneText, 0);
    const time_t end = time(nullptr);
    if (result == 1) {
        FinishInstalled(job, *info, gpk);
        const size_t pending = RemovePendingImport(packagePath);
        TasksChanged(job);
        LeaveInstall();
        SendStatistics(job, *info, typeFound, pending, start, end, "successsful");
        return 1;
    }
    SendStatistics(job, *info, typeFound, PendingImportCount(), start, end, std::to_string(result));
    CString state = InstallResultText(result).c_str();
    if (result == 22) {
        CCerConflict question;
        if (question.DoModal() == IDOK) {
            AdbUninstallPackage(helper.WideToMulti(static_cast<const wchar_t*>(job.task.packageName)).c_str(), "");
            auto again = std::make_unique<QelInstallCallBack>(*request);
            if (InstallApkOrGpk(again.get(), nullptr, phoneText, 1) == 1) {
                FinishInstalled(job, *info, gpk);
                RemovePendingImport(packagePath);
                TasksChanged(job);
                LeaveInstall();
                return 1;
            }
            state = L"安装失败！";
        }
    }
    ShowState(job, state);
    RemovePendingImport(packagePath);
    TasksChanged(job);
    LeaveInstall();
    return 0;
}

// --- The restore of a game save (.gsv) -------------------------------------------

const int kPushIdleMs = 60000;
const DWORD kAgentPollMs = 1000;
const int kAgentPolls = 300;
const int kNoAgentAnswer = 2;

// The save pushed under the name of the moment, within its folder; the
// path it has now (the old one when it keeps its name).
std::wstring RenameForPush(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos || slash == 0) return path;
    const std::wstring folder = path.substr(0, slash + 1);
    const std::wstring name = FreeArchiveName(static_cast<unsigned long>(time(nullptr)), [&](const std::wstring& n) {
        return GetFileAttributesW((folder + n).c_str()) != INVALID_FILE_ATTRIBUTES;
    });
    return MoveFileW(path.c_str(), (folder + name).c_str()) ? folder + name : path;
}

void RenameBack(InstallJob& job, const std::wstring& pushed, const CString& original) {
    if (pushed != original.GetString()) MoveFileW(pushed.c_str(), original);
    job.task.filePath = original;
}

// False when there is no adb, when its process did not start, when it
// ended without a word (ended from outside, say) or when the push printed
// "failed": a save that never reached the phone is no restore to ask for.
bool PushSave(const std::wstring& path) {
    CCommonHelper helper;
    const std::wstring adb = helper.GetAdbPath();
    if (adb.empty()) return false;
    int errorClass = 0;
    std::string output;
    const int started =
        RunAdbCommand(SavePushCommand(adb, g_strDeviceSerial, path).c_str(), &errorClass, &output, kPushIdleMs);
    return started && !output.empty() && output.find("failed") == std::string::npos;
}

// The agent's answer to "pushGsvFile", or 2 when none came in time.
int AskAgentToRestore(const InstallJob& job, const std::wstring& pushed) {
    CCommonHelper helper;
    const std::string title = helper.WideToMulti(helper.GetFileTitle(pushed));
    const std::string line =
        qel_phone_link::AgentRequestLine(qel_phone_link::AgentEvent::kPushGsvFile, SavePhonePath(title));
    g_nAgentPushSaveResult = 0;
    SendMessageW(job.main, UM_PUSH_SAVE_REQUEST, reinterpret_cast<WPARAM>(line.c_str()), job.task.taskId);
    for (int polls = 0; g_nAgentPushSaveResult == 0; ++polls) {
        if (polls > kAgentPolls) g_nAgentPushSaveResult = kNoAgentAnswer;
        else Sleep(kAgentPollMs);
    }
    return g_nAgentPushSaveResult;
}

unsigned RestoreSave(InstallJob& job) {
    job.task.type = L"gsv";
    const CString original = job.task.filePath;
    const std::wstring pushed = RenameForPush(original.GetString());
    job.task.filePath = pushed.c_str();
    ShowState(job, L"正在安装...");
    if (!PushSave(pushed)) {
        RenameBack(job, pushed, original);
        ShowState(job, L"安装失败！");
        TasksChanged(job);
        RemovePendingImport(original);
        LeaveInstall();
        return 0;
    }
    EnsureAgentAppOnPhone();
    const int result = AskAgentToRestore(job, pushed);
    RenameBack(job, pushed, original);
    if (result == 1) job.task.date = CCommonHelper().GetDateText().c_str();
    ShowState(job, SaveRestoreText(result).c_str());
    TasksChanged(job);
    if (result == 1) MoveToFinished(job);
    RemovePendingImport(original);
    LeaveInstall();
    return result == 1 ? 1 : 0;
}

}  // namespace

int InstallWorkerTaskId() { return static_cast<int>(g_runningTaskId); }

void ReleasePostedInstallState(const _tagTaskInfo* record) {
    std::lock_guard<std::mutex> hold(g_postedLock);
    for (auto it = g_postedStates.begin(); it != g_postedStates.end(); ++it)
        if (&*it == record) {
            g_postedStates.erase(it);
            return;
        }
}

LastingLock& ImportListLock::Lock() {
    static LastingLock lock;
    return lock;
}

int CQelPhoneManagerDlg::StartInstallWorker(_tagTaskInfo* row) {
    if (!row || InterlockedCompareExchange(&g_runningTaskId, row->taskId, 0) != 0) return 0;
    InitializeCriticalSection(&g_csInstall);
    auto* job = new InstallJob;
    job->main = m_hWnd;
    job->task = *row;
    if (!StartDetachedThread(&InstallWorkerThreadProc, job)) {
        DeleteCriticalSection(&g_csInstall);
        InterlockedExchange(&g_runningTaskId, 0);
        delete job;
        return 0;
    }
    return 1;
}

unsigned __stdcall InstallWorkerThreadProc(void* param) {
    std::unique_ptr<InstallJob> job(static_cast<InstallJob*>(param));
    EnterCriticalSection(&g_csInstall);
    CCommonHelper helper;
    if (job->task.filePath.IsEmpty()) {
        TasksChanged(*job);
        LeaveInstall();
        return 0;
    }
    const std::wstring path = static_cast<const wchar_t*>(job->task.filePath);
    job->task.sizeText = helper.AnsiToWide(helper.GetFileSizeText(path.c_str()).c_str()).c_str();
    job->task.size = static_cast<int>(helper.GetFileSize(path.c_str()));
    const size_t dot = path.rfind(L'.');
    const CString ext = dot == std::wstring::npos ? CString() : CString(path.substr(dot + 1).c_str());
    const bool apk = ext.CompareNoCase(L"apk") == 0, gpk = ext.CompareNoCase(L"gpk") == 0;
    const bool gsv = ext.CompareNoCase(L"gsv") == 0;
    if (!apk && !gpk && !gsv) {
        ShowState(*job, L"安装失败！");
        TasksChanged(*job);
        LeaveInstall();
        return 0;
    }
    helper.KillProcessByName(L"qel_adb.exe");
    Sleep(500);
    SetTaskID(job->task.taskId);
    return gsv ? RestoreSave(*job) : InstallPackage(*job, gpk);
}

// --- The signature-conflict question --------------------------------------------------

BOOL CCerConflict::OnInitDialog() {
    CDialogEx::OnInitDialog();
    m_shadow.AttachToDialog(m_hWnd);
    dsSkinWindow(m_hWnd, DS_KIND_DIALOG, L"cerdialog", 0);
    const SkinnedControlPlace buttons[] = {{1029, DS_KIND_BUTTON, L"btn_cer_ok", 110, 140, 82, 32},
                                           {1030, DS_KIND_BUTTON, L"btn_cer_cancel", 205, 140, 82, 32}};
    SkinAndPlaceControls(m_hWnd, buttons);
    PostMessage(WM_EXITSIZEMOVE, 0, 0);
    return TRUE;
}

const MessageMap* CCerConflict::GetMessageMap() const {
    static const MessageMap map{CDialogEx::GetMessageMap(),
                                {msgmap::OnCommand(1029, &CCerConflict::OnUninstall),
                                 msgmap::OnCommand(1030, &CCerConflict::OnKeep)}};
    return &map;
}
