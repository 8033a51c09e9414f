// The Google-services installer's workers: the offer query, the package
// download (polled every 500 ms), its push and installation by the agent,
// and the removal. Each gets the dialog's window and acts on it only through
// its window, which may be gone by then.
#include "helper/CommonHelper.h"
#include "main/GlobalRecords.h"
#include "main/QelPhoneManagerDlg.h"
#include "main/ServiceHosts.h"
#include "adb/adb_runner.h"
#include "agent/agent_protocol.h"
#include "agent/agent_provision.h"
#include "places/program_places.h"
#include "tasks/engine_transfer.h"
#include "gservices/google_services_dialog.h"
#include "gservices/google_services_resource.h"
#include "gservices/google_services_texts.h"
#include "gservices/gs_query.h"
#include "device/phone_link_state.h"
#include "device/phone_settings.h"

#include <algorithm>

using namespace qel_phone_link;

namespace {

const DWORD kPollMs = 500;
const DWORD kResultPollMs = 1000;
const int kResultPolls = 301;
// What an agent request that got no answer counts as.
const int kNoAnswer = 2;
const int kPushIdleMs = 60000;

HWND DialogOf(void* param) { return static_cast<HWND>(param); }

void TakeEngineReport(const DownloadEngineTaskInfo& info) {
    std::lock_guard<std::mutex> hold(g_lockGsDownloadStatus);
    GsDownloadStatus& status = *g_pGsDownloadStatus;
    if (const wchar_t* word = EngineStateWord(info.state)) status.stateText = word;
    const int percent = GsDownloadPercent(info.completedSize, info.totalSize);
    if (percent >= 0) status.percent = percent;
    status.totalText = GsMegabytes(static_cast<long long>(info.totalSize));
    status.doneText = GsMegabytes(static_cast<long long>(info.completedSize));
}

enum class AppListWait { kLoaded, kGaveUp, kDialogClosed };

// While the installed-apps list loads, the agent is busy with it. A load
// may stop without ever enabling the refresh button (its icons cut short,
// the phone gone during its information), so the wait ends after the time
// the link allows one request, or as soon as nobody is left to be told.
AppListWait WaitForAppListLoaded(HWND dialog) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(AgentConnectMs()) + AgentReplyMs();
    for (;;) {
        if (!IsWindow(dialog)) return AppListWait::kDialogClosed;
        HWND main = FindWindowW(nullptr, kMainWindowTitle);
        HWND refresh = main ? GetDlgItem(main, IDC_BTN_REFRESH_APPS) : nullptr;
        if (!refresh || IsWindowEnabled(refresh)) return AppListWait::kLoaded;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return AppListWait::kGaveUp;
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, kResultPollMs)));
    }
}

// Sends the request and waits for the agent's answer in result; kNoAnswer
// when none comes.
int AskAgent(const std::string& line, std::atomic<int>& result) {
    result = 0;
    GsPostAgentLine(line);
    for (int polls = 0; result == 0; ++polls) {
        if (polls == kResultPolls) {
            result = kNoAnswer;
            break;
        }
        Sleep(kResultPollMs);
    }
    return result;
}

}  // namespace

unsigned __stdcall GsInfoThreadProc(void* param) {
    const HWND dialog = DialogOf(param);
    CCommonHelper helper;
    const _tagPhoneInfo phone = CopyPhoneInfo();
    const std::string apiHost = helper.WideToMulti(ServiceHostText(ServiceHost::Api));
    helper.FetchGsPackageInfo(helper.MultiToWide(GsQueryUrlForPhone(apiHost, phone)));
    const GsPackageInfo info = CopyGsPackageInfo();
    if (!info.offers[0].url.empty()) GsEnableControls(dialog, {IDC_GS_INSTALL_MIN}, true);
    if (!info.offers[1].url.empty()) GsEnableControls(dialog, {IDC_GS_INSTALL_MAX}, true);
    if (!info.offers[0].sizeText.empty()) GsSetValue(dialog, L"MinSize", L"大小：" + info.offers[0].sizeText);
    if (!info.offers[1].sizeText.empty()) GsSetValue(dialog, L"MaxSize", L"大小：" + info.offers[1].sizeText);
    if (phone.root == "0") {
        GsEnableControls(dialog, {IDC_GS_INSTALL_MIN, IDC_GS_INSTALL_MAX}, false);
        GsShowItems(dialog, 12, 12, true);
    }
    return 0;
}

