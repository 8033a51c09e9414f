// An asynchronous WinINet client for one request on one thread: GET into
// memory or into a file, with the owner's cancel event ending any wait.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <exception>
#include <string>

namespace qel_net {

class CQelInetManager : public std::exception {
public:
    // ownerEvent: the owner's manual-reset cancel event; the client only
    // waits on it, it never sets or resets it.
    explicit CQelInetManager(HANDLE* ownerEvent);
    ~CQelInetManager() override;
    CQelInetManager(const CQelInetManager&) = delete;
    CQelInetManager& operator=(const CQelInetManager&) = delete;

    static int InternetParseUrl(const wchar_t* url, INTERNET_PORT& port, std::wstring& host, int& scheme,
                                std::wstring& path);
    int InitInternetConnect(const wchar_t* host, INTERNET_PORT* port, DWORD service);
    // Bytes received, at most `cap`; 0 on failure (the file is deleted and
    // the block freed). Exactly one of memory and filePath is given; a
    // memory block is zero-terminated and released with free().
    DWORD HttpGetData(char** memory, const wchar_t* path, const wchar_t* filePath, DWORD cap);
    int CheckHttpStatusCode();
    int GetHttpContentLength(DWORD& length);
    int HttpReadDataToFile(HANDLE& file, DWORD& total, const char* block, const wchar_t* filePath, DWORD length);
    int WaitAsyncCompletedEvent();
    void CloseInternetConnect();
    static std::wstring GetUserAgentString();

private:
    static void CALLBACK StatusCallBack(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                                        DWORD infoLength);
    void OnHandleCreated(const INTERNET_ASYNC_RESULT* result);
    bool Stopped() const;
    void CloseHandleAndWait(HINTERNET& handle);
    bool ReadBlock(INTERNET_BUFFERSW& buffers);

    HINTERNET m_hInternet = nullptr;
    HINTERNET m_hConnect = nullptr;
    HINTERNET m_hRequest = nullptr;
    // Waited on together in this order.
    HANDLE m_hComplete = nullptr;
    HANDLE m_hClosing = nullptr;
    HANDLE m_hStop = nullptr;   // this request's own failure flag
    HANDLE m_hOwner = nullptr;  // duplicate of the owner's cancel event
    // The block a read fills and its description; they live as long as the
    // client, since an abandoned read may still write into them until its
    // handle is closed.
    char m_block[1024];
    INTERNET_BUFFERSW m_buffers;
};

// The most a reply read into memory may hold.
const DWORD kMostReplyBytes = 8u << 20;

// GET of host:port/path into a new zero-terminated block (free()); bytes received.
DWORD HttpGetToBuffer(char** memory, HANDLE* ownerEvent, const wchar_t* host, INTERNET_PORT port,
                      const wchar_t* path);
// GET of the update configuration into filePath; 1 when bytes arrived.
int DownloadUpdateConfigFile(CQelInetManager& client, const wchar_t* filePath);

}  // namespace qel_net
