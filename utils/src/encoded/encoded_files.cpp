// The encoded XML data files of the per-user folder: opening one as a
// document, and the device look-up in the device list VrbConfig.dat.
#include "QelUtils.h"
#include "coding/text_code.h"
#include "core/nesting_bound.h"
#include "encoded/xml_lookup.h"
#include "text/record_text.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

using namespace qel_internal;

namespace {

// bytes changes only when the whole file was read; on any failure the caller's string keeps its
// content.
bool ReadWholeFile(const wchar_t* path, std::string& bytes) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size = {};
    // An empty file counts as a failure. The upper bound keeps the size within int, the type in
    // which OpenQelEncodeFile passes the length to the decoder.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < INT_MAX;
    if (ok) {
        std::string content(static_cast<size_t>(size.QuadPart), '\0');
        DWORD read = 0;
        // A read that succeeds but returns fewer bytes than the size asked for is refused, so no
        // partial file reaches the decoder.
        ok = ReadFile(file, &content[0], static_cast<DWORD>(content.size()), &read, nullptr) &&
             read == content.size();
        if (ok) bytes.swap(content);
    }
    CloseHandle(file);
    return ok;
}

// The document is deleted on a failed parse and handed over only on success. The caller must then
// delete it, as CloseQelEncodeFile does.
TiXmlDocument* DocumentOf(const std::string& text) {
    std::unique_ptr<TiXmlDocument> document(new (std::nothrow) TiXmlDocument);
    if (!document) return nullptr;
    // The files carry ANSI texts, so no UTF-8 decoding may join their bytes.
    if (!ParseBoundedXml(*document, text, TIXML_ENCODING_LEGACY)) return nullptr;
    return document.release();
}

std::wstring HexId(int id) {
    wchar_t text[16];
    // Pads to four lowercase digits, as the look-up compares texts and not numbers: 1256 becomes
    // "04e8". Eight digits at most, so 16 characters suffice.
    swprintf(text, 16, L"%04x", static_cast<unsigned>(id));
    return text;
}

// A missing element or one without text leaves the field as the caller had it.
void CopyElementText(const TiXmlElement* first, const char* name, wchar_t (&field)[1024]) {
    const char* text = ElementText(first, name);
    if (text) CopyToField(field, AnsiToWide(text));
}

// Walks root, phonelist, vendor, product and debug, then debug's siblings identify and modulelist.
// The helpers accept null, so a failed step carries on as null until the next check returns 0.
// Fields are set along the way, so only a result of 1 means that the walk reached the drivers.
int LookUpDevice(const TiXmlDocument& document, QelDriverSpace::QelAndroidDeviceInfo& info) {
    const TiXmlElement* root = document.FirstChildElement();
    if (!IsVersionedRoot(root, "gamebox", 1)) return 0;
    const TiXmlElement* vendor = FirstChildNamed(FirstChildNamed(root, "phonelist"), "vendor");
    vendor = FindByAttribute(vendor, "id", HexId(info.vendorId));
    const TiXmlElement* product =
        FindByAttribute(FirstChildNamed(vendor, "product"), "id", HexId(info.productId));
    const TiXmlElement* debug = FirstChildNamed(product, "debug");
    const char* module = AttributeOf(debug, "module");
    if (!module) return 0;
    // Any value other than "true" counts as 0, while a missing attribute ends the look-up.
    info.debugModule = _stricmp(module, "true") == 0 ? 1 : 0;
    const TiXmlElement* identify = NextSiblingNamed(debug, "identify");
    const char* type = AttributeOf(identify, "type");
    if (!type) return 0;
    info.identifyType = _stricmp(type, "productstring") == 0 ? 2 : 1;
    const TiXmlElement* modules = FirstChildNamed(NextSiblingNamed(identify, "modulelist"), "module");
    if (!modules) return 0;
    // Only the first module is used. Its driver elements may come in any order, and each one is
    // optional.
    const TiXmlElement* drivers = modules->FirstChildElement();
    CopyElementText(drivers, "win732driver", info.win732Driver);
    CopyElementText(drivers, "win764driver", info.win764Driver);
    CopyElementText(drivers, "xp32driver", info.xp32Driver);
    CopyElementText(drivers, "xp64driver", info.xp64Driver);
    return 1;
}

}  // namespace

// Reads, decodes and parses in turn; null stands for a failure at any step, exceptions included.
// The result is a TiXmlDocument that the caller must hand to CloseQelEncodeFile.
void* QelUtilsDriver::OpenQelEncodeFile(const wchar_t* path) {
    if (!path || !*path) return nullptr;
    try {
        std::string coded, text;
        if (!ReadWholeFile(path, coded)) return nullptr;
        if (!QelTextDecode(coded.c_str(), static_cast<int>(coded.size()), text) || text.empty())
            return nullptr;
        return DocumentOf(text);
    } catch (...) {
        return nullptr;
    }
}

// The pointer must come from OpenQelEncodeFile, because the cast back from void cannot be checked.
// Null is allowed.
void QelUtilsDriver::CloseQelEncodeFile(void* document) { delete static_cast<TiXmlDocument*>(document); }

int QelUtilsDriver::GetQelDriverXmlInfo(QelDriverSpace::QelAndroidDeviceInfo* info) {
    if (!info) return 0;
    const wchar_t* data = QelUtilsBase::GetQelAppDataDirPath();
    if (!data) return 0;
    const std::wstring path = std::wstring(data) + L"\\VrbConfig.dat";
    // The list is opened anew for each call and deleted on return, so the results have to be
    // copied into info.
    std::unique_ptr<TiXmlDocument> document(static_cast<TiXmlDocument*>(OpenQelEncodeFile(path.c_str())));
    if (!document) return 0;
    try {
        return LookUpDevice(*document, *info);
    } catch (...) {
        return 0;
    }
}
