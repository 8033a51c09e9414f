// The task pane: a child dialog of the main window listing downloads,
// queued and running installs and save restores (in-progress list 1019) and
// finished ones (list 1020). Each row's item data is a heap copy of its
// _tagTaskInfo, owned by the row; rows are found by task id, never by place.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "QelTaskInfo.h"
#include "frame/WndShadow.h"
#include "classlib.h"
#include "main/resource.h"

class CQelListDlg : public CDialogEx {
public:
    enum { IDD = IDD_TASK_PANE };
    explicit CQelListDlg(CWnd* mainDialog) : CDialogEx(IDD, mainDialog) {}

    // Deletes the folder with all it holds, read-only files included. A
    // link, the folder itself or one inside it, is removed as a link: what
    // it points to is not the program's. True when the folder is gone.
    static bool DeleteFolderTree(const std::wstring& folder);

    void AddTaskRow(_tagTaskInfo row);
    // Nothing when a finished row of that name exists.
    void AddFinishedRow(_tagTaskInfo row);
    void RedrawTaskRow(int row);
    void RedrawFinishedRow(int row);
    void RemoveTaskRow(int row);
    void RemoveFinishedRow(int row);
    // An in-progress row of that package and version (exact comparison).
    bool HasTaskRow(const CString& packageName, const CString& versionName) const;
    // An in-progress row of that package, whatever its version.
    bool HasPackageRow(const CString& packageName) const;
    // The in-progress row of that task, or -1.
    int TaskRowOf(int taskId) const;
    // Changes each in-progress row of that task and redraws it; false when
    // there is none.
    bool ChangeTaskRows(int taskId, const std::function<void(_tagTaskInfo&)>& change);
    // Runs work on the pane's thread and waits for it: a worker thread
    // changes the lists only this way, so no row changes under the timers.
    void RunOnPaneThread(const std::function<void()>& work);
    // InstallBusy: whether a row is checking, installing, unpacking or copying.
    void UpdateInstallBusy();
    // Rewrites the three task files on a thread of its own.
    void StartTaskFileWriter();
    // The row records of both lists, for the task files.
    void Snapshot(std::vector<_tagTaskInfo>& inProgress, std::vector<_tagTaskInfo>& finished) const;

    CListCtrl m_listDownload;  // 1019, in progress
    CListCtrl m_listFinish;    // 1020, finished

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, 1019, m_listDownload);
        DDX_Control(pDX, 1020, m_listFinish);
    }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    const MessageMap* GetMessageMap() const override;

private:
    void OnDownloadingTab();
    void OnFinishedTab();
    void OnTaskRowInserted(NMHDR*, LRESULT*);
    void OnTaskRowDeleted(NMHDR*, LRESULT*);
    void OnFinishedRowInserted(NMHDR*, LRESULT*);
    void OnFinishedRowDeleted(NMHDR*, LRESULT*);
    void OnCheckAllTasks();
    void OnCheckAllFinished();
    // Ticks or clears every row as the list's check-all box says; false for
    // an empty list.
    bool CheckAllRows(CListCtrl& list, int box, const wchar_t* checkedItem, const wchar_t* normalItem);
    void OnStartChecked();
    void OnPauseChecked();
    void OnRemoveChecked();
    void OnRemoveCheckedFinished();
    void OnOpenFolder();
    void OnDestroy();
    void UpdateTaskButtons();
    void UpdateFinishedButtons();
    void StartTaskRow(int row);
    void PauseTaskRow(int row);
    void QueueInstallRow(int row);
    void ReinstallFinishedRow(int row);
    void OnSkinItemClick(int row, const std::wstring& item);
    _tagTaskInfo* TaskAt(int row) const;
    _tagTaskInfo* FinishedAt(int row) const;

    CWndShadow m_shadow;
};

// The remove confirmation (template 135): OK stores whether the downloaded
// file goes too.
class CRemoveDlg : public CDialogEx {
public:
    enum { IDD = IDD_REMOVE_CONFIRM };
    CRemoveDlg() : CDialogEx(IDD) {}

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    const MessageMap* GetMessageMap() const override;

private:
    void OnCloseButton() { EndDialog(IDCANCEL); }
    CWndShadow m_shadow;
};

// Set by CRemoveDlg, cleared by UM_REMOVE_TASK.
extern int g_bDeleteDownloadedFile;
// 1 hides CRemoveDlg's delete-file choice (a downloading row).
extern int g_bRemoveDownloadingRow;
