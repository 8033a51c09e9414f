// The share dialog: the user picks one installed game, names and describes
// its save; the dialog has it backed up, uploads it and offers the share.
// Titled "Tobrelin备份列表" like the backup list, so the backup's notices
// reach whichever of the two is open.
#pragma once

#include "frame/WndShadow.h"
#include "classlib.h"
#include "main/resource.h"
#include "netsaves/share_dialog_resource.h"
#include "saves/game_rows.h"

class CGsvListNet : public CDialogEx {
public:
    enum { IDD = IDD_GSV_LIST_NET };
    explicit CGsvListNet(CWnd* parent = nullptr);

    LRESULT OnStart(WPARAM wParam, LPARAM lParam);
    LRESULT OnBackupItemDone(WPARAM wParam, LPARAM lParam);
    LRESULT OnBackupAllDone(WPARAM wParam, LPARAM lParam);
    void SelectGame(int row);
    void OnUpload();
    void OnShare();
    // 2 the form, 3 making the save, 4 the result.
    void ShowMode(int mode);

    CListCtrl m_list;          // 1027
    CProgressCtrl m_progress;  // 1073

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    const MessageMap* GetMessageMap() const override;

private:
    LRESULT OnGamesReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnUploadDone(WPARAM wParam, LPARAM lParam);
    void OnItemInserted(NMHDR* notify, LRESULT* result);
    void OnItemDeleted(NMHDR* notify, LRESULT* result);

    CWndShadow m_shadow;
    InstalledGamesWait m_fill;
};
