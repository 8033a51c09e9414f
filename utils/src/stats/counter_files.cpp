// The user-interface counters of a host program kept between runs in
// uiApplyStat.xml and uiGuideStat.xml of the per-user folder.
#include "QelUtils.h"
#include "coding/text_convert.h"
#include "core/module_state.h"
#include "core/nesting_bound.h"

#include <tinyxml.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>

using namespace qel_internal;
using QelStatsSpace::QELInstallerUIApplyInfo;
using QelStatsSpace::QelGuideStatictic;

namespace {

// The paths of both files, filled on first need; they stay empty while the
// per-user folder cannot be determined, so the next call tries again.
class CounterFilePaths {
public:
    // Both accessors return a reference to the cached member, so it stays valid until
    // DestroyCounterFiles deletes the object.
    const std::wstring& Apply() { return Filled(apply_, L"uiApplyStat.xml"); }
    const std::wstring& Guide() { return Filled(guide_, L"uiGuideStat.xml"); }

private:
    static const std::wstring& Filled(std::wstring& path, const wchar_t* name) {
        if (path.empty()) {
            const wchar_t* data = QelUtilsBase::GetQelAppDataDirPath();
            if (data) path = std::wstring(data) + L"\\" + name;
        }
        return path;
    }
    std::wstring apply_;
    std::wstring guide_;
};

// Null until CounterFiles() is first called, and null again after DestroyCounterFiles.
CounterFilePaths* g_counterFiles;

// Creates the path holder on demand, so a call made after DestroyCounterFiles gets a new one with
// empty paths.
CounterFilePaths& CounterFiles() {
    if (!g_counterFiles) g_counterFiles = new CounterFilePaths;
    return *g_counterFiles;
}

// One row ties an XML attribute to an int member of the record. The pointer to member lets the
// same loops serve both record types.
template <class Record>
struct Counter {
    const char* attribute;
    int Record::*field;
    bool unsignedText;  // read as an unsigned number; no digit gives 0
};

// Everything the load and save templates need to know about one file, so the two kinds of file
// differ by data and not by code.
template <class Record>
struct CounterFile {
    // A member function and not a text, because these tables are constants while the path is
    // worked out only when a call needs it.
    const std::wstring& (CounterFilePaths::*path)();
    // Name of the element below the root that carries the counters as attributes.
    const char* element;
    const Counter<Record>* counters;
    size_t count;
};

// In the order a new file gets them.
const Counter<QELInstallerUIApplyInfo> kApplyCounters[] = {
    {"clickcount_detail", &QELInstallerUIApplyInfo::clickcount_detail, false},
    {"clickcount_phoneorsd", &QELInstallerUIApplyInfo::clickcount_phoneorsd, false},
    {"clickcount_delete", &QELInstallerUIApplyInfo::clickcount_delete, false},
    {"clickcount_choosechange", &QELInstallerUIApplyInfo::clickcount_choosechange, false},
    {"clickcount_popuplist", &QELInstallerUIApplyInfo::clickcount_popuplist, false},
    {"clickcount_install", &QELInstallerUIApplyInfo::clickcount_install, false},
    {"clickcount_uninstall", &QELInstallerUIApplyInfo::clickcount_uninstall, false},
    {"installcount_once", &QELInstallerUIApplyInfo::installcount_once, false},
    {"installtime_once", &QELInstallerUIApplyInfo::installtime_once, false},
    {"runtime_once", &QELInstallerUIApplyInfo::runtime_once, false},
};

// The attribute names are the file format: renaming one makes values in existing files unreadable.
// runtime_once is the one row read as unsigned text.
const Counter<QelGuideStatictic> kGuideCounters[] = {
    {"clickcount_cancel", &QelGuideStatictic::clickcount_cancel, false},
    {"clickcount_connected_ok", &QelGuideStatictic::clickcount_connected_ok, false},
    {"clickcount_debugmode_check", &QelGuideStatictic::clickcount_debugmode_check, false},
    {"clickcount_debugmode_next", &QelGuideStatictic::clickcount_debugmode_next, false},
    // The file keeps this name; the statistics body drops the prefix.
    {"clickcount_initpage_startconnectphone", &QelGuideStatictic::initpage_startconnectphone, false},
    {"clickcount_installdriver_cancel", &QelGuideStatictic::clickcount_installdriver_cancel, false},
    {"clickcount_installdriver_retry", &QelGuideStatictic::clickcount_installdriver_retry, false},
    {"clickcount_notsupport_baidudriver", &QelGuideStatictic::clickcount_notsupport_baidudriver, false},
    {"clickcount_notsupport_feedback", &QelGuideStatictic::clickcount_notsupport_feedback, false},
    {"clickcount_notsupport_gotodebugmode", &QelGuideStatictic::clickcount_notsupport_gotodebugmode, false},
    {"clickcount_notsupport_retry", &QelGuideStatictic::clickcount_notsupport_retry, false},
    {"clickcount_retry_feedback", &QelGuideStatictic::clickcount_retry_feedback, false},
    {"clickcount_retry_retry", &QelGuideStatictic::clickcount_retry_retry, false},
    {"clickcount_savemode_check", &QelGuideStatictic::clickcount_savemode_check, false},
    {"clickcount_savemode_next", &QelGuideStatictic::clickcount_savemode_next, false},
    {"runtime_once", &QelGuideStatictic::runtime_once, true},
};

// The count comes from the array size, 10 rows here, so a row added to the table is saved and read
// without another change.
const CounterFile<QELInstallerUIApplyInfo> kApplyFile = {&CounterFilePaths::Apply, "UiApplyInfo", kApplyCounters,
                                                         sizeof kApplyCounters / sizeof kApplyCounters[0]};
const CounterFile<QelGuideStatictic> kGuideFile = {&CounterFilePaths::Guide, "UiGuideInfo", kGuideCounters,
                                                   sizeof kGuideCounters / sizeof kGuideCounters[0]};

// TinyXML opens files by narrow path.
std::string NarrowPath(const std::wstring& path) {
    // A failed conversion gives null and becomes an empty string, which the load and save code
    // treats as having no path.
    std::unique_ptr<char[]> narrow = WideToFileApi(path.c_str());
    return narrow ? std::string(narrow.get()) : std::string();
}

// SetAttribute replaces an attribute of the same name or adds a missing one, so other attributes
// of a loaded element survive a save.
template <class Record>
void SetCounters(TiXmlElement& element, const CounterFile<Record>& file, const Record& record) {
    for (size_t i = 0; i < file.count; ++i)
        element.SetAttribute(file.counters[i].attribute, record.*file.counters[i].field);
}

// An attribute missing from the element leaves its field as the caller set it, so callers should
// initialise the record before reading.
template <class Record>
void GetCounters(const TiXmlElement& element, const CounterFile<Record>& file, Record& record) {
    for (size_t i = 0; i < file.count; ++i) {
        const Counter<Record>& counter = file.counters[i];
        if (!counter.unsignedText) {
            // The result is ignored on purpose of the same rule: a missing or non-numeric value
            // does not touch the field.
            element.QueryIntAttribute(counter.attribute, &(record.*counter.field));
            continue;
        }
        // The first character must be a digit: "12ab" gives 12, while "-5", " 7" and an empty text
        // give 0. The cast to unsigned char is needed because isdigit is undefined for negative
        // char values.
        const char* text = element.Attribute(counter.attribute);
        if (text)
            record.*counter.field =
                isdigit(static_cast<unsigned char>(*text)) ? static_cast<int>(strtoul(text, nullptr, 10)) : 0;
    }
}

// Gives null when the document has no root, the root has no child of that name, or the child is
// not an element. The name of the root itself is not checked.
TiXmlElement* CounterElement(TiXmlDocument& document, const char* name) {
    TiXmlElement* root = document.RootElement();
    TiXmlNode* child = root ? root->FirstChild(name) : nullptr;
    return child ? child->ToElement() : nullptr;
}

// Updates the counters inside an existing file, or builds a new file when none can be loaded.
// Returns 1 only when the file was saved.
template <class Record>
int WriteCounters(const CounterFile<Record>& file, const Record& record) {
    const std::string path = NarrowPath((CounterFiles().*file.path)());
    if (path.empty()) return 0;
    TiXmlDocument document;
    // A load that fails for whatever reason leads here, so a file that exists but cannot be loaded
    // is replaced.
    if (!LoadBoundedXmlFile(document, path)) {
        // A separate document, so that nothing the failed load may have left behind gets saved.
        TiXmlDocument fresh;
        // LinkEndChild passes ownership of the new node to its parent, so nothing here is deleted
        // by hand. The declaration is linked first because nodes are written in link order.
        fresh.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
        TiXmlElement* root = new TiXmlElement("StatisticInfo");
        fresh.LinkEndChild(root);
        TiXmlElement* counters = new TiXmlElement(file.element);
        root->LinkEndChild(counters);
        SetCounters(*counters, file, record);
        return fresh.SaveFile(path.c_str()) ? 1 : 0;
    }
    TiXmlElement* counters = CounterElement(document, file.element);
    // A file that loads but lacks the element is left unchanged and the save reports 0.
    if (!counters) return 0;
    SetCounters(*counters, file, record);
    return document.SaveFile(path.c_str()) ? 1 : 0;
}

// Turns an exception, such as one from a failed allocation, into the same 0 as an ordinary
// failure.
template <class Record>
int SaveCounters(const CounterFile<Record>& file, const Record& record) {
    try {
        return WriteCounters(file, record);
    } catch (...) {
        return 0;
    }
}

// The result tells that the file was loaded, not that counters were found: without the counter
// element the record stays unchanged, yet 1 is returned.
template <class Record>
int LoadCounters(const CounterFile<Record>& file, Record& record, int deleteAfterRead) {
    const std::wstring& widePath = (CounterFiles().*file.path)();
    const std::string path = NarrowPath(widePath);
    if (path.empty()) return 0;
    TiXmlDocument document;
    // Returning here also skips the deletion below, so a file that cannot be loaded stays on disk.
    if (!LoadBoundedXmlFile(document, path) || !document.RootElement()) return 0;
    const TiXmlElement* counters = CounterElement(document, file.element);
    if (counters) GetCounters(*counters, file, record);
    // Deletion comes after the values are copied, and its outcome does not change the result.
    if (deleteAfterRead) DeleteFileW(widePath.c_str());
    return 1;
}

template <class Record>
int ReadCounters(const CounterFile<Record>& file, Record& record, int deleteAfterRead) {
    try {
        return LoadCounters(file, record, deleteAfterRead);
    } catch (...) {
        return 0;
    }
}

// An empty path means the per-user folder was not available, so there is nothing to delete.
void DeleteCounterFile(const std::wstring& path) {
    if (!path.empty()) DeleteFileW(path.c_str());
}

}  // namespace

