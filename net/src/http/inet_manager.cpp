/*
 * Fetches one HTTP resource through asynchronous WinINet while the calling thread blocks on
 * events. InitInternetConnect opens the session and connection, HttpGetData sends the GET and
 * copies the body block by block, and CloseInternetConnect takes everything down in reverse.
 * WinINet reports to StatusCallBack, which stores new handles and sets m_hComplete, m_hClosing or
 * m_hStop; WaitAsyncCompletedEvent sleeps on these together with the owner's cancel event. The two
 * free functions at the end run that sequence for a reply in memory and for an update
 * configuration on disk.
 */
#include "http/inet_manager.h"

#include "core/net_settings.h"

#include <shlwapi.h>
#include <urlmon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qel_net {

namespace {

// No single step of a working server takes this long; a stalled one is
// given up rather than holding a worker for ever.
const DWORD kWaitBoundMs = 60000;
const DWORD kCloseBoundMs = 5000;

// The error code is read while the arguments are gathered, so a caller traces straight after the
// failed call, before another API call replaces it.
void Trace(const wchar_t* function, int line) {
    wchar_t text[256];
    _snwprintf(text, 256, L"ERROR [FunctionName: %s, LineCount: %d, ErrorCode: %d]", function, line,
               static_cast<int>(GetLastError()));
    text[255] = L'\0';
    OutputDebugStringW(text);
}

const wchar_t kUnusable[] = L"Handle has been closed and is unusabile.";

}  // namespace

// The event is duplicated, so the owner may close its own handle while the client lives. A failed
// copy leaves m_hOwner null, and InitInternetConnect then refuses to start.
CQelInetManager::CQelInetManager(HANDLE* ownerEvent) {
    if (!ownerEvent || !*ownerEvent ||
        !DuplicateHandle(GetCurrentProcess(), *ownerEvent, GetCurrentProcess(), &m_hOwner, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        m_hOwner = nullptr;
        Trace(L"CQelInetManager::CQelInetManager", __LINE__);
    }
}

CQelInetManager::~CQelInetManager() {
    CloseInternetConnect();
    if (m_hOwner) CloseHandle(m_hOwner);
}

int CQelInetManager::InternetParseUrl(const wchar_t* url, INTERNET_PORT& port, std::wstring& host, int& scheme,
                                      std::wstring& path) {
    if (!url || !PathIsURLW(url)) return 0;
    wchar_t hostBuffer[256] = {}, pathBuffer[2048] = {}, extra[2048] = {};
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = hostBuffer;
    parts.dwHostNameLength = 256;
    parts.lpszUrlPath = pathBuffer;
    parts.dwUrlPathLength = 2048;
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = 2048;
    if (!InternetCrackUrlW(url, 0, ICU_DECODE, &parts)) {
        Trace(L"CQelInetManager::InternetParseUrl", __LINE__);
        return 0;
    }
    port = parts.nPort;
    host = hostBuffer;
    scheme = parts.nScheme;
    path = pathBuffer;
    // The query is cracked apart from the path but requested with it: path /a and extra ?x=1
    // become /a?x=1.
    if (extra[0]) path += extra;
    return 1;
}

int CQelInetManager::InitInternetConnect(const wchar_t* host, INTERNET_PORT* port, DWORD service) {
    if (!m_hOwner || m_hOwner == INVALID_HANDLE_VALUE || !host || !port) return 0;
    // Manual-reset events stay set until reset by hand, so a notice that arrives before the wait
    // begins is not lost. They must exist before the callback is installed, as it signals them.
    m_hComplete = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hClosing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!m_hComplete || !m_hClosing || !m_hStop) return 0;
    m_hInternet = InternetOpenW(GetUserAgentString().c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr,
                                INTERNET_FLAG_ASYNC);
    if (!m_hInternet ||
        InternetSetStatusCallbackW(m_hInternet, StatusCallBack) == INTERNET_INVALID_STATUS_CALLBACK) {
        Trace(L"CQelInetManager::InitInternetConnect", __LINE__);
        return 0;
    }
    // The object's address is the context that StatusCallBack receives; the client must therefore
    // outlive the handles made with it.
    HINTERNET connect = InternetConnectW(m_hInternet, host, *port, nullptr, nullptr, service, 0,
                                         reinterpret_cast<DWORD_PTR>(this));
    if (connect) {
        m_hConnect = connect;
        return 1;
    }
    return WaitAsyncCompletedEvent() && m_hConnect ? 1 : 0;
}

