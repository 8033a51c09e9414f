// Statistics events of the main program: handed over as one line, sent by
// a short-lived thread each, the outcome dropped.
#include "helper/CommonHelper.h"
#include "main/QelPhoneManagerDlg.h"
#include "main/ServiceHosts.h"
#include "helper/detached_thread.h"
#include "statistics/statistics_event.h"

#include <wininet.h>

#include <memory>

namespace {

const wchar_t kStatisticsPath[] = L"/qel_tongji.php";
const DWORD kReplyBytes = 100;

// Closes its handle when the scope ends, so each early return in SendStatistics cleans up. Locals
// are destroyed in reverse order: request, connection, session.
struct InternetHandle {
    HINTERNET handle;
    ~InternetHandle() {
        if (handle) InternetCloseHandle(handle);
    }
};

}  // namespace

int CCommonHelper::PostStatistics(const std::string& line) {
    auto* job = new std::string(line);
    // The new thread owns the line once it has started; if it did not start, nobody else will free
    // it.
    if (!StartDetachedThread(StatisticsThreadProc, job)) delete job;
    return 1;
}

unsigned __stdcall StatisticsThreadProc(void* param) {
    const std::unique_ptr<std::string> job(static_cast<std::string*>(param));
    qel_saves::StatisticsEvent event;
    // A line without a number or a field ends here, with no connection opened.
    if (qel_saves::SplitStatisticsLine(*job, event)) CCommonHelper().SendStatistics(event.number, event.fields);
    return 1;
}

int CCommonHelper::SendStatistics(const std::string& eventNumber, const std::vector<std::wstring>& fields) {
    if (eventNumber.empty() || fields.empty()) return 0;
    std::wstring host;
    unsigned short port = 80;
    SplitHostPort(ServiceHostText(ServiceHost::Stats), host, port);
    const std::string query = qel_saves::StatisticsQuery(eventNumber, fields);
    // Widening byte by byte is correct because the query is pure ASCII: whatever lay outside it
    // has been percent-encoded.
    const std::wstring object = kStatisticsPath + std::wstring(query.begin(), query.end());
    InternetHandle session{InternetOpenW(L"PostData", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0)};
    if (!session.handle) return 0;
    InternetHandle connection{
        InternetConnectW(session.handle, host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0)};
    if (!connection.handle) return 0;
    InternetHandle request{
        HttpOpenRequestW(connection.handle, L"POST", object.c_str(), nullptr, nullptr, nullptr, 0, 0)};
    if (!request.handle || !HttpSendRequestW(request.handle, nullptr, 0, nullptr, 0)) return 0;
    // The size must hold the buffer's length on entry; the number flag makes the status arrive as
    // a DWORD instead of text.
    DWORD status = 0, size = sizeof status;
    if (!HttpQueryInfoW(request.handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
        status != 200) {
        return 0;
    }
    char reply[kReplyBytes];
    DWORD read = 0;
    // At most 100 bytes of the reply are read and dropped. The status has already decided the
    // result, so a failed read still returns 1.
    InternetReadFile(request.handle, reply, kReplyBytes, &read);
    return 1;
}
