/*
 * Wraps WinINet handles as session, connection and file objects, each closing its own handle on
 * destruction. A session opens a URL directly or makes a connection, and the connection makes
 * requests that are then sent and read. Most failures throw CInternetException with the last
 * error, but adding headers and querying response information report failure through their result.
 * Objects handed out are allocated with new and belong to the caller.
 */
#include "Internet.h"

namespace {

// Call it directly after the failed function, before anything else can change the last error.
[[noreturn]] void ThrowInternetError() { throw CInternetException(GetLastError()); }

// Takes the executable's file name without folder or last extension: C:\Tools\Sync.exe gives Sync.
// A dot at the very start is not treated as an extension.
CString ProgramName() {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t* name = wcsrchr(path, L'\\');
    CString text(name ? name + 1 : path);
    const int dot = text.ReverseFind(L'.');
    return dot > 0 ? text.Left(dot) : text;
}

}  // namespace

CString CInternetException::GetErrorMessage() const {
    CString text;
    text.Format(L"internet error %lu", static_cast<unsigned long>(m_dwError));
    return text;
}

// --- Files ---------------------------------------------------------------------------

CInternetFile::~CInternetFile() { Close(); }

// A result of 0 means the end of the data; a smaller count than requested is not an error.
UINT CInternetFile::Read(void* buffer, UINT count) {
    DWORD got = 0;
    if (!InternetReadFile(m_hFile, buffer, count, &got)) ThrowInternetError();
    return got;
}

void CInternetFile::Write(const void* buffer, UINT count) {
    DWORD written = 0;
    if (!InternetWriteFile(m_hFile, buffer, count, &written) || written != count) ThrowInternetError();
}

void CInternetFile::Close() {
    // The null check and the reset below make repeated calls harmless, so an explicit Close can
    // precede the destructor.
    if (m_hFile) InternetCloseHandle(m_hFile);
    m_hFile = nullptr;
}

BOOL CHttpFile::AddRequestHeaders(LPCWSTR headers, DWORD flags, int length) {
    // A length of -1 becomes 0xFFFFFFFF, which tells WinINet to measure the zero-terminated
    // headers itself.
    return HttpAddRequestHeadersW(m_hFile, headers, static_cast<DWORD>(length), flags);
}

BOOL CHttpFile::SendRequest(LPCWSTR headers, DWORD headersLength, const void* optional, DWORD optionalLength) {
    if (!HttpSendRequestW(m_hFile, headers, headersLength, const_cast<void*>(optional), optionalLength))
        ThrowInternetError();
    return TRUE;
}

// Starts a request whose body is sent in pieces: call this, then Write until totalLength bytes are
// sent, then EndRequest, and only then read the response.
BOOL CHttpFile::SendRequestEx(DWORD totalLength, DWORD flags, DWORD_PTR context) {
    INTERNET_BUFFERSW buffers{};
    buffers.dwStructSize = sizeof buffers;
    buffers.dwBufferTotal = totalLength;
    if (!HttpSendRequestExW(m_hFile, &buffers, nullptr, flags, context)) ThrowInternetError();
    return TRUE;
}

BOOL CHttpFile::EndRequest(DWORD flags, DWORD_PTR context) {
    if (!HttpEndRequestW(m_hFile, nullptr, flags, context)) ThrowInternetError();
    return TRUE;
}

BOOL CHttpFile::QueryInfoStatusCode(DWORD& status) const {
    DWORD size = sizeof status;
    // The number flag makes WinINet store a DWORD in status; without it the code would arrive as
    // text.
    return HttpQueryInfoW(m_hFile, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
}

BOOL CHttpFile::QueryInfo(DWORD level, CString& value) const {
    DWORD size = 0;
    // The first call passes no buffer and is expected to fail; it only yields the required size in
    // bytes, terminator included.
    HttpQueryInfoW(m_hFile, level, nullptr, &size, nullptr);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return FALSE;
    const int chars = static_cast<int>(size / sizeof(wchar_t));
    BOOL ok = HttpQueryInfoW(m_hFile, level, value.GetBuffer(chars), &size, nullptr);
    // On success size no longer counts the terminator. For text/html the first call asks for 20
    // bytes, so 10 characters are reserved; the second reports 18, so 9 are kept. A failed second
    // call leaves value empty.
    value.ReleaseBuffer(ok ? static_cast<int>(size / sizeof(wchar_t)) : 0);
    return ok;
}

// --- Connection ----------------------------------------------------------------------

CHttpConnection::~CHttpConnection() { Close(); }

// Only prepares the request; nothing is sent until one of the send methods of the returned object
// is called.
CHttpFile* CHttpConnection::OpenRequest(LPCWSTR verb, LPCWSTR objectName, LPCWSTR referer, DWORD_PTR context,
                                        LPCWSTR* acceptTypes, LPCWSTR version, DWORD flags) {
    HINTERNET request =
        HttpOpenRequestW(m_hConnection, verb, objectName, version, referer, acceptTypes, flags, context);
    if (!request) ThrowInternetError();
    return new CHttpFile(request);
}

void CHttpConnection::Close() {
    if (m_hConnection) InternetCloseHandle(m_hConnection);
    m_hConnection = nullptr;
}

// --- Session --------------------------------------------------------------------------

CInternetSession::CInternetSession(LPCWSTR agent, DWORD_PTR context, DWORD accessType, LPCWSTR proxyName,
                                   LPCWSTR proxyBypass, DWORD flags)
    : m_context(context) {
    // A null agent falls back to the program's name, while an empty one is passed on as given.
    const CString name = agent ? CString(agent) : ProgramName();
    m_hSession = InternetOpenW(name, accessType, proxyName, proxyBypass, flags);
    if (!m_hSession) ThrowInternetError();
}

CInternetSession::~CInternetSession() { Close(); }

CInternetFile* CInternetSession::OpenURL(LPCWSTR url, DWORD_PTR context, DWORD flags, LPCWSTR headers,
                                         DWORD headersLength) {
    // Without headers the length is forced to 0, whatever the caller passed.
    HINTERNET file = InternetOpenUrlW(m_hSession, url, headers, headers ? headersLength : 0, flags, context);
    if (!file) ThrowInternetError();
    // The comparison ignores case and covers four characters, so http and https addresses both
    // yield a CHttpFile, whose status and headers can be queried; an ftp address yields the plain
    // file.
    if (_wcsnicmp(url, L"http", 4) == 0) return new CHttpFile(file);
    return new CInternetFile(file);
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCWSTR server, INTERNET_PORT port, LPCWSTR userName,
                                                     LPCWSTR password) {
    HINTERNET connection =
        InternetConnectW(m_hSession, server, port, userName, password, INTERNET_SERVICE_HTTP, 0, m_context);
    if (!connection) ThrowInternetError();
    return new CHttpConnection(connection);
}

void CInternetSession::Close() {
    if (m_hSession) InternetCloseHandle(m_hSession);
    m_hSession = nullptr;
}