// May run on a WinINet thread while the caller waits, so it keeps to storing handles and
// signalling events. The session handle has no context, which is why a null client is ignored.
void CALLBACK CQelInetManager::StatusCallBack(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                              DWORD infoLength) {
    CQelInetManager* client = reinterpret_cast<CQelInetManager*>(context);
    if (!client) return;
    switch (status) {
    case INTERNET_STATUS_HANDLE_CREATED:
        client->OnHandleCreated(static_cast<const INTERNET_ASYNC_RESULT*>(info));
        break;
    case INTERNET_STATUS_HANDLE_CLOSING:
        SetEvent(client->m_hClosing);
        break;
    case INTERNET_STATUS_REQUEST_COMPLETE: {
        const INTERNET_ASYNC_RESULT* result = static_cast<const INTERNET_ASYNC_RESULT*>(info);
        // A nonzero error sets m_hStop, which stays set until CloseInternetConnect discards it, so
        // later Stopped checks fail too.
        if (result && infoLength >= sizeof *result && result->dwError == 0)
            SetEvent(client->m_hComplete);
        else
            SetEvent(client->m_hStop);
        break;
    }
    default:
        // A closed connection or an empty response is normal at the end of
        // an HTTP/1.0 reply: the length check decides whether it was whole.
        break;
    }
}

void CQelInetManager::OnHandleCreated(const INTERNET_ASYNC_RESULT* result) {
    if (!result) {
        SetEvent(m_hStop);
        return;
    }
    HINTERNET handle = reinterpret_cast<HINTERNET>(result->dwResult);
    // Connection and request handles are announced by the same notice, so the handle itself is
    // asked which it is. Types other than these two HTTP kinds fail the client.
    DWORD type = 0, size = sizeof type;
    if (!InternetQueryOptionW(handle, INTERNET_OPTION_HANDLE_TYPE, &type, &size)) {
        SetEvent(m_hStop);
        return;
    }
    if (type == INTERNET_HANDLE_TYPE_CONNECT_HTTP)
        m_hConnect = handle;
    else if (type == INTERNET_HANDLE_TYPE_HTTP_REQUEST)
        m_hRequest = handle;
    else {
        SetEvent(m_hStop);
        return;
    }
    // Signalled after the handle is stored, so the thread that wakes finds it in the member.
    SetEvent(m_hComplete);
}

// Must directly follow the WinINet call that returned false: only ERROR_IO_PENDING means that a
// notice will come, and a call in between could change the last error.
int CQelInetManager::WaitAsyncCompletedEvent() {
    if (GetLastError() != ERROR_IO_PENDING) {
        Trace(L"CQelInetManager::WaitAsyncCompletedEvent", __LINE__);
        return 0;
    }
    HANDLE events[] = {m_hComplete, m_hClosing, m_hStop, m_hOwner};
    // With several events set, the lowest index wins, so a finished step counts as finished even
    // if the owner cancels at the same moment; the read loop's Stopped check catches the cancel
    // afterwards. A timeout falls to default with the two stop events.
    switch (WaitForMultipleObjects(4, events, FALSE, kWaitBoundMs)) {
    case WAIT_OBJECT_0:
        return 1;
    case WAIT_OBJECT_0 + 1:
        OutputDebugStringW(kUnusable);
        return 0;
    default:
        OutputDebugStringW((std::wstring(L"Operation canceled by user.") + kUnusable).c_str());
        return 0;
    }
}

bool CQelInetManager::Stopped() const {
    return WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0 || WaitForSingleObject(m_hOwner, 0) == WAIT_OBJECT_0;
}

