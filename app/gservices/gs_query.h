// The Google-services package query: its URL with the optional phone
// fields and key, the offer taken from a decoded reply, and the check of a
// downloaded package against that offer. Pure, apart from reading the file.
#pragma once

#include <string>

struct _tagPhoneInfo;

struct GsPackageOffer {
    std::wstring sizeText;  // "%.1fM" of the bytes / 1000000
    std::wstring url;
    long long sizeBytes = -1;  // -1 while the reply gave none
    std::string md5;           // lower-case hex; empty while the reply gave none
};

// Offers by type: 0 the small package, 1 the large one.
struct GsPackageInfo {
    GsPackageOffer offers[2];
};

// "http://" + host + path + "?locale=cn[&sysversion=..][&model=..]&key=..".
// modelEncoded is the model already URL-coded; spaces become "+".
std::string ComposeGsQueryUrl(const std::string& apiHost, const std::string& sysVersionCode,
                              const std::string& modelEncoded);
// The same for the phone the agent described: its system version code as it
// came, its model (code page 936) URL-coded as UTF-8.
std::string GsQueryUrlForPhone(const std::string& apiHost, const _tagPhoneInfo& phone);

// "%.1fM" of the bytes divided by 1000000.
std::wstring GsMegabytes(long long bytes);

// Takes the rows of a decoded JSON reply into info; fields a row does not
// carry keep their values. False when the text is no JSON object.
bool TakeGsReplyRows(const std::string& json, GsPackageInfo& info);

// The downloaded package is used only when its size and MD5 are those of the offer.
bool GsPackageMatchesOffer(const std::wstring& path, const GsPackageOffer& offer);

// The offer of this run, written whole by CCommonHelper::FetchGsPackageInfo
// and read whole by the installer's threads.
GsPackageInfo CopyGsPackageInfo();
void StoreGsPackageInfo(const GsPackageInfo& info);

// The fixed name the package is saved under.
inline const wchar_t* GsPackageFileName() { return L"gs.zip"; }
