// The main program's helper class. Every source file keeps its own static
// instance and the user-interface thread and the workers call them at once,
// so no method keeps state between calls, every conversion hands back a new
// text owned by the caller, and nothing switches a process-wide setting
// (conversions name their code page; the C run time's locale is never set).
#pragma once

#include "CString.h"

#include <windows.h>
#include <gdiplus.h>

#include <string>
#include <vector>

struct _tagGsvInfoFromNet;
namespace QelDownloadSpace { struct QelDownLoadInfo; }

class CCommonHelper {
public:
    // --- Code pages (936 is Simplified Chinese whatever the system uses) ---
    std::wstring MultiToWide(const std::string& text);   // 936; an invalid sequence gives ""
    std::string WideToMulti(const std::wstring& text);   // 936; missing characters become "?"
    std::wstring AnsiToWide(const char* text);
    std::string WideToAnsi(const wchar_t* text);
    std::string Utf8ToAnsi(const char* utf8, int byteCount);
    void Utf8ToWString(const std::string& utf8, std::wstring& out);
    // Arrays of the array form of new: release with delete[] or FreeBuffer.
    wchar_t* Utf8ToWideAlloc(const char* utf8);
    char* WideToUtf8Alloc(const wchar_t* text);
    char* WideToAnsiOemAlloc(const wchar_t* text);  // the file functions' code page, cut at the first "?"
    // From malloc (release with free): the C run time's conversion under the
    // current locale; callers pass ASCII.
    wchar_t* StringToWideAlloc(const std::string& text);
    void FreeBuffer(const void* buffer);

    // --- Codes --------------------------------------------------------------
    std::string Base64Decode(const std::string& text);
    std::wstring& Base64DecodeW(const std::wstring& in, std::wstring& out);
    char* UrlDecodeAlloc(const char* text);
    std::wstring& UrlDecodeW(const std::wstring& in, std::wstring& out);
    char* UrlEncode(const CString& text);  // bytes from 0x80 as "%XX", others unchanged
    std::string& Descramble(const std::string& in, std::string& out);
    std::string& ReplaceAll(std::string& text, const std::string& from, const std::string& to);
    std::wstring DevicePathToDrivePath(const wchar_t* devicePath);

    // --- Numbers --------------------------------------------------------------
    std::string ULongToString(unsigned long value);
    std::string IntToString(int value);
    int StringToInt(const std::string& text);
    long long StringToInt64(const std::string& text);

    // --- Files, paths, sizes, time ---------------------------------------------
    std::wstring GetAppDir();
    std::wstring GetAdbPath();  // "" when drv\qel_adb.exe is missing
    int FileExists(const wchar_t* path);
    std::wstring GetFileExt(const std::wstring& path);
    std::wstring GetFileName(const std::wstring& path, bool keepExt);
    std::wstring GetFileTitle(const std::wstring& path);
    unsigned int GetFileSize(const wchar_t* path);
    std::string GetFileSizeText(const wchar_t* path);
    std::string FormatSize(double bytes);
    std::wstring GetTimeText();
    std::wstring GetDateText();

    // --- Processes and devices ------------------------------------------------
    void KillProcessByName(const CString& exeName);
    int IsPhoneVendorId(const std::wstring& vendorId, const std::wstring& productId);

    // --- Archives and images -----------------------------------------------------
    void ExtractPackageIcon(const std::string& targetPath);
    int GetEncoderClsid(const wchar_t* mimeType, CLSID* clsid);
    Gdiplus::Bitmap* BitmapFromMemory(const unsigned char* bytes, int count);

    // --- The protocol-link launch ----------------------------------------------------
    int BuildLaunchDownloadCommand(const wchar_t* commandLine);
    int ParseLaunchArgument(const std::wstring& text, QelDownloadSpace::QelDownLoadInfo& link);
    void CStringToStdString(const CString& text, std::string& out);

    // --- Statistics, web services and game saves -----------------------------------------
    int PostStatistics(const std::string& line);
    int SendStatistics(const std::string& eventNumber, const std::vector<std::wstring>& fields);
    int DownloadGameDictionary(const std::string& url, const std::wstring& targetPath);
    int DownloadGameDictionaryPage(const std::string& url, const std::wstring& pagePath);
    std::string QuerySqliteValue(const std::string& databasePath, const std::string& sql);
    void ReadGsvDatabase(const std::string& databasePath, const std::wstring& gsvPath);
    int FetchMyUploadedSaves(const std::wstring& userId);
    int LoadMyUploadedSaves(const std::wstring& xmlPath);
    int UploadSave(const _tagGsvInfoFromNet& save);
    int ShareSave(const std::wstring& saveId);
    int FetchGsPackageInfo(const std::wstring& url);
};

// The inflated bytes of a zlib or gzip reply of at most 8000 bytes, at most
// 32000 of them, followed by a zero byte (array form of new); null when the
// input is not a whole stream.
unsigned char* GzipUncompress(const unsigned char* data, int size);
// Low 32 bits of the size the directory listing gives; 0 when not found.
unsigned int GetFileSizeByFind(const CString& path);
