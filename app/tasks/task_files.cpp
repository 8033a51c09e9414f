// The three task files: rewritten from a snapshot of the task pane about
// once a second and when the pane goes, read once by the delayed start-up.
#include <windows.h>

#include <memory>

#include "helper/CommonHelper.h"
#include "main/QelPhoneManagerDlg.h"
#include "helper/detached_thread.h"
#include "helper/lasting_lock.h"
#include "tasks/QelListDlg.h"
#include "install/package_import.h"
#include "tasks/task_file_format.h"

namespace {

// Copies of the rows, so the writer thread touches neither the lists nor the records they own.
struct TaskFileSnapshot {
    std::vector<_tagTaskInfo> inProgress;
    std::vector<_tagTaskInfo> finished;
};

std::wstring TaskFilePath(const wchar_t* name) { return CCommonHelper().GetAppDir() + L"\\" + name; }

// One writer at a time; a request that comes while a write runs waits.
LastingLock& WriterLock() {
    static LastingLock lock;
    return lock;
}

// Turns a snapshot into the three files. A row whose downloading is 1 is stored as its download
// command alone, any other row in progress by its seven keys. The lines are built before the lock
// is taken, so that it covers just the writing.
void WriteTaskFiles(const TaskFileSnapshot& snapshot) {
    std::vector<std::wstring> downloads, installs, finished;
    for (const _tagTaskInfo& row : snapshot.inProgress) {
        if (row.downloading == 1) downloads.push_back(row.downloadCommand.GetString());
        else installs.push_back(InstallTaskLine(row));
    }
    for (const _tagTaskInfo& row : snapshot.finished) finished.push_back(FinishTaskLine(row));
    // ReplaceTaskFile uses one fixed ".new" name for each path, so two writers at once would
    // collide on it.
    WriterLock().Enter();
    ReplaceTaskFile(TaskFilePath(L"DownloadTask.dat"), EncodeTaskFile(downloads));
    ReplaceTaskFile(TaskFilePath(L"InstallTask.dat"), EncodeTaskFile(installs));
    ReplaceTaskFile(TaskFilePath(L"FinishTask.dat"), EncodeTaskFile(finished));
    WriterLock().Leave();
}

std::vector<std::wstring> ReadTaskFile(const wchar_t* name) {
    HANDLE file = CreateFileW(TaskFilePath(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    // A file that does not exist yet, or cannot be opened, reads as no rows.
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(file);
    return DecodeTaskFile(bytes);
}

}  // namespace

void CQelListDlg::Snapshot(std::vector<_tagTaskInfo>& inProgress, std::vector<_tagTaskInfo>& finished) const {
    // A package another program asked for and the user has not started is
    // not kept: after a restart it would pass for one the user queued.
    for (int row = 0; row < m_listDownload.GetItemCount(); ++row)
        if (const _tagTaskInfo* task = TaskAt(row); task && !AwaitsImportConfirmation(task->taskId))
            inProgress.push_back(*task);
    for (int row = 0; row < m_listFinish.GetItemCount(); ++row)
        if (const _tagTaskInfo* task = FinishedAt(row)) finished.push_back(*task);
}

unsigned __stdcall TaskFileWriterThreadProc(void* param) {
    // The thread owns the snapshot from here and frees it on return; when the thread cannot start,
    // StartTaskFileWriter deletes it.
    std::unique_ptr<TaskFileSnapshot> snapshot(static_cast<TaskFileSnapshot*>(param));
    WriteTaskFiles(*snapshot);
    return 0;
}

void CQelListDlg::StartTaskFileWriter() {
    auto* snapshot = new TaskFileSnapshot;
    Snapshot(snapshot->inProgress, snapshot->finished);
    if (!StartDetachedThread(&TaskFileWriterThreadProc, snapshot)) delete snapshot;
}

// Writes on the calling thread, after any writer that holds the lock, so the write is over before
// the records are freed below.
void CQelListDlg::OnDestroy() {
    TaskFileSnapshot snapshot;
    Snapshot(snapshot.inProgress, snapshot.finished);
    WriteTaskFiles(snapshot);
    for (CListCtrl* list : {&m_listDownload, &m_listFinish})
        for (int row = 0; row < list->GetItemCount(); ++row) {
            delete reinterpret_cast<_tagTaskInfo*>(list->GetItemData(row));
            // Cleared so that the list holds no pointer to a freed record.
            list->SetItemData(row, 0);
        }
}

void CQelPhoneManagerDlg::LoadTaskFiles() {
    for (const std::wstring& line : ReadTaskFile(L"InstallTask.dat")) LoadInstallTaskLine(line.c_str());
    for (const std::wstring& line : ReadTaskFile(L"DownloadTask.dat")) AddDownloadTask(line.c_str());
    for (const std::wstring& line : ReadTaskFile(L"FinishTask.dat")) LoadFinishTaskLine(line.c_str());
}

// Neither the id nor the state is in the file, so the row gets a new id and waits for its install
// again, however far it had come. A row whose package and version are already listed is dropped.
void CQelPhoneManagerDlg::LoadInstallTaskLine(const CString& line) {
    _tagTaskInfo row;
    if (!ReadInstallTaskLine(line.GetString(), row)) return;
    if (m_listDlg->HasTaskRow(row.packageName, row.versionName)) return;
    row.taskId = NextTaskId();
    row.state = L"等待安装";
    m_listDlg->AddTaskRow(row);
}

// Works like LoadInstallTaskLine, but adds each readable line without looking for a duplicate.
void CQelPhoneManagerDlg::LoadFinishTaskLine(const CString& line) {
    _tagTaskInfo row;
    if (!ReadFinishTaskLine(line.GetString(), row)) return;
    row.taskId = NextTaskId();
    row.state = L"安装完成";
    m_listDlg->AddFinishedRow(row);
}
