// Before the agent is asked anything, its app must be on the phone, recent
// enough and running: the threads that see to it and send the two basic
// requests, and the handler that sends other threads' requests.
#include "helper/CommonHelper.h"
#include "main/QelPhoneManagerDlg.h"
#include "helper/detached_thread.h"
#include "adb/adb_commands.h"
#include "adb/adb_runner.h"
#include "agent/agent_provision.h"
#include "agent/agent_protocol.h"
#include "device/phone_link_state.h"

using namespace qel_phone_link;

namespace {

CCommonHelper helper;

const wchar_t kAgentPackage[] = L"com.tobrelin.market";
const wchar_t kStartAgent[] = L" shell am start -n com.tobrelin.market/com.tobrelin.market.ui.PcConnect";
const wchar_t kAgentVersion[] = L" shell dumpsys package com.tobrelin.market";
const wchar_t kRemoveAgent[] = L" uninstall com.tobrelin.market";
const wchar_t kAgentDisconnect[] =
    L" shell am broadcast -a com.tobrelin.market.pc.action.status.disconnect -c com.tobrelin.market.pc.category.STATUS";
const int kShortIdleMs = 2000;
const int kUninstallIdleMs = 4000;
const DWORD kAfterStartMs = 500;
const DWORD kAfterResetMs = 700;

// Runs the adb path and the words; the output when it is wanted.
std::string RunAgentCommand(const wchar_t* words, int idleMs) {
    std::string output;
    const std::wstring adb = helper.GetAdbPath();
    if (adb.empty()) return output;
    int errorClass = 0;
    RunAdbCommand((adb + words).c_str(), &errorClass, &output, idleMs);
    return output;
}

void InstallShippedAgent() {
    const std::wstring apk = helper.GetAppDir() + L"\\tobrelin_market.apk";
    int errorClass = 0;
    std::string output;
    AdbInstallApk(apk.c_str(), &errorClass, &output);
}

// Installs the shipped agent app when the phone lacks it, and replaces one
// older than the lowest version accepted.
void EnsureAgentApp() {
    if (!AdbIsPackageInstalled(kAgentPackage)) InstallShippedAgent();
    int versionCode = 0;
    if (AgentVersionCodeFrom(RunAgentCommand(kAgentVersion, kShortIdleMs), versionCode) &&
        versionCode < kMinAgentVersionCode) {
        RunAgentCommand(kRemoveAgent, kUninstallIdleMs);
        InstallShippedAgent();
    }
}

void EnableControl(CQelPhoneManagerDlg* dialog, int id, BOOL enable) {
    if (HWND control = ::GetDlgItem(dialog->m_hWnd, id)) ::EnableWindow(control, enable);
}

bool IsChecked(CQelPhoneManagerDlg* dialog, int id) {
    return ::IsDlgButtonChecked(dialog->m_hWnd, id) == BST_CHECKED;
}

// The loading picture, only while the installed-games list is in view.
void ShowLoading(CQelPhoneManagerDlg* dialog) {
    g_bAppListLoading = 1;
    if (IsChecked(dialog, IDC_TAB_APPS) && IsChecked(dialog, IDC_SUBTAB_GAMES)) {
        if (HWND picture = ::GetDlgItem(dialog->m_hWnd, IDC_BUSY_ANIMATION)) ::ShowWindow(picture, SW_SHOW);
    }
}

}  // namespace

unsigned __stdcall GetPhoneInfoThreadProc(void* param) {
    auto* dialog = static_cast<CQelPhoneManagerDlg*>(param);
    EnableControl(dialog, IDC_BTN_REFRESH_APPS, FALSE);
    EnsureAgentApp();
    RunAgentCommand(kStartAgent, kAdbNoWaitIdleMs);
    Sleep(kAfterStartMs);
    AdbBroadcastAgentRestart();
    dialog->SendAgentRequest(AgentRequestLine(AgentEvent::kGetPhoneInfo, "0"));
    return 0;
}

unsigned __stdcall EnsureAgentAppThreadProc(void* param) {
    auto* dialog = static_cast<CQelPhoneManagerDlg*>(param);
    EnableControl(dialog, IDC_BTN_UNINSTALL_CHECKED, FALSE);
    EnableControl(dialog, IDC_BTN_REFRESH_APPS, FALSE);
    EnableControl(dialog, IDC_BTN_SORT_APPS, FALSE);
    ShowLoading(dialog);
    EnsureAgentApp();
    RunAgentCommand(kStartAgent, kShortIdleMs);
    Sleep(kAfterStartMs);
    StartDetachedThread(GetAppListThreadProc, dialog);
    return 0;
}

unsigned __stdcall GetAppListThreadProc(void* param) {
    auto* dialog = static_cast<CQelPhoneManagerDlg*>(param);
    ShowLoading(dialog);
    RunAgentCommand(kAgentDisconnect, kShortIdleMs);
    Sleep(kAfterResetMs);
    RunAgentCommand(kStartAgent, kShortIdleMs);
    Sleep(kAfterResetMs);
    AdbBroadcastAgentRestart();
    dialog->SendAgentRequest(AgentRequestLine(AgentEvent::kGetAppList, "0"));
    return 0;
}

LRESULT CQelPhoneManagerDlg::OnAgentRequest(WPARAM wParam, LPARAM) {
    RunAgentCommand(kStartAgent, kShortIdleMs);
    AdbBroadcastAgentRestart();
    if (wParam) SendAgentRequest(reinterpret_cast<const char*>(wParam));
    return 1;
}

// Nothing in the program sends UM_GSV_ICON.
LRESULT CQelPhoneManagerDlg::OnGsvIcon(WPARAM, LPARAM) { return 0; }

void EnsureAgentAppOnPhone() { EnsureAgentApp(); }
