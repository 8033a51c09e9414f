// The task pane: a child dialog of the main window listing downloads,
// queued and running installs and save restores (in-progress list 1019) and
// finished ones (list 1020). Each row's item data is a heap _tagTaskInfo.
#pragma once

#include "classlib.h"
#include "resource.h"

class CQelListDlg : public CDialogEx {
public:
    enum { IDD = IDD_TASK_PANE };
    explicit CQelListDlg(CWnd* mainDialog) : CDialogEx(IDD, mainDialog) {}

    // Deletes the folder with all it holds, read-only files included; the
    // path is in the ANSI code page.
    static void DeleteFolderTree(const char* path);

    CListCtrl m_listDownload;  // 1019, in progress
    CListCtrl m_listFinish;    // 1020, finished

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, 1019, m_listDownload);
        DDX_Control(pDX, 1020, m_listFinish);
    }
};
