// Component updates from the update configuration: checks answered by
// window messages, downloads through the download engine, files verified
// against the configuration before anything is replaced.
#include "QelNet.h"

#include "QelGpk.h"
#include "QelUtils.h"
#include "core/counter_lock.h"
#include "core/host_messages.h"
#include "core/module_folder.h"
#include "download/safe_names.h"
#include "http/inet_manager.h"
#include "update/update_digest.h"

#include <cstdlib>
#include <memory>
#include <new>

using namespace qel_net;
using QelNetSpace::_QelUpdateType;
using QelNetSpace::_UpdateElement;

QelUpdateManager* QelUpdateManager::m_pUpdateManager = nullptr;

namespace {

const wchar_t kCheckFailed[] = L"检测更新失败，请检查您的网络！";
const wchar_t kDownloadFailed[] = L"下载新版本出错，请重试！";

// A null folder gives an empty path, so callers test the result for emptiness instead of testing
// the folder first.
std::wstring InFolder(const wchar_t* folder, const std::wstring& name) {
    return folder ? std::wstring(folder) + L"\\" + name : std::wstring();
}

// Sends a heap record; it is freed only when the host handled it in time.
template <typename Record>
void SendRecord(HWND window, UINT message, WPARAM wParam, Record* record, bool inLParam) {
    const LPARAM pointer = reinterpret_cast<LPARAM>(record);
    const bool handled = inLParam ? SendToHost(window, message, wParam, pointer)
                                  : SendToHost(window, message, static_cast<WPARAM>(pointer), 0);
    // A null or destroyed window can no longer read the record, so it is freed here too. For a
    // live window that did not handle the message in time the record stays allocated, because the
    // host may still reach the message later and follow the pointer.
    if (handled || !window || !IsWindow(window)) delete record;
}

std::unique_ptr<_UpdateElement> NewElement() { return std::unique_ptr<_UpdateElement>(new (std::nothrow) _UpdateElement{}); }

}  // namespace

// The instance is built on first use. A failed allocation returns null and leaves the pointer
// null, so the next call tries again. The static download callback reaches the object through this
// same pointer.
QelUpdateManager* QelUpdateManager::GetUpdateInstance() {
    if (!m_pUpdateManager) m_pUpdateManager = new (std::nothrow) QelUpdateManager;
    return m_pUpdateManager;
}

void QelUpdateManager::ReleaseUpdateInstance() {
    delete m_pUpdateManager;
    m_pUpdateManager = nullptr;
}

