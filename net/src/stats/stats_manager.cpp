// Statistics bodies built by the utility library and posted by two workers.
#include "QelNet.h"

#include "QelGpk.h"
#include "QelUtils.h"
#include "core/host_messages.h"
#include "core/net_settings.h"
#include "http/curl_post.h"
#include "http/inet_manager.h"

#include <cstdio>
#include <memory>

using namespace qel_net;

QelStatisticsManager* QelStatisticsManager::m_pStatisticsManager = nullptr;

namespace {

const wchar_t kStatsPath[] = L"/pc/stat.php";
const wchar_t kAppListPath[] = L"/qel420/qel_applist_update.php";

// Runs a builder of the utility library and gives its output back to it.
template <typename Builder>
std::string TakeBody(Builder build) {
    char* body = nullptr;
    const int built = build(&body);
    std::string text = built && body ? body : "";
    if (body) QelUtilsStats::ReleaseQelStatsBuffer(body);
    return text;
}

void Post(const std::string& body) {
    if (!body.empty()) PostStatisticsBody(kStatsPath, body.c_str());
}

const char* HostId() {
    const char* id = QelUtilsBase::GetHostID();
    return id ? id : "";
}

// The serial number stands in when no IMEI came back, as on a tablet without a modem.
std::string DeviceId() {
    char id[64] = {};
    GetDeviceRilIMEI(id, sizeof id);
    if (!id[0]) GetDeviceSerialNumber(id, sizeof id);
    return id;
}

// A job needs a record of its own because the caller's may be gone when a worker runs. Copying is
// by assignment; null comes back for a null record or when memory runs out.
template <typename Record>
Record* CopyOf(const Record* record) {
    if (!record) return nullptr;
    Record* copy = new (std::nothrow) Record;
    if (copy) *copy = *record;
    return copy;
}

DWORD WINAPI WaitForDeviceThread(void*) { return static_cast<DWORD>(QelWaitForDevice(nullptr)); }

}  // namespace

// Made on first use; null when memory runs out. The pointer has no lock, so the first call and the
// release must not overlap other calls.
QelStatisticsManager* QelStatisticsManager::GetStatisticsInstance() {
    if (!m_pStatisticsManager) m_pStatisticsManager = new (std::nothrow) QelStatisticsManager;
    return m_pStatisticsManager;
}

void QelStatisticsManager::ReleaseStatisticsInstance() {
    delete m_pStatisticsManager;
    m_pStatisticsManager = nullptr;
}

// The event is made in the initialiser, before Start, because jobs pass it to their waits.
QelStatisticsManager::QelStatisticsManager() : m_hCancel(CreateEventW(nullptr, TRUE, FALSE, nullptr)) { Start(2); }

// The cancel event is set before Stop, or a worker waiting for a phone could hold up the shutdown
// without end; the handle is closed last because jobs wait on it.
QelStatisticsManager::~QelStatisticsManager() {
    SetEvent(m_hCancel);
    Stop();
    CloseHandle(m_hCancel);
}

void QelStatisticsManager::PostInstallerGeneralStats(int softtype, int origin) {
    PostJob(QelJobGeneralStats, softtype, origin, nullptr);
}

// An accepted job owns the copy, and its worker function takes charge of freeing it; a refused one
// leaves it here to be deleted. The other record jobs are queued by the same rule.
void QelStatisticsManager::PostInstallerUIApplyStats(QelStatsSpace::QELInstallerUIApplyInfo& info) {
    auto* copy = CopyOf(&info);
    if (copy && !PostJob(QelJobUiApplyStats, 0, 0, copy)) delete copy;
}

void QelStatisticsManager::PostWdjConnectStats(QelStatsSpace::QelWdjConnectStats* stats) {
    auto* copy = CopyOf(stats);
    if (copy && !PostJob(QelJobWdjConnectStats, 0, 0, copy)) delete copy;
}

// The library call works on the caller's record and so comes before the copy; when it fails
// nothing is queued.
void QelStatisticsManager::PostInstallerInstallStats(QelStatsSpace::AppInstallStats* stats,
                                                     QelGpkSpace::QelGpkInfoElement* info) {
    if (!stats || !QelUtilsStats::GetQelInstallStatsInfo(stats, info)) return;
    auto* copy = CopyOf(stats);
    if (copy && !PostJob(QelJobInstallStats, 0, 0, copy)) delete copy;
}