unsigned __stdcall GsDownloadThreadProc(void* param) {
    const HWND dialog = DialogOf(param);
    CCommonHelper helper;
    const std::wstring folder = ProgramDataFolder(L"tool");
    if (folder.empty()) return 0;
    // The package keeps a name of our own whatever the offer's address says.
    const std::wstring path = folder + GsPackageFileName();
    DeleteFileW(path.c_str());
    const std::wstring url = CopyGsPackageInfo().offers[g_nGsPackageType == 0 ? 0 : 1].url;
    int task = 0;
    if (CreateTransfer(helper.WideToAnsi(url.c_str()), helper.WideToAnsi(folder.c_str()),
                       helper.WideToAnsi(GsPackageFileName()), task) != 0)
        return 0;
    if (start_task(task) != 0) {
        delete_task(task);
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(g_lockGsDownloadStatus);
        g_pGsDownloadStatus->engineTask = task;
        g_pGsDownloadStatus->localPath = path;
    }
    for (;;) {
        DownloadEngineTaskInfo info{};
        if (query_task_info(task, &info) != 0) return 0;
        TakeEngineReport(info);
        // Nobody left to release the task: the dialog is gone.
        if (!PostMessageW(dialog, UM_GS_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(g_pGsDownloadStatus), 0)) {
            GsReleaseDownloadTask();
            return 0;
        }
        Sleep(kPollMs);
    }
}

unsigned __stdcall GsInstallThreadProc(void* param) {
    const HWND dialog = DialogOf(param);
    CCommonHelper helper;
    std::wstring path;
    {
        std::lock_guard<std::mutex> hold(g_lockGsDownloadStatus);
        path = g_pGsDownloadStatus->localPath;
    }
    // Only the package the offer describes goes to the phone, where the agent
    // installs it with root rights.
    if (!GsPackageMatchesOffer(path, CopyGsPackageInfo().offers[g_nGsPackageType == 0 ? 0 : 1])) {
        DeleteFileW(path.c_str());
        GsFinish(dialog, false, L"下载失败！", L"文件校验失败，请重新下载");
        return 0;
    }
    int errorClass = 0;
    std::string output;
    RunAdbCommand(GsPushCommand(helper.GetAdbPath(), path).c_str(), &errorClass, &output, kPushIdleMs);
    if (output.find("failed") != std::string::npos) {
        GsFinish(dialog, false, L"安装失败！", L"传输文件失败");
        return 0;
    }
    GsSetProgress(dialog, 85);
    EnsureAgentAppOnPhone();
    const AppListWait wait = WaitForAppListLoaded(dialog);
    if (wait == AppListWait::kDialogClosed) return 0;
    const int result =
        wait == AppListWait::kLoaded
            ? AskAgent(AgentRequestLine(AgentEvent::kPushGoogleFile, GsPushedPackagePath(path)), g_nGsPushResult)
            : kNoAnswer;
    if (result == 1)
        GsFinish(dialog, true, L"安装成功！", L"请重启手机，使谷歌服务生效");
    else
        GsFinish(dialog, false, L"安装失败！", GsFailureCause(result));
    return 0;
}

unsigned __stdcall GsUninstallThreadProc(void* param) {
    const HWND dialog = DialogOf(param);
    const AppListWait wait = WaitForAppListLoaded(dialog);
    if (wait == AppListWait::kDialogClosed) return 0;
    int result = kNoAnswer;
    if (wait == AppListWait::kLoaded) {
        g_nGsUninstallResult = 0;
        GsSetProgress(dialog, 60);
        result = AskAgent(AgentRequestLine(AgentEvent::kUninstallGoogle, "0"), g_nGsUninstallResult);
    }
    if (result == 1) {
        GsFinish(dialog, true, L"卸载成功！", L"请重启手机，使更改生效");
        return 0;
    }
    GsFinish(dialog, false, L"卸载失败！", GsFailureCause(result));
    GsShowControls(dialog, {IDC_GS_REINSTALL}, false);
    GsShowControls(dialog, {IDC_GS_REUNINSTALL}, true);
    return 0;
}
