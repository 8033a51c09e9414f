// The list of the phone's installed games both save dialogs offer: one
// skinned column, a row an installed game, each row owning a copy of its
// record until the row goes.
#pragma once

#include "QelTaskInfo.h"
#include "classlib.h"

// The list's one column, as wide as the list.
void AddGameColumn(CListCtrl& list);
// Fills the list anew from the main window's app list, leaving out the
// apps just uninstalled; no row starts ticked.
void FillGameRows(CListCtrl& list);
// The record of a row, or null.
_tagTaskInfo* GameRow(const CListCtrl& list, int row);
// The loading animation gives way to the filled list.
void ShowGameRows(HWND dialog, int listId, int loadingId);
// The column narrows when a scroll bar comes and widens when it goes.
void GameRowInserted(CListCtrl& list);
void GameRowDeleted(CListCtrl& list, const NMHDR* notify);

// While it runs, the list gives way to the loading animation until the main
// window has listed the phone's apps, then the dialog is sent readyMessage.
class InstalledGamesWait {
public:
    InstalledGamesWait() = default;
    InstalledGamesWait(const InstalledGamesWait&) = delete;
    InstalledGamesWait& operator=(const InstalledGamesWait&) = delete;
    ~InstalledGamesWait() { Stop(); }

    void Start(HWND dialog, int listId, int loadingId, UINT readyMessage);
    void Stop();

private:
    HANDLE m_thread = nullptr;
    HANDLE m_stop = nullptr;  // set to end the thread's wait
};