void QelStatisticsManager::PostApkUpdateStats(QelStatsSpace::QelApkUpdateStats* stats) {
    auto* copy = CopyOf(stats);
    if (copy && !PostJob(QelJobApkUpdateStats, 0, 0, copy)) delete copy;
}

void QelStatisticsManager::PostDownloadFileStats(QelStatsSpace::QelDownloadFileStats* stats) {
    auto* copy = CopyOf(stats);
    if (copy && !PostJob(QelJobDownloadFileStats, 0, 0, copy)) delete copy;
}

// Only the update part is copied, and the state is set on the copy, so the caller's element is
// unchanged.
void QelStatisticsManager::CheckApkUpdate(QelGpkSpace::QelGpkInfoElement* info) {
    if (!info) return;
    auto* copy = CopyOf(&info->updateInfo);
    if (!copy) return;
    copy->state = 3;
    if (!PostJob(QelJobCheckApkUpdate, 0, 0, copy)) delete copy;
}

bool QelStatisticsManager::WaitForPhone() {
    HANDLE waiter = CreateThread(nullptr, 0, WaitForDeviceThread, nullptr, 0, nullptr);
    if (!waiter) return false;
    // The wait for a phone has no end of its own; the manager's shutdown
    // ends this job and leaves the waiting thread to its adb command.
    HANDLE events[] = {waiter, m_hCancel};
    // Index 0 is the waiter and 1 the cancel event. The exit code means something only once the
    // thread has ended, so it is read for index 0 alone; a cancel leaves attached at 0 and the
    // result false.
    const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    DWORD attached = 0;
    if (which == WAIT_OBJECT_0) GetExitCodeThread(waiter, &attached);
    CloseHandle(waiter);
    return which == WAIT_OBJECT_0 && attached == 1;
}

// The PC report goes first because the phone may be a long time coming, and this job holds one of
// the two workers until then.
void QelStatisticsManager::_PostInstallerGeneralStats(int softtype, int origin) {
    const std::string pcBody = BuildPcClientInfo(softtype, origin);
    if (pcBody.empty()) return;
    Post(pcBody);
    // Without a phone there is nothing to report about one.
    if (!WaitForPhone()) return;
    Post(BuildPhoneInfo());
}

// The record file is deleted only when the server's answer decoded to text; after a failed post it
// stays for a later report.
void QelStatisticsManager::_PostUiApplyStats(QelStatsSpace::QELInstallerUIApplyInfo* info) {
    std::unique_ptr<QelStatsSpace::QELInstallerUIApplyInfo> owned(info);
    if (!info) return;
    const std::string body = BuildUiRecordInfo(*info);
    if (!body.empty() && PostStatisticsBody(kStatsPath, body.c_str()) == 1) QelUtilsStats::DeleteUIApplyInfoFile();
}

void QelStatisticsManager::_PostWdjConnectStats(QelStatsSpace::QelWdjConnectStats* stats) {
    std::unique_ptr<QelStatsSpace::QelWdjConnectStats> owned(stats);
    if (stats) Post(BuildWdjConnectInfo(stats));
}

void QelStatisticsManager::_PostInstallerInstallStats(QelStatsSpace::AppInstallStats* stats) {
    std::unique_ptr<QelStatsSpace::AppInstallStats> owned(stats);
    if (!stats) return;
    // The file checksum is worked out here, on the worker, so the posting caller does not wait for
    // it. It is padded to eight hex digits: 0x1a2b becomes 00001a2b.
    if (stats->apptype == 1 && stats->operate == 0)
        snprintf(stats->appcrc32, sizeof stats->appcrc32, "%08x", QelUtilsBase::CalcFileCrc(stats->path));
    Post(BuildInstallInfo(stats));
}

void QelStatisticsManager::_PostApkUpdateStats(QelStatsSpace::QelApkUpdateStats* stats) {
    std::unique_ptr<QelStatsSpace::QelApkUpdateStats> owned(stats);
    if (stats) Post(BuildApkUpdateInfo(stats));
}

