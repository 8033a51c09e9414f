/*
 * Looks up the upload digest's fixed text in the settings file at each call and falls back to the
 * built-in text when the entry is absent or empty.
 */
#include "netsaves/save_service_settings.h"

#include "places/program_places.h"

#include <windows.h>

namespace {

const wchar_t kDefaultDigestText[] = L"Qel#Sv2o15!kX9p";

}  // namespace

std::wstring UploadDigestFixedText() {
    const std::wstring ini = SettingsFile();
    wchar_t value[128] = L"";
    GetPrivateProfileStringW(L"upload", L"digest", L"", value, 128, ini.c_str());
    return value[0] ? value : kDefaultDigestText;
}
