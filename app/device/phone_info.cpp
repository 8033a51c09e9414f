// What the program learns about a connected phone: the identity through
// adb on the user-interface thread, the properties and the agent's phone
// information on a thread per connection, and the home panel's phone part.
#include "helper/CommonHelper.h"
#include "main/QelPhoneManagerDlg.h"
#include "helper/detached_thread.h"
#include "pages/HomeChildDlg.h"
#include "adb/adb_commands.h"
#include "dskinlite.h"
#include "device/phone_link_state.h"
#include "device/phone_panel.h"
#include "device/phone_panel_texts.h"
#include "device/phone_settings.h"

#include <commctrl.h>

#include <atomic>

using namespace qel_phone_link;

namespace {

CCommonHelper helper;

const DWORD kPendingPollMs = 500;
// The no-phone group's lines on how to connect a phone.
const int kConnectHintItem = 3;

// The attempts' threads still at work.
std::atomic<int> g_attemptsRunning{0};

unsigned __stdcall PhoneInfoAttemptProc(void* param) {
    const unsigned result = GetPhoneInfoThreadProc(param);
    --g_attemptsRunning;
    return result;
}

// One getPhoneInfo attempt: until the agent link ends it, the phone goes
// away or the attempt's time is up. An earlier attempt whose thread is
// still seeing to the agent app (its adb work outlasts the attempt's time
// on a busy machine) is let finish first: beside it, a second one would
// install and start the agent app at the same time.
void AskPhoneInfo(CQelPhoneManagerDlg* dialog) {
    while (g_attemptsRunning > 0 && g_bDeviceReady) Sleep(kPendingPollMs);
    if (!g_bDeviceReady) return;
    g_bPhoneInfoPending = 1;
    ++g_attemptsRunning;
    if (!StartDetachedThread(PhoneInfoAttemptProc, dialog)) --g_attemptsRunning;
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(PhoneInfoAttemptMs());
    while (g_bPhoneInfoPending && g_bDeviceReady && GetTickCount64() < deadline) Sleep(kPendingPollMs);
}

// Read into a copy and stored whole: the install worker and the statistics
// read the properties from other threads meanwhile.
void ReadAdbProperties() {
    _tagAdbPhoneProps props = CopyAdbPhoneProps();
    std::string text;
    AdbGetCpuPlatform(&text);
    props.cpuPlatform = text;
    props.wifiMac = helper.WideToMulti(AdbGetWlanMac());
    props.phoneName = AdbGetDeviceName();
    AdbGetLcdDensity(&text);
    props.screenDensity = text;
    props.sdkLevel = helper.IntToString(AdbGetSdkLevel());
    props.imei = helper.WideToMulti(AdbGetImei());
    props.dataTotal = helper.WideToMulti(AdbGetDataTotal());
    props.dataFree = helper.WideToMulti(AdbGetDataFree());
    props.sdcardTotal = helper.WideToMulti(AdbGetSdcardTotal());
    props.sdcardFree = helper.WideToMulti(AdbGetSdcardFree());
    // The one field an install writes while these were read.
    props.installResult = CopyAdbPhoneProps().installResult;
    StoreAdbPhoneProps(props);
}

void SetItem(HWND panel, const wchar_t* item, const std::wstring& value) {
    dsSetDrawItemValue(panel, item, value.c_str(), 1);
}

void ShowControl(HWND panel, int id, bool visible) {
    if (HWND control = ::GetDlgItem(panel, id)) ::ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}

void SetBar(HWND panel, int index, int position, bool visible) {
    HWND bar = ::GetDlgItem(panel, kPhoneBarIds[index]);
    if (!bar) return;
    ::SendMessageW(bar, PBM_SETPOS, position, 0);
    ::ShowWindow(bar, visible ? SW_SHOW : SW_HIDE);
}

void ShowConnectedPanel(HWND panel) {
    const PhonePanel texts = ConnectedPhonePanel(g_PhoneInfo);
    dsSetDrawItemVisible(panel, 2, 2, 0, 1);
    dsSetDrawItemVisible(panel, 1, 1, 1, 1);
    SetItem(panel, L"m_brand", texts.model);
    SetItem(panel, L"m_cpu", texts.cpu);
    SetItem(panel, L"m_gpu", texts.gpu);
    SetItem(panel, L"m_memory", texts.memory);
    SetItem(panel, L"m_resolution", texts.resolution);
    SetItem(panel, L"m_sysversion", texts.sysversion);
    SetItem(panel, L"m_google", texts.google);
    ShowControl(panel, kGoogleButtonId, true);
    SetItem(panel, L"m_root", texts.root);
    ShowControl(panel, kRootButtonId, true);
    SetItem(panel, L"m_phone_size", texts.phoneSize);
    SetBar(panel, 0, texts.phoneBar, true);
    SetItem(panel, L"m_sdcard_size", texts.sdcardSize);
    SetItem(panel, L"m_phone_sd", texts.sdcardIcon);
    SetBar(panel, 1, texts.sdcardBar, true);
    dsSetDrawItemVisible(panel, 4, 4, texts.secondStorage ? 1 : 0, 1);
    if (texts.secondStorage) {
        SetItem(panel, L"m_sdcard_size2", texts.sdcardSize2);
        SetItem(panel, L"m_phone_sd2", L"home_sdcard2");
    }
    SetBar(panel, 2, texts.sdcardBar2, texts.secondStorage);
}

void ShowNoPhonePanel(HWND panel) {
    ShowControl(panel, kGoogleButtonId, false);
    ShowControl(panel, kRootButtonId, false);
    dsSetDrawItemVisible(panel, 1, 1, 0, 1);
    dsSetDrawItemVisible(panel, 2, 2, 1, 1);
    dsSetDrawItemVisible(panel, 4, 4, 0, 1);
    dsSetDrawItemVisible(panel, kConnectHintItem, kConnectHintItem, 1, 1);
    SetItem(panel, L"m_brand_no", L"未连接手机");
    SetItem(panel, L"m_phone_size", L"未检测到手机内存");
    SetBar(panel, 0, 0, true);
    SetItem(panel, L"m_phone_sd", L"home_sdcard");
    SetItem(panel, L"m_sdcard_size", L"未检测到存储卡");
    SetBar(panel, 1, 0, true);
    SetItem(panel, L"m_sdcard_size2", L"未检测到存储卡");
    SetBar(panel, 2, 0, false);
}

}  // namespace

