// The request link to the phone-side agent: one thread and one connection
// per request, the reply handled by its event.
#include "helper/CommonHelper.h"
#include "main/QelPhoneManagerDlg.h"
#include "helper/detached_thread.h"
#include "adb/adb_commands.h"
#include "adb/adb_texts.h"
#include "agent/agent_protocol.h"
#include "agent/agent_reply.h"
#include "agent/agent_socket.h"
#include "device/phone_link_state.h"
#include "device/phone_services.h"
#include "places/program_places.h"
#include "device/phone_settings.h"

#include <memory>

using namespace qel_phone_link;

namespace {

CCommonHelper helper;

const char kAgentHost[] = "127.0.0.1";
const DWORD kPauseAfterFailedConnect = 1000;

HWND MainWindow() { return FindWindowW(nullptr, kMainWindowTitle); }

// The port forward, then the connection; false when none was made.
bool ConnectToAgent(CAgentSocket& socket) {
    AdbForwardAgentPort();
    return socket.Connect(kAgentHost, AgentPort(), AgentConnectMs()) == 1;
}

bool SendLine(CAgentSocket& socket, const std::string& line) {
    return socket.Send(line.data(), static_cast<int>(line.size())) == static_cast<int>(line.size());
}

void StorePhoneInfo(const std::string& reply, bool whole) {
    const PhoneInfoUpdate update = ParsePhoneInfoReply(reply);
    std::string* fields[kPhoneInfoKeyCount] = {
        &g_PhoneInfo.brand,      &g_PhoneInfo.model,       &g_PhoneInfo.cpu,         &g_PhoneInfo.gpu,
        &g_PhoneInfo.memory,     &g_PhoneInfo.resolution,  &g_PhoneInfo.sysversion,  &g_PhoneInfo.sysversioncode,
        &g_PhoneInfo.google,     &g_PhoneInfo.root,        &g_PhoneInfo.totalSpace,  &g_PhoneInfo.freeSpace,
        &g_PhoneInfo.sdcardTotal, &g_PhoneInfo.sdcardFree, &g_PhoneInfo.romTotal,    &g_PhoneInfo.romFree};
    if (whole) {
        for (int i = 0; i < kPhoneInfoKeyCount; ++i) {
            if (update.set[i]) *fields[i] = update.values[i];
        }
    }
    // A reply cut short ends the attempt as well: the next one starts sooner.
    if (update.answered || !whole) g_bPhoneInfoPending = 0;
}

void StoreAppList(const std::string& reply) {
    std::vector<_tagTaskInfo> rows = ParseAppListReply(reply);
    for (_tagTaskInfo& row : rows) {
        row.taskId = NextTaskId();
        row.sizeText = helper.MultiToWide(helper.FormatSize(row.size)).c_str();
    }
    {
        std::lock_guard<std::mutex> hold(g_lockApps);
        g_vecApps = std::move(rows);
    }
    if (HWND main = MainWindow()) PostMessageW(main, UM_APP_LIST_READY, 0, 0);
}

// A text reply's event, after its line was sent.
void HandleTextReply(AgentEvent event, CAgentSocket& socket) {
    std::string reply;
    const bool whole = ReadAgentText(socket, reply);
    const int code = whole ? AgentResultCode(reply) : -1;
    switch (event) {
        case AgentEvent::kGetAppList: return StoreAppList(whole ? reply : std::string());
        case AgentEvent::kGetPhoneInfo: return StorePhoneInfo(reply, whole);
        case AgentEvent::kPushGsvFile: g_nAgentPushSaveResult = code; return;
        case AgentEvent::kPushGoogleFile: g_nGsPushResult = code; return;
        case AgentEvent::kUninstallGoogle: g_nGsUninstallResult = code; return;
        default: return;
    }
}

// A request that reached no agent still ends: its waiters are told.
void ReportUnanswered(AgentEvent event) {
    switch (event) {
        case AgentEvent::kGetAppList: return StoreAppList(std::string());
        case AgentEvent::kGetPhoneInfo: g_bPhoneInfoPending = 0; return;
        case AgentEvent::kPushGsvFile: g_nAgentPushSaveResult = -1; return;
        case AgentEvent::kPushGoogleFile: g_nGsPushResult = -1; return;
        case AgentEvent::kUninstallGoogle: g_nGsUninstallResult = -1; return;
        case AgentEvent::kGetGsvFile:
            if (HWND main = MainWindow()) SendMessageW(main, UM_BACKUP_RESULT, 0, -1);
            return;
        default: return;
    }
}

// The save archive goes to the pending backup path; a reply that is not a
// whole archive leaves no file and gives the agent's failure code, or -1.
int ReceiveSave(CAgentSocket& socket, const std::string& archivePath) {
    const std::wstring path = helper.MultiToWide(archivePath);
    const AgentFileReply reply = ReadAgentFile(socket, path, AgentFileKind::kZip);
    if (reply.whole) return 1;
    const int failure = AgentFailureCode(reply.head);
    return failure != 0 ? failure : -1;
}

// The icon of one app, on a connection of its own; the icon file's path,
// or empty when no whole image arrived or the name cannot be a file name.
std::wstring FetchIcon(const std::wstring& folder, const std::wstring& packageName, bool& socketFailed) {
    if (!IsPackageName(packageName)) return {};
    CAgentSocket socket;
    if (!socket.Create(0, 0)) {
        socketFailed = true;
        return {};
    }
    if (!ConnectToAgent(socket)) return {};
    const std::string package = WideToAnsi(packageName);
    if (!SendLine(socket, AgentRequestLine(AgentEvent::kGetAppIcon, package))) return {};
    const std::wstring path = folder + packageName + L".png";
    return ReadAgentFile(socket, path, AgentFileKind::kPng).whole ? path : std::wstring();
}

// Icons of every listed app, one request each; the row is told after each,
// with the list's lock released.
void FetchIcons() {
    const std::wstring folder = ProgramDataFolder(L"appicon");
    if (folder.empty()) return;
    for (size_t i = 0;; ++i) {
        std::wstring packageName;
        {
            std::lock_guard<std::mutex> hold(g_lockApps);
            if (i >= g_vecApps.size()) return;
            packageName = g_vecApps[i].packageName.GetString();
        }
        bool socketFailed = false;
        const std::wstring icon = FetchIcon(folder, packageName, socketFailed);
        if (socketFailed) return;
        {
            std::lock_guard<std::mutex> hold(g_lockApps);
            if (i < g_vecApps.size() && packageName == g_vecApps[i].packageName.GetString())
                g_vecApps[i].iconPath = icon.c_str();
        }
        if (HWND main = MainWindow()) SendMessageW(main, UM_APP_ROW_CHANGED, 0, static_cast<LPARAM>(i));
    }
}

}  // namespace

