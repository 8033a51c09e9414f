// Synchronous HTTP over WinINet in the shape the program's web code uses: a
// session, a connection to one server, and request files. Failures throw
// CInternetException.
#pragma once

#include "File.h"

#include <windows.h>
#include <wininet.h>

class CInternetException : public CException {
public:
    explicit CInternetException(DWORD error) : m_dwError(error) {}
    CString GetErrorMessage() const override;
    DWORD m_dwError;
};

// A WinINet handle opened for reading or for a request; Read and Write
// throw on failure.
class CInternetFile {
public:
    virtual ~CInternetFile();
    CInternetFile(const CInternetFile&) = delete;
    CInternetFile& operator=(const CInternetFile&) = delete;

    // Bytes read; 0 at the end of the body.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    virtual void Close();
    HINTERNET GetHandle() const { return m_hFile; }

protected:
    explicit CInternetFile(HINTERNET file) : m_hFile(file) {}
    HINTERNET m_hFile;
    friend class CInternetSession;
};

class CHttpFile : public CInternetFile {
public:
    BOOL AddRequestHeaders(LPCWSTR headers, DWORD flags = HTTP_ADDREQ_FLAG_ADD_IF_NEW, int length = -1);
    BOOL SendRequest(LPCWSTR headers = nullptr, DWORD headersLength = 0, const void* optional = nullptr,
                     DWORD optionalLength = 0);
    // Starts a request whose body follows by Write, ended by EndRequest.
    BOOL SendRequestEx(DWORD totalLength, DWORD flags = HSR_INITIATE, DWORD_PTR context = 1);
    BOOL EndRequest(DWORD flags = 0, DWORD_PTR context = 1);
    BOOL QueryInfoStatusCode(DWORD& status) const;
    BOOL QueryInfo(DWORD level, CString& value) const;

private:
    friend class CHttpConnection;
    friend class CInternetSession;
    explicit CHttpFile(HINTERNET file) : CInternetFile(file) {}
};

class CHttpConnection {
public:
    ~CHttpConnection();
    CHttpConnection(const CHttpConnection&) = delete;
    CHttpConnection& operator=(const CHttpConnection&) = delete;

    // A new request the caller deletes; throws on failure.
    CHttpFile* OpenRequest(LPCWSTR verb, LPCWSTR objectName, LPCWSTR referer = nullptr, DWORD_PTR context = 1,
                           LPCWSTR* acceptTypes = nullptr, LPCWSTR version = nullptr,
                           DWORD flags = INTERNET_FLAG_EXISTING_CONNECT);
    void Close();

private:
    friend class CInternetSession;
    explicit CHttpConnection(HINTERNET connection) : m_hConnection(connection) {}
    HINTERNET m_hConnection;
};

class CInternetSession {
public:
    // A null agent names the running program.
    explicit CInternetSession(LPCWSTR agent = nullptr, DWORD_PTR context = 1,
                              DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG, LPCWSTR proxyName = nullptr,
                              LPCWSTR proxyBypass = nullptr, DWORD flags = 0);
    virtual ~CInternetSession();
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    // A new file the caller deletes; throws on failure. HTTP addresses give
    // a CHttpFile whose request has been sent.
    CInternetFile* OpenURL(LPCWSTR url, DWORD_PTR context = 1, DWORD flags = INTERNET_FLAG_TRANSFER_ASCII,
                           LPCWSTR headers = nullptr, DWORD headersLength = 0);
    CHttpConnection* GetHttpConnection(LPCWSTR server, INTERNET_PORT port = INTERNET_INVALID_PORT_NUMBER,
                                       LPCWSTR userName = nullptr, LPCWSTR password = nullptr);
    void Close();

private:
    HINTERNET m_hSession;
    DWORD_PTR m_context;
};
