// One statistics field list posted to the statistics service over WinINet.
#include "QelUtils.h"
#include "coding/text_convert.h"
#include "core/no_throw.h"
#include "stats/csv_post_body.h"

#include <wininet.h>

using namespace qel_internal;

namespace {

const wchar_t kStatsHost[] = L"tongji.tobrelin.com";
const wchar_t kStatsPath[] = L"/qel_tongji.php";

// Closes its handle at the end of the scope. Copying is deleted because two owners would close the
// same handle twice.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
    ~InternetHandle() {
        if (handle_) InternetCloseHandle(handle_);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return handle_; }

private:
    HINTERNET handle_;
};

// Returns the HTTP status, or 0 when a step before it fails; 0 is no valid status, so the two
// cannot be confused. The handles close in reverse order of creation: request, connection,
// session.
DWORD PostBody(const std::string& body) {
    InternetHandle session(InternetOpenW(L"PostData", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    if (!session.get()) return 0;
    InternetHandle connection(InternetConnectW(session.get(), kStatsHost, INTERNET_DEFAULT_HTTP_PORT, nullptr,
                                               nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection.get()) return 0;
    InternetHandle request(HttpOpenRequestW(connection.get(), L"POST", kStatsPath, nullptr, nullptr, nullptr,
                                            0, 0));
    if (!request.get()) return 0;
    // WinINet takes the body as a non-const pointer, hence the cast.
    if (!HttpSendRequestW(request.get(), nullptr, 0, const_cast<char*>(body.data()),
                          static_cast<DWORD>(body.size())))
        return 0;
    // The number flag makes the query write a DWORD instead of text, and size must hold the room
    // available beforehand.
    DWORD status = 0, size = sizeof status;
    if (!HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        return 0;
    return status;
}

}  // namespace

int QelUtilsBase::PostCsvString(std::vector<std::wstring>& fields, std::string type) {
    if (type.empty() || fields.empty()) return 0;
    return NoThrow(0, [&] {
        std::vector<std::string> utf8Fields;
        for (const std::wstring& field : fields) {
            std::unique_ptr<char[]> utf8 = WideToUtf8(field.c_str());
            // A field that cannot be converted is sent empty and not dropped, so the fields after
            // it keep their positions.
            utf8Fields.push_back(utf8 ? utf8.get() : "");
        }
        // Only status 200 counts as success.
        return PostBody(CsvPostBody(utf8Fields, type)) == HTTP_STATUS_OK ? 1 : 0;
    });
}