int CQelInetManager::CheckHttpStatusCode() {
    DWORD status = 0, size = sizeof status;
    if (!HttpQueryInfoW(m_hRequest, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
        Trace(L"CQelInetManager::CheckHttpStatusCode", __LINE__);
        return 0;
    }
    return status == HTTP_STATUS_OK ? 1 : 0;
}

// A result of 1 with length 0 can mean that the server named no length; HttpGetData then takes the
// end of the stream as the end of the body.
int CQelInetManager::GetHttpContentLength(DWORD& length) {
    length = 0;
    if (!CheckHttpStatusCode()) return 0;
    DWORD size = sizeof length;
    if (HttpQueryInfoW(m_hRequest, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr))
        return 1;
    if (GetLastError() == ERROR_HTTP_HEADER_NOT_FOUND) {
        length = 0;
        return 1;
    }
    Trace(L"CQelInetManager::GetHttpContentLength", __LINE__);
    return 0;
}

// The file is created with the first block, so a reply without a body creates none. The caller
// closes the handle, even after a failed write.
int CQelInetManager::HttpReadDataToFile(HANDLE& file, DWORD& total, const char* block, const wchar_t* filePath,
                                        DWORD length) {
    if (file == INVALID_HANDLE_VALUE) {
        file = CreateFileW(filePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            Trace(L"CQelInetManager::HttpReadDataToFile", __LINE__);
            return 0;
        }
    }
    DWORD written = 0;
    if (!WriteFile(file, block, length, &written, nullptr) || written != length) {
        Trace(L"CQelInetManager::HttpReadDataToFile", __LINE__);
        return 0;
    }
    total += length;
    return 1;
}

// The completion event still carries the previous step's signal and is cleared before the read
// starts; cleared later, it could wipe out this read's own notice.
bool CQelInetManager::ReadBlock(INTERNET_BUFFERSW& buffers) {
    ResetEvent(m_hComplete);
    if (InternetReadFileExW(m_hRequest, &buffers, IRF_ASYNC, reinterpret_cast<DWORD_PTR>(this)))
        return !Stopped();
    return WaitAsyncCompletedEvent() == 1;
}

DWORD CQelInetManager::HttpGetData(char** memory, const wchar_t* path, const wchar_t* filePath, DWORD cap) {
    if (!memory && !filePath) return 0;
    if (!m_hConnect || !path) return 0;
    ResetEvent(m_hComplete);
    HINTERNET request = HttpOpenRequestW(m_hConnect, L"GET", path, L"HTTP/1.0", nullptr, nullptr,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE,
                                         reinterpret_cast<DWORD_PTR>(this));
    if (request) m_hRequest = request;
    if (!m_hRequest && !(WaitAsyncCompletedEvent() && m_hRequest)) return 0;
    // The request handle's creation set this event; left set, it would end the wait for the
    // response at once.
    ResetEvent(m_hComplete);
    if (!HttpSendRequestW(m_hRequest, nullptr, 0, nullptr, 0) && !WaitAsyncCompletedEvent()) return 0;
    DWORD expected = 0;
    if (!GetHttpContentLength(expected)) return 0;

    HANDLE file = INVALID_HANDLE_VALUE;
    char* block = nullptr;
    DWORD total = 0;
    bool ok = false;
    char* buffer = m_block;
    for (;;) {
        INTERNET_BUFFERSW& buffers = m_buffers;
        buffers = INTERNET_BUFFERSW{};
        buffers.dwStructSize = sizeof buffers;
        buffers.lpvBuffer = buffer;
        buffers.dwBufferLength = sizeof m_block - 1;
        if (!ReadBlock(buffers)) break;
        const DWORD got = buffers.dwBufferLength;
        buffer[got] = '\0';
        if (got == 0) {
            // A read of zero bytes ends the body, which must match a stated length: for 5000,
            // blocks of 1023, 1023, 1023, 1023 and 908 pass, while an end after 4092 fails.
            ok = expected == 0 || expected == total;
            break;
        }
        // A reply over the cap fails as a whole and is not cut. A block is under 1024 bytes, so
        // the sum cannot wrap with the caps passed here.
        if (total + got > cap) break;
        if (filePath) {
            if (!HttpReadDataToFile(file, total, buffer, filePath, got)) break;
        } else {
            // The extra byte holds the terminator. When realloc fails the old block stays valid
            // and is freed below.
            char* grown = static_cast<char*>(realloc(block, total + got + 1));
            if (!grown) break;
            block = grown;
            memcpy(block + total, buffer, got);
            total += got;
            block[total] = '\0';
        }
        if (Stopped()) break;
    }
    // Closed first, because the file was opened without sharing and could not be deleted while
    // open.
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!ok || total == 0) {
        if (filePath) DeleteFileW(filePath);
        free(block);
        if (memory) *memory = nullptr;
        return 0;
    }
    if (memory) *memory = block;
    return total;
}