int CQelPhoneManagerDlg::SendAgentRequest(const std::string& line) {
    auto* copy = new std::string(line);
    if (!StartDetachedThread(AgentRequestThreadProc, copy)) delete copy;
    return 1;
}

unsigned __stdcall AgentRequestThreadProc(void* param) {
    const std::unique_ptr<std::string> line(static_cast<std::string*>(param));
    std::string content;
    const AgentEvent event = AgentRequestEvent(*line, &content);
    if (event == AgentEvent::kNone) return 0;
    if (event == AgentEvent::kGetAppIcon) {
        // The agent app expects one connection without a request before the
        // icon requests.
        {
            CAgentSocket opening;
            if (!opening.Create(0, 0)) return 3001;
            if (!ConnectToAgent(opening)) Sleep(kPauseAfterFailedConnect);
        }
        FetchIcons();
        return 0;
    }
    if (event == AgentEvent::kGetAppList) {
        std::lock_guard<std::mutex> hold(g_lockApps);
        g_vecApps.clear();
    }
    // The archive goes where the backup pointed when it asked, whatever a
    // later backup points to by the time the reply comes.
    const std::string archivePath = event == AgentEvent::kGetGsvFile ? g_strSaveArchivePath : std::string();
    CAgentSocket socket;
    if (!socket.Create(0, 0)) return 3001;
    // The request goes out as this program words it, never as it came.
    const std::string request = AgentRequestLine(event, content);
    if (!ConnectToAgent(socket) || !SendLine(socket, request)) {
        Sleep(kPauseAfterFailedConnect);
        ReportUnanswered(event);
        return 0;
    }
    if (event == AgentEvent::kReboot) return 0;
    if (event == AgentEvent::kGetGsvFile) {
        const int result = ReceiveSave(socket, archivePath);
        socket.Close();
        if (HWND main = MainWindow()) SendMessageW(main, UM_BACKUP_RESULT, 0, result);
        return 0;
    }
    HandleTextReply(event, socket);
    return 0;
}
