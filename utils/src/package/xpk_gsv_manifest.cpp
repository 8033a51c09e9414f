// The XPK manifest ("manifest.xml", plain XML) and the save package's
// "config.json" (an SQLite file, pair-coded) written out for the main program.
#include "QelUtils.h"
#include "coding/text_code.h"
#include "coding/text_convert.h"
#include "core/nesting_bound.h"
#include "core/no_throw.h"
#include "text/record_text.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace qel_internal;

namespace {

// The entry's bytes; empty when the entry is missing or empty.
std::string EntryText(const wchar_t* archive, const wchar_t* entry) {
    void* bytes = nullptr;
    const unsigned size = QelUtilsBase::UnZipOneFileR(archive, entry, &bytes);
    // Zero also stands for a null argument or an archive that yields no entry, and in those cases
    // bytes was never set, so nothing may be read from it.
    if (size == 0) return std::string();
    // Copying by the reported size keeps zero bytes inside the data and needs no terminator; the
    // buffer itself is released right after.
    std::string text(static_cast<const char*>(bytes), size);
    QelUtilsBase::FreeOneFileR(bytes);
    return text;
}

// A null parent passes through as null, so lookups can be chained without a check at each step.
// The returned text belongs to the parsed document and dies with it.
const char* ChildText(const TiXmlElement* parent, const char* name) {
    const TiXmlElement* child = parent ? parent->FirstChildElement(name) : nullptr;
    return child ? child->GetText() : nullptr;
}

// N is deduced from the destination array, so the size can't be misstated. Null text leaves the
// field as it was instead of clearing it.
template <size_t N>
void TakeAnsi(const char* text, wchar_t (&field)[N]) {
    if (text) CopyToField(field, AnsiToWide(text));
}

// A label may arrive with its CDATA markers as text; only the part between
// them is the label.
std::string LabelText(const std::string& text) {
    const size_t open = text.find("<![CDATA[");
    if (open == std::string::npos) return text;
    // The opening marker is nine characters long. For "<![CDATA[Chess]]>" open is 0, start is 9
    // and close is 14, so the five characters "Chess" are returned; without a closing marker the
    // whole text comes back unchanged.
    const size_t start = open + 9;
    const size_t close = text.find("]]>", start);
    return close == std::string::npos ? text : text.substr(start, close - start);
}

// Collects the names first, because the record wants one block with a fixed row of 128 wide
// characters per name: three permissions take 3 * 128 * 2 = 768 bytes. The block comes from calloc
// and is handed over to info.
void TakePermissions(const TiXmlElement* apkinfo, QelGpkSpace::QelGpkInfoElement& info) {
    std::vector<std::wstring> names;
    const TiXmlElement* list = apkinfo->FirstChildElement("permissions");
    for (const TiXmlElement* item = list ? list->FirstChildElement("item") : nullptr; item;
         item = item->NextSiblingElement("item")) {
        // An item without text still takes a row, as an empty string, so the count equals the
        // number of item elements.
        names.push_back(AnsiToWide(item->GetText() ? item->GetText() : ""));
    }
    info.permissionCount = static_cast<int>(names.size());
    // With no names the pointer is not written at all, so readers have to go by the count.
    if (names.empty()) return;
    auto* array = static_cast<wchar_t(*)[128]>(calloc(names.size(), sizeof *info.permissions));
    if (!array) {
        // The count set above is taken back, since it would otherwise promise rows that were never
        // allocated.
        info.permissionCount = 0;
        return;
    }
    for (size_t i = 0; i < names.size(); ++i) CopyToField(array[i], names[i]);
    info.permissions = array;
}

// Copies what the manifest offers and tolerates gaps: a missing text element leaves its field
// untouched, while a missing size attribute sets appSize to 0. The destination is read before the
// apkinfo test, so it is filled even when that element is absent.
void FillFromXpk(const TiXmlElement* root, QelGpkSpace::QelGpkInfoElement& info) {
    TakeAnsi(ChildText(root->FirstChildElement("data"), "destination"), info.copyPath);
    const TiXmlElement* apkinfo = root->FirstChildElement("apkinfo");
    if (!apkinfo) return;
    const char* size = apkinfo->Attribute("size");
    info.appSize = size ? atoi(size) : 0;
    // The label is converted from UTF-8, unlike the other texts here, which go through AnsiToWide.
    if (const char* label = ChildText(apkinfo, "label"))
        CopyToField(info.label, Utf8StringToWide(LabelText(label)));
    TakePermissions(apkinfo, info);
    TakeAnsi(ChildText(apkinfo, "versionName"), info.updateInfo.versionName);
    TakeAnsi(ChildText(apkinfo, "minSdkVersion"), info.minSdkName);
    if (const char* code = ChildText(apkinfo, "versionCode")) info.updateInfo.versionCode = atoi(code);
    TakeAnsi(ChildText(apkinfo, "package"), info.updateInfo.packageName);
}

// The folder of the host program's executable in the Simplified Chinese
// code page, as the main program reads the save database from there.
std::string HostFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result equal to the buffer size means the path was cut off, so it is treated like a
    // failure.
    if (n == 0 || n >= MAX_PATH) return std::string();
    std::string narrow = QelUtilsBase::ws2s(path);
    const size_t slash = narrow.find_last_of('\\');
    return slash == std::string::npos ? std::string() : narrow.substr(0, slash);
}

// Binary mode keeps line-feed bytes from being expanded. Empty bytes still create the file, or cut
// an existing one to zero length.
bool WriteNarrowPathFile(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so the file is closed even after a short write, and its own result counts
    // because buffered data may only reach the disk there.
    return fclose(file) == 0 && ok;
}

}  // namespace

int QelUtilsGpk::ParseXpkMainifest(const wchar_t* xpkPath, QelGpkSpace::QelGpkInfoElement* info) {
    if (!xpkPath || !info) return 0;
    return NoThrow(0, [&] {
        const std::string text = EntryText(xpkPath, L"manifest.xml");
        if (text.empty()) return 0;
        TiXmlDocument document;
        if (!ParseBoundedXml(document, text)) return 0;
        // Only unreadable or unparsable XML gives 0; a manifest with few or none of the expected
        // elements still returns 1.
        if (const TiXmlElement* root = document.FirstChildElement()) FillFromXpk(root, *info);
        return 1;
    });
}

// The argument joins the archive path and the output name with a backslash:
// "D:\saves\a.gsv\slot.db" reads archive "D:\saves\a.gsv" and writes "slot.db" into the temp
// folder beside the host executable. Without a backslash the whole text serves as both.
int QelUtilsGpk::ParseGsvMainifest(const wchar_t* archiveAndName, QelGpkSpace::QelGpkInfoElement* info) {
    if (!archiveAndName || !info) return 0;
    return NoThrow(0, [&] {
        const std::string text = QelUtilsBase::ws2s(archiveAndName);
        const size_t slash = text.find_last_of('\\');
        const std::string archive = slash == std::string::npos ? text : text.substr(0, slash);
        const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
        const std::string output = HostFolder() + "\\temp\\" + name;

        const std::string pairs = EntryText(AnsiToWide(archive).c_str(), L"config.json");
        // Leaving here keeps an existing output file as it is, whereas a failed decode below
        // empties it, so an older database can't pass for the new one.
        if (pairs.empty()) return 0;
        std::string database;
        const bool decoded = QelTextDecodePairs(pairs.c_str(), static_cast<int>(pairs.size()), database) &&
                             !database.empty();
        const bool written = WriteNarrowPathFile(output, decoded ? database : std::string());
        return decoded && written ? 1 : 0;
    });
}
