#include "netsaves/save_service_settings.h"

#include "main/CommonHelper.h"

namespace {

const wchar_t kDefaultDigestText[] = L"Qel#Sv2o15!kX9p";

}  // namespace

std::wstring UploadDigestFixedText() {
    const std::wstring ini = CCommonHelper().GetAppDir() + L"\\qelSet.ini";
    wchar_t value[128] = L"";
    GetPrivateProfileStringW(L"upload", L"digest", L"", value, 128, ini.c_str());
    return value[0] ? value : kDefaultDigestText;
}
