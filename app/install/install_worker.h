// The install worker's side that the scheduler and the task pane see.
#pragma once

#include <windows.h>

#include "frame/WndShadow.h"
#include "classlib.h"
#include "helper/lasting_lock.h"
#include "QelTaskInfo.h"

// The task id of the row the install worker holds, 0 while none runs; the
// task pane keeps that row until the worker has let go.
int InstallWorkerTaskId();

// The window has taken a row the install worker posted (a state, or the
// move to the finished list); records the package library posted stay with
// the library.
void ReleasePostedInstallState(const _tagTaskInfo* record);

// Held while the pending-import list (g_vecPackages) is read or changed.
class ImportListLock {
public:
    ImportListLock() { Lock().Enter(); }
    ~ImportListLock() { Lock().Leave(); }
    ImportListLock(const ImportListLock&) = delete;
    ImportListLock& operator=(const ImportListLock&) = delete;

private:
    static LastingLock& Lock();
};

// The signature-conflict question (template 136): OK uninstalls the
// installed app and installs again.
class CCerConflict : public CDialogEx {
public:
    enum { IDD = 136 };
    CCerConflict() : CDialogEx(IDD) {}

protected:
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

private:
    void OnUninstall() { EndDialog(IDOK); }
    void OnKeep() { EndDialog(IDCANCEL); }
    CWndShadow m_shadow;
};