void QelStatisticsManager::_PostDownloadFileStats(QelStatsSpace::QelDownloadFileStats* stats) {
    std::unique_ptr<QelStatsSpace::QelDownloadFileStats> owned(stats);
    if (stats) Post(BuildDownloadFileInfo(stats));
}

void QelStatisticsManager::_CheckApkUpdate(QelGpkSpace::QelAppUpdateOnline* update) {
    if (!update) return;
    // The receiver reads the record while handling the notice, so it goes
    // by a bounded send and is freed only when that send came back.
    const HWND receiver = GetMessageReceiver();
    const unsigned message = GetApkUpdateMessage();
    bool handled = true;
    // A failed send frees the record only if the window is gone; a live window may still be
    // reading it, so the record is then left allocated. Without a receiver or message, handled
    // stays true.
    if (receiver && message)
        handled = SendToHost(receiver, message, 0, reinterpret_cast<LPARAM>(update)) || !IsWindow(receiver);
    const std::string coded = BuildGetApkUpdateInfo(*update);
    if (!coded.empty()) PostStatisticsBody(kAppListPath, ("update=" + coded + "&locale=cn").c_str());
    if (handled) delete update;
}

// Runs on the caller's thread, unlike the queued overload, and the reply is parsed into the record
// it was given. The cancel event lets the manager's shutdown end the transfer.
int QelStatisticsManager::CheckApkUpdate(QelGpkSpace::QelAppUpdateOnline* update) {
    if (!update) return 0;
    const std::string coded = BuildGetApkUpdateInfo(*update);
    if (coded.empty()) return 0;
    const std::wstring target = QelUtilsBase::s2ws(coded);
    const WebHost api = ApiHost();
    char* reply = nullptr;
    const DWORD bytes = HttpGetToBuffer(&reply, &m_hCancel, api.host.c_str(), api.port, target.c_str());
    int result = 0;
    if (bytes > 0 && reply) result = QelUtilsGpk::ParseApkUpdateInfo(reply, update) ? 1 : 0;
    free(reply);
    return result;
}

std::string QelStatisticsManager::BuildPcClientInfo(int& softtype, int& origin) {
    QelStatsSpace::QelInstallerPcInfoStats record = {};
    record.softtype = softtype;
    record.softver = QelUtilsBase::GetQelInstallerVersion();
    record.softenviro = QelUtilsBase::RelativeProcessCheck() ? 1 : 0;
    record.origin = origin;
    // The count includes the terminator, so at most 31 characters are copied, and 63 for the
    // system name below.
    lstrcpynW(record.build, L"20130829", 32);
    const wchar_t* system = QelUtilsBase::GetSystemName();
    lstrcpynW(record.pcosver, system ? system : L"", 64);
    record.cpubit = QelUtilsBase::IsWow64() ? 64 : 32;
    // The builder runs inside TakeBody, so the locals captured by reference are still alive. The
    // other builders rely on this too.
    return TakeBody(
        [&](char** out) { return QelUtilsStats::BuildQelInstallerPcClientStats(&record, HostId(), out); });
}

// Called once a phone has answered. The record starts zeroed, so a text that no query fills in is
// sent empty. The sizes passed must match the record's arrays.
std::string QelStatisticsManager::BuildPhoneInfo() {
    QelStatsSpace::QelInstallerPhoneInfoStats record = {};
    GetDeviceProductModel(record.model, 64);
    GetDeviceRilIMEI(record.imei, 64);
    if (!record.imei[0]) GetDeviceSerialNumber(record.imei, 64);
    GetDeviceVersionRelease(record.osinfo, 64);
    GetDeviceBoardPlatform(record.cputype, 32);
    GetDeviceLcdDensity(record.dpi, 32);
    GetDeviceAvailableSize(record.datasize, record.sdsize);
    record.osver = static_cast<int>(GetDeviceSdkVersion());
    return TakeBody([&](char** out) { return QelUtilsStats::BuildQelInstallerPhoneStats(&record, HostId(), out); });
}

std::string QelStatisticsManager::BuildUiRecordInfo(QelStatsSpace::QELInstallerUIApplyInfo& info) {
    return TakeBody(
        [&](char** out) { return QelUtilsStats::BuildQelInstallerUiRecordStats(info, HostId(), out); });
}

