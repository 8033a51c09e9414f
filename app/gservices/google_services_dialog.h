// The Google-services installer: the dialog that offers the two packages of
// the web service, downloads the chosen one, has the phone agent install it
// or remove Google services; the confirmation of a removal; the download's
// progress record. The worker threads outlive a closed dialog, so they are
// given its window, not the object, and act through the steps below.
#pragma once

#include "frame/WndShadow.h"
#include "classlib.h"
#include "main/resource.h"

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>

struct GsDownloadStatus {
    int engineTask = 0;      // 0 once released
    std::wstring totalText;  // "%.1fM"
    std::wstring doneText;
    std::wstring stateText;  // the engine state's word
    std::wstring localPath;  // the package file
    int percent = 0;
};

// Created at program start and kept for the whole run; every access holds
// g_lockGsDownloadStatus.
extern GsDownloadStatus* g_pGsDownloadStatus;
extern std::mutex g_lockGsDownloadStatus;
// 0 the small package (1029), 1 the large one (1030).
extern std::atomic<int> g_nGsPackageType;

class CGsDlg : public CDialogEx {
public:
    enum { IDD = IDD_GOOGLE_SERVICES };
    explicit CGsDlg(CWnd* parent = nullptr) : CDialogEx(IDD, parent) {}

    void SetPhase(int phase, int variant);

    CWndShadow m_shadow;
    CProgressCtrl m_progress;  // 1085, 0 to 100

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    const MessageMap* GetMessageMap() const override;

private:
    void OnBnClickedInstallMin();
    void OnBnClickedInstallMax();
    void OnBnClickedCancel();
    LRESULT OnGsStart(WPARAM wParam, LPARAM lParam);
    LRESULT OnGsDownloadProgress(WPARAM wParam, LPARAM lParam);
    void OnBnClickedReinstall();
    void OnBnClickedOk();
    void OnBnClickedClose();
    void OnBnClickedUninstall();
};

class GsUninstallDlg : public CDialogEx {
public:
    explicit GsUninstallDlg(CWnd* parent = nullptr);

    CWndShadow m_shadow;

protected:
    BOOL OnInitDialog() override;
};

// --- Steps on the dialog's window, from any thread ----------------------------
// A named draw item := text.
void GsSetValue(HWND dialog, const wchar_t* name, const std::wstring& text);
void GsShowItems(HWND dialog, int first, int last, bool visible);
void GsShowControls(HWND dialog, std::initializer_list<int> ids, bool visible);
void GsEnableControls(HWND dialog, std::initializer_list<int> ids, bool enable);
void GsSetProgress(HWND dialog, int position);
// Phase 2: a download starts (variant 1 small, 2 large package); phase 3: it
// all ended (variant 1 success, 2 failure).
void GsSetPhase(HWND dialog, int phase, int variant);
// Phase 3 with its "result" and "cause" texts.
void GsFinish(HWND dialog, bool success, const wchar_t* result, const wchar_t* cause);
// Posts an agent request line to the main window, which sends it on; the
// line stays in g_strGsAgentLine until the next one.
bool GsPostAgentLine(const std::string& line);
// Stops and forgets the download's engine task, once.
void GsReleaseDownloadTask();