LRESULT CQelPhoneManagerDlg::OnDeviceReady(WPARAM, LPARAM) {
    g_bDevicePropsRequested = 1;
    std::string cpu, density;
    AdbGetCpuPlatform(&cpu);
    AdbGetLcdDensity(&density);
    const int sdk = AdbGetSdkLevel();
    g_pDeviceIdentity->cpuPlatform = helper.MultiToWide(cpu).c_str();
    g_pDeviceIdentity->screenDensity = helper.MultiToWide(density).c_str();
    g_pDeviceIdentity->phoneName = g_strDeviceName;
    g_pDeviceIdentity->sdkLevel.Format(L"%d", sdk);
    g_pDeviceIdentity->imei = AdbGetImei().c_str();
    g_pDeviceIdentity->wifiMac = AdbGetWlanMac().c_str();
    SetDevicePages(TRUE, g_pDeviceIdentity);
    UpdateConnectionStatus(1, g_strDeviceName);
    return 0;
}

unsigned __stdcall PhoneInfoThreadProc(void* param) {
    auto* dialog = static_cast<CQelPhoneManagerDlg*>(param);
    ReadAdbProperties();
    g_PhoneInfo = _tagPhoneInfo();
    // The phone is on the cable: the hint how to connect it goes.
    const HWND panel = dialog->m_homeDlg->m_hWnd;
    dsSetDrawItemVisible(panel, kConnectHintItem, kConnectHintItem, 0, 1);
    SetItem(panel, L"m_brand_no", L"正在获取手机信息");
    // Every attempt and their number are bounded: an agent that never
    // answers leaves the panel with what is known.
    for (int attempt = 0; attempt < PhoneInfoAttempts() && g_bDeviceReady; ++attempt) {
        AskPhoneInfo(dialog);
        if (!g_PhoneInfo.brand.empty()) break;
    }
    if (!g_bDeviceReady) return 0;
    dialog->UpdatePhonePanel(1);
    StartDetachedThread(EnsureAgentAppThreadProc, dialog);
    return 0;
}

void CQelPhoneManagerDlg::UpdatePhonePanel(int connected) {
    HWND panel = m_homeDlg->m_hWnd;
    if (!panel) return;
    if (connected) {
        ShowConnectedPanel(panel);
    } else {
        ShowNoPhonePanel(panel);
    }
}