std::string QelStatisticsManager::BuildWdjConnectInfo(QelStatsSpace::QelWdjConnectStats* stats) {
    return TakeBody([&](char** out) { return QelUtilsStats::BuildQelWdjConnectStats(stats, HostId(), out); });
}

std::string QelStatisticsManager::BuildInstallInfo(QelStatsSpace::AppInstallStats* stats) {
    const std::string device = DeviceId();
    return TakeBody([&](char** out) {
        return QelUtilsStats::BuildQelInstallerInstallStats(stats, HostId(), device.c_str(), out);
    });
}

std::string QelStatisticsManager::BuildApkUpdateInfo(QelStatsSpace::QelApkUpdateStats* stats) {
    return TakeBody([&](char** out) { return QelUtilsStats::BuildQelUpdateInfoStats(stats, HostId(), out); });
}

std::string QelStatisticsManager::BuildDownloadFileInfo(QelStatsSpace::QelDownloadFileStats* stats) {
    return TakeBody([&](char** out) { return QelUtilsStats::BuildQelDownloadFileStats(stats, HostId(), out); });
}

// Works in two steps: the record becomes JSON, then the JSON is coded for a URL. An empty first
// result ends the work, and callers take empty as nothing to send.
std::string QelStatisticsManager::BuildGetApkUpdateInfo(QelGpkSpace::QelAppUpdateOnline& update) {
    const std::string text = TakeBody([&](char** out) { return QelUtilsGpk::BuildAppInfoToJson(&update, out); });
    if (text.empty()) return text;
    return TakeBody(
        [&](char** out) { return QelUtilsBase::BuildQelURLEncodeStringApkUpdate(text.c_str(), out); });
}

// The results are string literals and must not be freed; codes above 1 give unknown.
const char* QelStatisticsManager::ParseSourceCode(unsigned source) {
    return source == 0 ? "qelinstaller" : source == 1 ? "qelderavezir" : "unknown";
}

// A synchronous exchange with the test host: without the async flag each WinINet call blocks until
// done, so no callback or events are needed. The result is true on status 200, whether or not the
// reply held any text.
bool QelStatisticsManager::PostData(const char* body) {
    if (!body) return false;
    const WebHost host = TestApiHost();
    HINTERNET session = InternetOpenW(L"PostData", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) {
        OutputDebugStringW(L"failed to init network");
        return false;
    }
    HINTERNET connection = InternetConnectW(session, host.host.c_str(), host.port, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 0);
    if (!connection) {
        OutputDebugStringW(L"failed to connect to the host");
        InternetCloseHandle(session);
        return false;
    }
    bool ok = false;
    HINTERNET request = HttpOpenRequestW(connection, L"POST", kAppListPath, nullptr, nullptr, nullptr, 0, 0);
    if (request && HttpSendRequestW(request, nullptr, 0, const_cast<char*>(body), static_cast<DWORD>(strlen(body)))) {
        DWORD status = 0, size = sizeof status;
        if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
            status == HTTP_STATUS_OK) {
            SaveBodyFile(request);
            ok = true;
        }
    }
    if (request) InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(session);
    return ok;
}

// Writes no file: each piece is terminated, widened and passed to ParseQelAppUpdateInfo, and the
// count of pieces is returned.
int QelStatisticsManager::SaveBodyFile(void* request) {
    DWORD available = 0;
    int pieces = 0;
    while (InternetQueryDataAvailable(static_cast<HINTERNET>(request), &available, 0, 0) && available > 0) {
        // A piece is limited to 8388608 bytes, which keeps wanted + 1 from wrapping to zero; the
        // rest comes in the next round.
        const DWORD wanted = available < kMostReplyBytes ? available : kMostReplyBytes;
        std::unique_ptr<char[]> bytes(new (std::nothrow) char[wanted + 1]);
        DWORD read = 0;
        if (!bytes || !InternetReadFile(static_cast<HINTERNET>(request), bytes.get(), wanted, &read) || read == 0)
            break;
        bytes[read] = '\0';
        QelUtilsAppUpdate::ParseQelAppUpdateInfo(QelUtilsBase::s2ws(bytes.get()).c_str());
        ++pieces;
    }
    return pieces;
}