namespace qel_internal {

// References obtained from Apply() or Guide() dangle after this. Resetting the pointer makes a
// repeated call harmless, since deleting null does nothing.
void DestroyCounterFiles() {
    delete g_counterFiles;
    g_counterFiles = nullptr;
}

}  // namespace qel_internal

int QelUtilsStats::SaveStatsUIApplyInfoTemp(const QELInstallerUIApplyInfo& info) {
    return SaveCounters(kApplyFile, info);
}

// With a nonzero deleteAfterRead the counters can be read once; the next read finds no file and
// returns 0 until a new save.
int QelUtilsStats::ReadStatsUIApplyInfoTemp(QELInstallerUIApplyInfo& info, int deleteAfterRead) {
    return ReadCounters(kApplyFile, info, deleteAfterRead);
}

int QelUtilsStats::SaveStatsUIGuideInfo(const QelGuideStatictic& info) { return SaveCounters(kGuideFile, info); }

int QelUtilsStats::ReadStatsUIGuideInfo(QelGuideStatictic& info, int deleteAfterRead) {
    return ReadCounters(kGuideFile, info, deleteAfterRead);
}

void QelUtilsStats::DeleteUIApplyInfoFile() { DeleteCounterFile(CounterFiles().Apply()); }

void QelUtilsStats::DeleteUIGuideInfoFile() { DeleteCounterFile(CounterFiles().Guide()); }
