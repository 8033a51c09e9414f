// A download command becomes a task row with its download and icon threads.
#include <windows.h>

#include "main/QelPhoneManagerDlg.h"
#include "helper/detached_thread.h"
#include "tasks/QelListDlg.h"
#include "tasks/download_command.h"
#include "tasks/download_folder.h"
#include "places/folders.h"

void CQelPhoneManagerDlg::AddDownloadTask(CString command) {
    const std::wstring text = command.GetString();
    DownloadCommand parsed;
    // A line break would split the row in DownloadTask.dat; the type decides
    // what the file is and how it is installed.
    if (text.find_first_of(L"\r\n") != std::wstring::npos || !ParseDownloadCommand(text, parsed) ||
        !IsPackageType(parsed.type))
        return;
    if (m_listDlg->HasTaskRow(parsed.packageName.c_str(), parsed.versionName.c_str())) return;
    const std::wstring folder = DownloadFolder();
    if (!folder.empty() && !IsFolder(folder)) {
        ::MessageBoxW(m_hWnd, L"保存路径不存在,请重新设置!", kMainWindowTitle, MB_OK | MB_ICONWARNING);
        return;
    }
    auto* task = new _tagTaskInfo;
    task->taskId = NextTaskId();
    task->name = parsed.name.c_str();
    task->type = parsed.type.c_str();
    task->sizeText = parsed.sizeText.c_str();
    task->packageName = parsed.packageName.c_str();
    task->versionName = parsed.versionName.c_str();
    task->url = parsed.url.c_str();
    task->iconUrl = parsed.iconUrl.c_str();
    task->downloadCommand = command;
    task->state = L"等待下载";
    if (task->url.IsEmpty()) {
        delete task;
        return;
    }
    m_listDlg->AddTaskRow(*task);
    // The record stays for the program's life: the threads and their
    // messages point to it.
    if (task->iconUrl.Find(L"http") >= 0) StartDetachedThread(&TaskIconThreadProc, task);
    StartDetachedThread(&DownloadThreadProc, task);
}

void CQelPhoneManagerDlg::AddOutsideDownloadTask(CString command) {
    DownloadCommand parsed;
    if (!ParseDownloadCommand(command.GetString(), parsed)) return;
    const CString question = CString(L"是否下载“") + parsed.name.c_str() + L"”？";
    if (::MessageBoxW(m_hWnd, question, kMainWindowTitle, MB_YESNO | MB_ICONQUESTION) == IDYES)
        AddDownloadTask(command);
}

LRESULT CQelPhoneManagerDlg::OnAddDownloadTaskMessage(WPARAM wParam, LPARAM) {
    if (wParam) AddDownloadTask(CString(reinterpret_cast<const wchar_t*>(wParam)));
    return 0;
}