void CQelInetManager::CloseHandleAndWait(HINTERNET& handle) {
    if (!handle) return;
    // A read may still be pending on the handle: WinINet lets go of the
    // client's buffer and of the client itself only with this notice.
    if (m_hClosing) ResetEvent(m_hClosing);
    InternetCloseHandle(handle);
    handle = nullptr;
    if (m_hClosing) WaitForSingleObject(m_hClosing, kCloseBoundMs);
}

// Child handles go before the session, and the events go last because the callback signals them.
// Members are nulled, so the destructor may repeat the call, as it does after
// DownloadUpdateConfigFile.
void CQelInetManager::CloseInternetConnect() {
    CloseHandleAndWait(m_hRequest);
    CloseHandleAndWait(m_hConnect);
    if (m_hInternet) {
        InternetSetStatusCallbackW(m_hInternet, nullptr);
        InternetCloseHandle(m_hInternet);
        m_hInternet = nullptr;
    }
    for (HANDLE* event : {&m_hComplete, &m_hClosing, &m_hStop}) {
        if (*event) CloseHandle(*event);
        *event = nullptr;
    }
}

std::wstring CQelInetManager::GetUserAgentString() {
    char agent[1024] = {};
    DWORD size = sizeof agent;
    if (FAILED(ObtainUserAgentString(0, agent, &size))) return std::wstring();
    wchar_t wide[1024] = {};
    MultiByteToWideChar(CP_ACP, 0, agent, -1, wide, 1024);
    wide[1023] = L'\0';
    return wide;
}

DWORD HttpGetToBuffer(char** memory, HANDLE* ownerEvent, const wchar_t* host, INTERNET_PORT port,
                      const wchar_t* path) {
    if (!memory) return 0;
    *memory = nullptr;
    CQelInetManager client(ownerEvent);
    if (!client.InitInternetConnect(host, &port, INTERNET_SERVICE_HTTP)) return 0;
    return client.HttpGetData(memory, path, nullptr, kMostReplyBytes);
}

int DownloadUpdateConfigFile(CQelInetManager& client, const wchar_t* filePath) {
    // An update configuration is a few rows of JSON.
    const DWORD kMostConfigBytes = 1u << 20;
    if (!filePath) return 0;
    INTERNET_PORT port = 0;
    std::wstring host, path;
    int scheme = 0;
    if (!CQelInetManager::InternetParseUrl(ApiUrl(L"/pc/qelinstaller_update.php").c_str(), port, host, scheme,
                                           path))
        return 0;
    const DWORD service = scheme == INTERNET_SCHEME_FTP      ? INTERNET_SERVICE_FTP
                          : scheme == INTERNET_SCHEME_GOPHER ? INTERNET_SERVICE_GOPHER
                                                             : INTERNET_SERVICE_HTTP;
    DWORD received = 0;
    if (client.InitInternetConnect(host.c_str(), &port, service))
        received = client.HttpGetData(nullptr, path.c_str(), filePath, kMostConfigBytes);
    // Closed whether or not the transfer worked, so the caller's client holds no connection
    // afterwards and can be initialised again.
    client.CloseInternetConnect();
    return received > 0 ? 1 : 0;
}

}  // namespace qel_net
