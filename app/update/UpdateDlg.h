// The self-update dialog (template 134): checks the update service, offers
// a newer version with its notes, downloads the setup with the download
// engine and starts it once it matches what the service announced and is
// signed by the running program's own signer.
#pragma once

#include <memory>

#include "frame/WndShadow.h"
#include "classlib.h"
#include "main/resource.h"
#include "update/self_update_rules.h"
#include "update/self_update_session.h"

// One check of the update service: "/pc/qel_helper_update.php" on the API
// host. has_update is 1 when it names a newer version than this program's.
UpdateInfo CheckForUpdate();

// Starts the session's download thread; when no thread can be made the
// session learns that none runs, and the dialog stays as it is.
void StartSelfUpdateDownload(const std::shared_ptr<SelfUpdateSession>& session);

// Self-update download threads started and not yet ended.
int SelfUpdateDownloadsRunning();

// Removes "QelSetup.exe" and its partial data from the update folder: what
// a download ended before its check leaves there is never started by hand.
void DiscardSetupDownload();

class CUpdateDlg : public CDialogEx {
public:
    enum { IDD = IDD_SELF_UPDATE };
    CUpdateDlg() : CDialogEx(IDD) {}

    UpdateInfo CheckForUpdate() { return ::CheckForUpdate(); }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;      // button 1 "更新"
    void OnCancel() override;  // button 2 "取消"
    const MessageMap* GetMessageMap() const override;

private:
    LRESULT OnUpdateStart(WPARAM wParam, LPARAM lParam);
    LRESULT OnUpdateProgress(WPARAM wParam, LPARAM lParam);
    void SetCue(const wchar_t* text);
    void Show(int id, bool visible);
    void EndSession();

    CWndShadow m_shadow;
    UpdateInfo m_update;  // what the service announced for the setup
    bool m_done = false;  // the download's end has been handled
    std::shared_ptr<SelfUpdateSession> m_session;  // from "更新" on
};