// The semaphore holds a single count, which lets one configuration download run at a time. The
// cancel event is manual-reset: once the destructor sets it, it stays set for every later wait.
QelUpdateManager::QelUpdateManager()
    : m_pendingLock(0),
      m_updatingLock(0),
      m_configPath{},
      m_configPathLock(0),
      m_hConfigSemaphore(CreateSemaphoreW(nullptr, 1, 1, nullptr)),
      m_hUpdateCancel(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

// The order matters. The cancel event is set first so that a running configuration download can
// end early; the semaphore is then waited for because _DownloadConfig holds it until its last
// step. Only after that can the two handles it uses be closed. The configuration file is deleted
// last, so it does not outlive the manager.
QelUpdateManager::~QelUpdateManager() {
    SetEvent(m_hUpdateCancel);
    StopWork();
    WaitForSingleObject(m_hConfigSemaphore, INFINITE);
    CloseHandle(m_hUpdateCancel);
    CloseHandle(m_hConfigSemaphore);
    ClearUpdatingTaskList();
    const std::wstring config = ConfigPath();
    if (!config.empty()) DeleteFileW(config.c_str());
}

// Returns a copy made under the lock, so the caller never reads the buffer while _DownloadConfig
// is writing a new path into it.
std::wstring QelUpdateManager::ConfigPath() {
    CounterLock hold(&m_configPathLock);
    return m_configPath;
}

// ---- checks ----

int QelUpdateManager::CheckUpdateConfig(_QelUpdateType type, _UpdateElement* element) {
    // The result is 1 when an update is wanted and 0 when there is none or the configuration
    // cannot tell. On the way the element is filled from the configuration, and callers go on to
    // use its Note, Path and Version.
    const std::wstring config = ConfigPath();
    if (!element || config.empty() || !FileExists(config) ||
        !QelUtilsBase::ReadUpdateConfig(type, element, config.c_str()))
        return 0;
    // The two data files carry no version to compare, so their content decides: a missing copy or
    // one with another digest needs the update. Version 0 is enough for the name because these
    // names do not contain it.
    if (type == QelNetSpace::QelUpdateVrbConfig || type == QelNetSpace::QelUpdateVrbCustom) {
        const std::wstring copy = InFolder(QelUtilsBase::GetQelAppDataDirPath(), GetFileNameFromUpdateType(type, 0));
        if (!FileExists(copy)) return 1;
        UpdateDigest digest;
        // The result needs no test: a failed read leaves the digest without an MD5,
        // FileMatchesDigest then returns false, and the update is reported as wanted.
        ReadUpdateDigest(config.c_str(), digest);
        return FileMatchesDigest(copy.c_str(), digest) ? 0 : 1;
    }
    if (type == QelNetSpace::QelUpdateInstallerSetup) return QelUtilsBase::GetQelInstallerVersion() < element->Version;
    if (type == QelNetSpace::QelUpdatePcClientSetup) return QelUtilsBase::GetQelPcClientVersion() < element->Version;
    if (type != QelNetSpace::QelUpdateMarketApp) return 0;
    QelInstallerSpace::QelMarketSetting market = {};
    std::wstring stored;
    if (QelUtilsBase::ReadMarketConfig(&market))
        stored = InFolder(QelUtilsBase::GetQelAppDataDirPath(), SafeFileComponent(market.Name, 259));
    std::unique_ptr<QelGpkSpace::QelGpkInfoElement> info(new (std::nothrow) QelGpkSpace::QelGpkInfoElement{});
    if (info && !stored.empty() && ParseApkInfo(stored.c_str(), info.get())) {
        // The number is copied out before FreeApkInfo gives up the parsed record. The configured
        // version is cut to a whole number for the comparison: 12.9 counts as 12, so a stored
        // package with code 12 is current, while 13.0 makes it outdated and the package is
        // deleted.
        const unsigned installed = static_cast<unsigned>(info->updateInfo.versionCode);
        FreeApkInfo(info.get());
        if (installed >= static_cast<unsigned>(static_cast<long long>(element->Version))) return 0;
        DeleteFileW(stored.c_str());
        return 1;
    }
    // Reached when the stored package is missing or cannot be parsed. The saved Downloaded mark is
    // cleared so that the settings do not go on claiming a package that is not usable.
    if (market.Downloaded == 1) {
        market.Downloaded = 0;
        QelUtilsBase::SaveMarketConfig(&market);
    }
    if (!stored.empty()) DeleteFileW(stored.c_str());
    return 1;
}

// With a configuration on disk the answer is sent within this call, on the caller's thread.
// Otherwise the request is queued and a download job is posted, and SendCheckResultMessageToUi
// answers it when that download ends.
void QelUpdateManager::CheckForUpdates(_QelUpdateType type, HWND window, unsigned int message) {
    const std::wstring config = ConfigPath();
    if (!config.empty() && FileExists(config)) {
        std::unique_ptr<_UpdateElement> element = NewElement();
        _QelUpdateCheckResult* answer = new (std::nothrow) _QelUpdateCheckResult{};
        if (!element || !answer) {
            delete answer;
            return;
        }
        answer->type = type;
        answer->status1 = 1;
        answer->status2 = CheckUpdateConfig(type, element.get());
        if (answer->status2 == 1) lstrcpynW(answer->text, element->Note, 4096);
        SendRecord(window, message, 0, answer, false);
        return;
    }
    {
        CounterLock hold(&m_pendingLock);
        // Queued before the job is posted, so the job finds the request when it collects the
        // waiting ones. The task id is -1 because a check has no download of its own.
        m_pendingChecks.push_back({type, window, message, -1});
    }
    DownloadUpdateConfig();
}

int QelUpdateManager::DownloadUpdateConfig() { return PostJob(QelJobDownloadConfig, 0, 0, nullptr); }

int QelUpdateManager::_DownloadConfig() {
    // A zero wait makes a second job return at once while a configuration download is running.
    // Requests queued before the running job takes its copy of the list are answered by that job.
    if (WaitForSingleObject(m_hConfigSemaphore, 0) != WAIT_OBJECT_0) return 0;
    wchar_t name[16] = {};
    // The requested length is 4 plus 0 to 5, so 4 to 9 characters, well within the 16 of the
    // buffer.
    if (!QelUtilsBase::GetRandString(name, 4 + static_cast<unsigned>(rand() % 6))) lstrcpyW(name, L"update");
    const wchar_t* folder = QelUtilsBase::GetQelDownloadPath();
    const std::wstring final_ = InFolder(folder, std::wstring(name) + L".tmp");
    const std::wstring part = final_ + L".part";
    int downloaded = 0;
    if (folder) {
        CQelInetManager client(&m_hUpdateCancel);
        downloaded = DownloadUpdateConfigFile(client, part.c_str());
    }
    // Only a whole configuration that reads is published; the last one
    // goes in every case, so a failed download leaves none.
    std::unique_ptr<_UpdateElement> probe = NewElement();
    if (downloaded && !(probe && QelUtilsBase::ReadUpdateConfig(QelNetSpace::QelUpdateVrbConfig, probe.get(), part.c_str())))
        downloaded = 0;
    if (downloaded && !MoveFileExW(part.c_str(), final_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        downloaded = 0;
    if (!downloaded) DeleteFileW(part.c_str());
    std::wstring previous;
    {
        CounterLock hold(&m_configPathLock);
        previous = m_configPath;
        // The path moves to the new name even after a failure. This run has placed no file there,
        // so the FileExists tests fail and the next CheckForUpdates starts another download
        // instead of using old data.
        lstrcpynW(m_configPath, final_.c_str(), 260);
    }
    // The fallback name can come up twice in a row. Then the rename has already replaced the old
    // file, and deleting the previous path would remove the new configuration.
    if (!previous.empty() && previous != final_) DeleteFileW(previous.c_str());
    // Answers go out before the semaphore is released, so no other download can swap the
    // configuration while the checks are reading it.
    SendCheckResultMessageToUi(downloaded);
    ReleaseSemaphore(m_hConfigSemaphore, 1, nullptr);
    return downloaded;
}

void QelUpdateManager::SendCheckResultMessageToUi(int downloaded) {
    std::list<_QelUpdateDownloadTask> answering;
    {
        CounterLock hold(&m_pendingLock);
        // The list is copied and the lock dropped before anything is sent. A send can wait for the
        // host, and a host that asks for another check meanwhile needs this lock.
        answering = m_pendingChecks;
    }
    for (const _QelUpdateDownloadTask& request : answering) {
        _QelUpdateCheckResult* answer = new (std::nothrow) _QelUpdateCheckResult{};
        std::unique_ptr<_UpdateElement> element = NewElement();
        if (!answer || !element) {
            delete answer;
            continue;
        }
        answer->type = request.type;
        answer->status1 = downloaded ? 1 : 0;
        if (downloaded) {
            answer->status2 = CheckUpdateConfig(request.type, element.get());
            if (answer->status2 == 1) lstrcpynW(answer->text, element->Note, 4096);
        } else {
            lstrcpynW(answer->text, kCheckFailed, 4096);
        }
        SendRecord(request.window, request.message, 0, answer, false);
    }
    CounterLock hold(&m_pendingLock);
    // New requests join at the back, so the first answering.size() entries are the ones just
    // worked through. If two were copied and a third arrived during the sending, two are removed
    // and the third stays.
    for (size_t i = 0; i < answering.size() && !m_pendingChecks.empty(); ++i) m_pendingChecks.pop_front();
}

// ---- downloads ----

int QelUpdateManager::ManualUpdateProcess(_QelUpdateType type, HWND window, unsigned int message, int) {
    std::unique_ptr<_UpdateElement> element = NewElement();
    if (!element || !CheckUpdateConfig(type, element.get())) return 0;
    const wchar_t* folder = QelUtilsBase::GetQelDownloadPath();
    const std::wstring fileName = GetFileNameFromUpdateType(type, element->Version);
    if (!folder || fileName.empty()) return 0;
    const std::wstring target = InFolder(folder, fileName);
    // Setup programs and the market package are looked for under their final name, the data files
    // with ".updatingfile" added.
    const bool setup = type == QelNetSpace::QelUpdateInstallerSetup || type == QelNetSpace::QelUpdatePcClientSetup ||
                       type == QelNetSpace::QelUpdateMarketApp;
    const std::wstring present = setup ? target : target + L".updatingfile";
    if (FileExists(present)) {
        // A file found in place is handed over only when it is the one the
        // configuration describes; anything else is fetched again.
        if (CheckDownloadFileMd5(present.c_str(), type)) {
            _QelUpdateCheckResult* answer = new (std::nothrow) _QelUpdateCheckResult{};
            if (!answer) return 0;
            answer->type = type;
            answer->status1 = answer->status2 = 1;
            lstrcpynW(answer->text, present.c_str(), 4096);
            SendRecord(window, message, 1, answer, true);
            return 1;
        }
        DeleteFileW(present.c_str());
    }
    long taskId = -1;
    // The list is held while the download starts, so its first report finds
    // the task listed.
    CounterLock hold(&m_updatingLock);
    const int started = QelDownloadManager2::StartDownload((std::wstring(folder) + L"\\").c_str(), fileName.c_str(),
                                                           element->Path, _DownloadUpdateFileCallBack, taskId,
                                                           nullptr, this);
    if (started) m_updatingTasks.push_back({type, window, message, static_cast<int>(taskId)});
    return started;
}

int QelUpdateManager::AutoDownloadQelMarket(int flag) { return PostJob(QelJobDownloadMarket, 0, flag, nullptr); }

int QelUpdateManager::_DownloadMarket(int flag) {
    QelInstallerSpace::QelMarketSetting market = {};
    std::unique_ptr<_UpdateElement> element = NewElement();
    if (!element) return 0;
    const std::wstring config = ConfigPath();
    // A nonzero flag asks only that the configuration has a market entry and so fetches the
    // package whatever is stored. With 0 the download needs CheckUpdateConfig to report an update,
    // and that check may delete the stored package.
    const int ready = flag ? QelUtilsBase::ReadUpdateConfig(QelNetSpace::QelUpdateMarketApp, element.get(), config.c_str())
                           : CheckUpdateConfig(QelNetSpace::QelUpdateMarketApp, element.get());
    if (!ready || !QelUtilsBase::ReadMarketConfig(&market)) return 0;
    const wchar_t* folder = QelUtilsBase::GetQelAppDataDirPath();
    const std::wstring name = SafeFileComponent(market.Name, 127);
    if (!folder || name.empty()) return 0;
    long taskId = -1;
    CounterLock hold(&m_updatingLock);
    const int started = QelDownloadManager2::StartDownload((std::wstring(folder) + L"\\").c_str(), name.c_str(),
                                                           element->Path, _DownloadUpdateFileCallBack, taskId,
                                                           nullptr, this);
    // No window is attached to an automatic download. SendRecord sees the null window and frees
    // the final record itself.
    if (started) m_updatingTasks.push_back({QelNetSpace::QelUpdateMarketApp, nullptr, 0, static_cast<int>(taskId)});
    return started;
}

// Runs for each report of the download engine. The host gets progress with wParam 0 and the final
// record with wParam 1. Reports for tasks that are not listed, and statuses other than the three
// named, are dropped. The task is copied from the list, so the list lock is not held during
// sending or file work.
void QelUpdateManager::_DownloadUpdateFileCallBack(long taskId, QelDownloadSpace::_QelDownloadStatus status,
                                                   const wchar_t* folder, const wchar_t* name, float done) {
    QelUpdateManager* self = m_pUpdateManager;
    if (!self) return;
    if (status != QelDownloadSpace::QelDownStatusDownloading && status != QelDownloadSpace::QelDownStatusFinished &&
        status != QelDownloadSpace::QelDownStatusFailed)
        return;
    _QelUpdateDownloadTask task;
    if (!self->GetUpdatingTaskFromId(static_cast<int>(taskId), task)) return;
    if (status == QelDownloadSpace::QelDownStatusDownloading) {
        // The fraction becomes a whole percentage: 0.5 is sent as 50.
        SendToHost(task.window, task.message, 0, static_cast<LPARAM>(done * 100));
        return;
    }
    std::unique_ptr<_UpdateElement> element = NewElement();
    if (!element) return;
    int placed = 0;
    std::wstring downloaded;
    const std::wstring config = self->ConfigPath();
    if (status == QelDownloadSpace::QelDownStatusFinished &&
        QelUtilsBase::ReadUpdateConfig(task.type, element.get(), config.c_str())) {
        // No separator is put between folder and name: the folders handed to StartDownload already
        // end in a backslash.
        downloaded = std::wstring(folder ? folder : L"") +
                     (name && name[0] ? std::wstring(name) : GetFileNameFromUpdateType(task.type, element->Version));
        if (!self->CheckDownloadFileMd5(downloaded.c_str(), task.type)) {
            DeleteFileW(downloaded.c_str());
        } else {
            // Placing depends on the type: data files are copied over their installed copy, the
            // market package is recorded in its settings, and setup programs stay where they are,
            // with only their path reported.
            switch (GetUpdateModeFromType(task.type)) {
            case QelUpdateReplaceFile: placed = self->ReplaceUpdateFile(downloaded.c_str(), task.type, element.get()); break;
            case QelUpdateMarketPackage: placed = self->SaveMarketConfig(name ? name : L""); break;
            default: placed = 1; break;
            }
        }
    }
    // The element that held the configuration entry is reused as the answer. release() passes its
    // ownership to SendRecord, which decides whether it can be freed.
    _UpdateElement* answer = element.release();
    answer->UpdateType = task.type;
    answer->Result = placed;
    answer->Status = 0;
    lstrcpynW(answer->Message, placed ? downloaded.c_str() : kDownloadFailed, 122);
    SendRecord(task.window, task.message, 1, answer, true);
}

int QelUpdateManager::CheckDownloadFileMd5(const wchar_t* path, _QelUpdateType) {
    UpdateDigest digest;
    // The configuration is read anew at each call, so a file is judged by the one in place now,
    // not the one its download started from. Without a usable MD5 there the result is 0.
    const std::wstring config = ConfigPath();
    return ReadUpdateDigest(config.c_str(), digest) && FileMatchesDigest(path, digest) ? 1 : 0;
}

int QelUpdateManager::ReplaceUpdateFile(const wchar_t* downloaded, _QelUpdateType type, _UpdateElement* element) {
    const std::wstring copy =
        InFolder(QelUtilsBase::GetQelAppDataDirPath(), GetFileNameFromUpdateType(type, element->Version));
    if (copy.empty() || !downloaded) return 0;
    // Written beside the copy, then renamed over it: the copy is the old
    // file or the new one, never a part of either.
    const std::wstring beside = copy + L".new";
    // FALSE lets the copy overwrite a ".new" file left by an interrupted run. The download itself
    // stays in place, and its path is what the host receives.
    if (!CopyFileW(downloaded, beside.c_str(), FALSE)) return 0;
    if (MoveFileExW(beside.c_str(), copy.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
    DeleteFileW(beside.c_str());
    return 0;
}

int QelUpdateManager::SaveMarketConfig(const wchar_t* name) {
    // The whole record is written anew: a freshly downloaded package counts as not yet installed.
    // The name saved here is what CheckUpdateConfig and _DownloadMarket read back later.
    QelInstallerSpace::QelMarketSetting market = {};
    lstrcpynW(market.Name, name, 260);
    market.Downloaded = 1;
    market.Installed = 0;
    return QelUtilsBase::SaveMarketConfig(&market);
}

bool QelUpdateManager::GetUpdatingTaskFromId(int taskId, _QelUpdateDownloadTask& task) {
    CounterLock hold(&m_updatingLock);
    for (const _QelUpdateDownloadTask& entry : m_updatingTasks)
        if (entry.taskId == taskId) {
            task = entry;
            return true;
        }
    return false;
}

void QelUpdateManager::ClearUpdatingTaskList() {
    std::list<_QelUpdateDownloadTask> running;
    {
        CounterLock hold(&m_updatingLock);
        // Swapping empties the list under the lock and lets the engine be called without it. A
        // callback that arrives meanwhile can take the lock, finds no task and returns.
        running.swap(m_updatingTasks);
    }
    for (const _QelUpdateDownloadTask& task : running) {
        long engineId = task.taskId;
        raw_StopDownload(engineId);
    }
}

std::wstring QelUpdateManager::GetFileNameFromUpdateType(_QelUpdateType type, double version) {
    wchar_t name[64] = {};
    switch (type) {
    case QelNetSpace::QelUpdateVrbConfig: return L"VrbConfig.dat";
    case QelNetSpace::QelUpdateVrbCustom: return L"VrbCustom.dat";
    // At most 63 characters are written into the zeroed buffer, so the last one remains a
    // terminator. Version 2.5 gives QelInstallerSetup_2.50.exe. An unknown type gives an empty
    // name, which ManualUpdateProcess refuses.
    case QelNetSpace::QelUpdateInstallerSetup: _snwprintf(name, 63, L"QelInstallerSetup_%.2f.exe", version); break;
    case QelNetSpace::QelUpdatePcClientSetup: _snwprintf(name, 63, L"QelPcClientSetup_%.2f.exe", version); break;
    case QelNetSpace::QelUpdateMarketApp: _snwprintf(name, 63, L"QelMarket_%.2f.apk", version); break;
    default: break;
    }
    return name;
}

QelUpdateManager::_QelUpdateMode QelUpdateManager::GetUpdateModeFromType(_QelUpdateType type) {
    switch (type) {
    case QelNetSpace::QelUpdateInstallerSetup:
    case QelNetSpace::QelUpdatePcClientSetup: return QelUpdateNothing;
    case QelNetSpace::QelUpdateMarketApp: return QelUpdateMarketPackage;
    default: return QelUpdateReplaceFile;
    }
}
