// The icon of a download row: fetched once from the command's icon address
// into "QelDownload\icon\<package>.png" and handed to the row.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <string>

#include "helper/CommonHelper.h"
#include "Internet.h"
#include "main/QelPhoneManagerDlg.h"
#include "tasks/QelListDlg.h"
#include "tasks/download_command.h"
#include "places/program_places.h"
#include "tasks/icon_fetch.h"

// Tests the start of the address in any case. AddDownloadTask only looks for "http" somewhere in
// the text, so this check decides what is fetched.
bool IsWebAddress(const CString& url) {
    return _wcsnicmp(url, L"http://", 7) == 0 || _wcsnicmp(url, L"https://", 8) == 0;
}

bool FetchTo(const CString& url, const std::wstring& path) {
    // Declared outside the try block so that the handler can close it when a read throws.
    HANDLE file = INVALID_HANDLE_VALUE;
    try {
        CInternetSession session;
        std::unique_ptr<CInternetFile> body(session.OpenURL(url, 1, INTERNET_FLAG_TRANSFER_BINARY | INTERNET_FLAG_RELOAD));
        // Opened after the address answered, so a failed connection does not empty an icon stored
        // earlier.
        file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        char piece[1023];
        for (UINT got; (got = body->Read(piece, sizeof piece)) > 0;) {
            DWORD written = 0;
            if (!WriteFile(file, piece, got, &written, nullptr)) break;
        }
        CloseHandle(file);
        return true;
    } catch (const CException&) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        return false;
    }
}

bool StoreAsPng(const std::wstring& path) {
    CCommonHelper helper;
    CLSID png;
    std::unique_ptr<Gdiplus::Bitmap> image;
    {
        // The file is read into memory and closed first, because the PNG is written back to the
        // same path.
        std::string bytes;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char buffer[65536];
            DWORD got = 0;
            // The size is checked before each read, so reading stops at 16 MB, which is 256 full
            // buffers; the rest of a larger body is ignored.
            while (bytes.size() < (16u << 20) && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
                bytes.append(buffer, got);
            CloseHandle(file);
        }
        image.reset(helper.BitmapFromMemory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                            static_cast<int>(bytes.size())));
    }
    // The order matters: the image must exist before its status is asked, and the encoder lookup
    // fills the class id that Save uses.
    if (!image || image->GetLastStatus() != Gdiplus::Ok || helper.GetEncoderClsid(L"image/png", &png) < 0 ||
        image->Save(path.c_str(), &png, nullptr) != Gdiplus::Ok) {
        DeleteFileW(path.c_str());
        return false;
    }
    return true;
}

// Uses only fields that AddDownloadTask set before the start and the download thread does not
// write, so it takes no record lock.
unsigned __stdcall TaskIconThreadProc(void* param) {
    const _tagTaskInfo& task = *static_cast<const _tagTaskInfo*>(param);
    const std::wstring folder = ProgramDataFolder(L"icon");
    // Package and address come from outside: one plain file name, and only
    // web addresses are fetched.
    if (folder.empty() || !IsWebAddress(task.iconUrl)) return 0;
    // Named by package, so tasks of the same package share one icon file: "com.a.b" gives
    // "com.a.b.png".
    const std::wstring path = folder + DownloadFileName(task.packageName.GetString(), L"png");
    if (!FetchTo(task.iconUrl, path) || !StoreAsPng(path)) return 0;
    // Sent and not posted: the path is a local string and must live until the handler has stored
    // it in the row.
    if (HWND main = FindWindowW(nullptr, kMainWindowTitle))
        SendMessageW(main, UM_TASK_ICON_READY, reinterpret_cast<WPARAM>(path.c_str()), task.taskId);
    return 0;
}

LRESULT CQelPhoneManagerDlg::OnTaskIconReady(WPARAM wParam, LPARAM lParam) {
    const wchar_t* path = reinterpret_cast<const wchar_t*>(wParam);
    if (!path) return 0;
    // The row is looked up by task id, so an icon that arrives after its row was removed changes
    // nothing.
    m_listDlg->ChangeTaskRows(static_cast<int>(lParam), [path](_tagTaskInfo& item) { item.iconPath = path; });
    return 0;
}
