// The save list: the installed games of the phone to tick for a backup, the
// backup's progress and its result. Titled "Tobrelin备份列表", by which the
// main window finds it to report each game.
#pragma once

#include "QelTaskInfo.h"
#include "frame/WndShadow.h"
#include "classlib.h"
#include "saves/game_rows.h"
#include "saves/saves_resource.h"

// The title both save dialogs carry.
inline constexpr const wchar_t* kSaveListTitle = L"Tobrelin备份列表";

// Counters of the last backup, process-wide: reset by each backup.
struct BackupCounters {
    int done = 0;
    int failed = 0;
    int lastError = 0;
};
extern BackupCounters g_BackupCounters;

class CGsvList : public CDialogEx {
public:
    enum { IDD = IDD_GSV_LIST };
    explicit CGsvList(CWnd* parent = nullptr) : CDialogEx(IDD, parent) {}

    void ShowMode(int mode);  // 2 progress, 3 result
    void UpdateSelectionCount();
    void FillList();

    CListCtrl m_list;          // 1019
    CProgressCtrl m_progress;  // 1062

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnCancel() override;
    const MessageMap* GetMessageMap() const override;

private:
    LRESULT OnStart(WPARAM, LPARAM);
    LRESULT OnAppsReady(WPARAM, LPARAM);
    LRESULT OnBackupItemDone(WPARAM, LPARAM code);
    LRESULT OnBackupAllDone(WPARAM, LPARAM);
    void OnBackup();
    void OnViewSaves();
    void OnItemInserted(NMHDR* notify, LRESULT* result);
    void OnItemDeleted(NMHDR* notify, LRESULT* result);
    void ShowControl(int id, bool show);
    void SetItem(const wchar_t* item, const std::wstring& value);
    int SelectedGameCount() const;

    CWndShadow m_shadow;
    InstalledGamesWait m_fill;
};
