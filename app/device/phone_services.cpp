/*
 * Forwards each call to one file-local CCommonHelper, so callers use standard strings and never
 * handle the helper or its buffers.
 */
#include "device/phone_services.h"

#include "helper/CommonHelper.h"

#include <memory>

namespace qel_phone_link {
namespace {

CCommonHelper helper;

}  // namespace

std::wstring AppDir() { return helper.GetAppDir(); }
std::wstring AdbPath() { return helper.GetAdbPath(); }
void KillProcessesNamed(const wchar_t* imageName) { helper.KillProcessByName(imageName); }

// Passing c_str() means that text after an embedded NUL is not converted.
std::wstring AnsiToWide(const std::string& text) { return helper.AnsiToWide(text.c_str()); }
std::string WideToAnsi(const std::wstring& text) { return helper.WideToAnsi(text.c_str()); }

std::wstring Utf8ToWide(const std::string& text) {
    std::wstring wide;
    if (!text.empty()) helper.Utf8ToWString(text, wide);
    return wide;
}

std::string WideToUtf8(const std::wstring& text) {
    // The helper returns an array the caller owns; the unique_ptr frees it once copied, and null
    // becomes an empty string.
    const std::unique_ptr<char[]> utf8(helper.WideToUtf8Alloc(text.c_str()));
    return utf8 ? std::string(utf8.get()) : std::string();
}

}  // namespace qel_phone_link
