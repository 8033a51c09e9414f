// DownloadHistory.xml in the per-user data folder: unfinished tasks under
// "downloading", finished ones under "history", one "app" row each.
#include "QelUtils.h"
#include "coding/text_convert.h"
#include "core/nesting_bound.h"
#include "core/no_throw.h"
#include "text/record_text.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace qel_internal;
using QelDownloadSpace::_QelDownloadTask;

namespace {

// The section and row names shared by reading and writing. ReadList rejects a file that lacks
// either section, so NewSection and Section must go on using the same two constants.
const char kDownloading[] = "downloading";
const char kHistory[] = "history";
const char kRow[] = "app";
// Far beyond any real list: each task record takes about 14 KB, so a small
// file of empty rows must not become gigabytes of tasks.
const int kMostTasks = 10000;

// The list file's path in the file-API code page; empty when unknown.
std::string ListPath() {
    // The folder is fetched at each call. An empty result makes ReadList and WriteList return 0
    // before they touch any file.
    const wchar_t* folder = QelUtilsBase::GetQelAppDataDirPath();
    if (!folder) return std::string();
    const std::wstring path = std::wstring(folder) + L"\\DownloadHistory.xml";
    std::unique_ptr<char[]> narrow = WideToFileApi(path.c_str());
    return narrow ? std::string(narrow.get()) : std::string();
}

// Only the first child of that name counts, the same one that NewSection removes.
TiXmlElement* Section(TiXmlElement* root, const char* name) {
    TiXmlNode* node = root->FirstChild(name);
    return node ? node->ToElement() : nullptr;
}

// Counts direct children named "app" only, with the same walk as ReadSection, so the number
// matches the rows that walk can visit.
int RowCount(const TiXmlElement* section) {
    int rows = 0;
    for (const TiXmlElement* row = section->FirstChildElement(kRow); row; row = row->NextSiblingElement(kRow))
        ++rows;
    return rows;
}

// Rows the file holds, at most as many as its count says: a damaged count
// never sizes the list by itself.
int RowsToRead(const TiXmlElement* section) {
    // With three rows present, a count of 5 gives 3, a count of 2 gives 2, and a missing, zero,
    // negative or non-numeric count gives 0. The result never exceeds the rows present, so
    // ReadSection can fill every task it is asked for.
    const char* text = section->Attribute("count");
    const long long count = text ? strtoll(text, nullptr, 10) : 0;
    const int rows = RowCount(section);
    return count <= 0 ? 0 : (count < rows ? static_cast<int>(count) : rows);
}

// N comes from the array itself, so each field is filled within its own size. An absent attribute
// leaves the field as the new task had it.
template <size_t N>
void TakeText(const TiXmlElement* row, const char* name, wchar_t (&field)[N]) {
    if (const char* text = row->Attribute(name)) CopyToField(field, Utf8StringToWide(text));
}

void ReadRow(const TiXmlElement* row, bool finished, _QelDownloadTask& task) {
    TakeText(row, "name", task.name);
    TakeText(row, "url", task.url);
    TakeText(row, "ref", task.ref);
    TakeText(row, "path", task.path);
    // Parsed as 64 bits, so sizes of 4 GB and more survive the round trip.
    if (const char* size = row->Attribute("size")) task.size = strtoull(size, nullptr, 10);
    if (finished) {
        TakeText(row, "time", task.time);
        // NewRow writes the checksum as a signed number: 4294967295 is stored as "-1". Parsing it
        // signed and casting back to unsigned restores 4294967295; positive texts pass through
        // unchanged.
        if (const char* crc = row->Attribute("crc")) task.crc = static_cast<unsigned>(strtoll(crc, nullptr, 10));
        task.status = QelDownloadSpace::QelDownStatusFinished;
    } else {
        const char* seed = row->Attribute("seed");
        const char* pos = row->Attribute("pos");
        task.seed = seed ? atoi(seed) : 0;
        task.pos = pos ? static_cast<float>(atof(pos)) : 0.0f;
        // The file does not store a status. Whatever state an unfinished task was saved in, it
        // comes back paused.
        task.status = QelDownloadSpace::QelDownStatusPaused;
    }
}

// Fills tasks from index 0 in document order and stops after rows entries. The caller must provide
// at least that many elements.
int ReadSection(const TiXmlElement* section, int rows, bool finished, _QelDownloadTask* tasks) {
    int done = 0;
    for (const TiXmlElement* row = section->FirstChildElement(kRow); row && done < rows;
         row = row->NextSiblingElement(kRow))
        ReadRow(row, finished, tasks[done++]);
    return done;
}

int ReadList(_QelDownloadTask** tasks) {
    const std::string path = ListPath();
    // A missing file is an ordinary empty list, so it ends here before any parsing.
    if (path.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
    TiXmlDocument document;
    if (!LoadBoundedXmlFile(document, path)) return 0;
    TiXmlElement* root = document.FirstChildElement();
    TiXmlElement* downloading = root ? Section(root, kDownloading) : nullptr;
    TiXmlElement* history = root ? Section(root, kHistory) : nullptr;
    // Both sections are required even when one is empty, which is why WriteList creates both each
    // time.
    if (!downloading || !history) return 0;
    const int unfinished = RowsToRead(downloading);
    const int finished = RowsToRead(history);
    // The limit applies to the sum: 6000 unfinished and 5000 finished rows are refused as a whole,
    // not cut to the first 10000. An empty list allocates nothing, so the caller has nothing to
    // release.
    if (unfinished + finished == 0 || unfinished + finished > kMostTasks) return 0;
    _QelDownloadTask* list = new _QelDownloadTask[unfinished + finished];
    ReadSection(downloading, unfinished, false, list);
    // Finished tasks follow the unfinished ones in the same array. With 2 unfinished and 3
    // finished rows, the history fills indexes 2 to 4.
    ReadSection(history, finished, true, list + unfinished);
    *tasks = list;
    return unfinished + finished;
}

// width is the field's capacity in characters, given to FieldText along with the array. A failed
// conversion gives the same empty string as an empty field.
std::string Utf8Attribute(const wchar_t* field, size_t width) {
    std::unique_ptr<char[]> utf8 = WideToUtf8(FieldText(field, width).c_str());
    return utf8 ? std::string(utf8.get()) : std::string();
}

template <size_t N>
void SetText(TiXmlElement* row, const char* name, const wchar_t (&field)[N]) {
    const std::string text = Utf8Attribute(field, N);
    // Empty texts are left out of the row. AttributeText turns the missing attribute back into an
    // empty string, so comparisons still work.
    if (!text.empty()) row->SetAttribute(name, text.c_str());
}

// snprintf cuts a longer result at 63 characters and still terminates it. With "%f", 0.5 becomes
// "0.500000".
std::string Formatted(const char* format, double value) {
    char text[64];
    snprintf(text, sizeof text, format, value);
    return text;
}

// The caller takes over the row, which WriteTask links into a section at once. The attributes must
// stay in step with ReadRow: crc and time for finished tasks, seed and pos for the others.
TiXmlElement* NewRow(const _QelDownloadTask& task, bool finished) {
    TiXmlElement* row = new TiXmlElement(kRow);
    SetText(row, "name", task.name);
    row->SetAttribute("size", std::to_string(task.size).c_str());
    if (finished) {
        row->SetAttribute("crc", std::to_string(static_cast<int>(task.crc)).c_str());
        SetText(row, "time", task.time);
    } else {
        row->SetAttribute("seed", std::to_string(task.seed).c_str());
        row->SetAttribute("pos", Formatted("%f", task.pos).c_str());
    }
    SetText(row, "url", task.url);
    SetText(row, "ref", task.ref);
    SetText(row, "path", task.path);
    return row;
}

std::string AttributeText(const TiXmlElement* row, const char* name) {
    const char* text = row->Attribute(name);
    return text ? text : "";
}

// Two rows are one download when they fetch the same address to the same
// file; tasks that only share a name are different downloads.
TiXmlElement* SameDownload(TiXmlElement* section, const _QelDownloadTask& task) {
    // The task's texts go through the same conversion as SetText used for the rows, so both sides
    // are compared as UTF-8, byte for byte and with case counting.
    const std::string url = Utf8Attribute(task.url, 4096);
    const std::string path = Utf8Attribute(task.path, 260);
    for (TiXmlElement* row = section->FirstChildElement(kRow); row; row = row->NextSiblingElement(kRow)) {
        if (AttributeText(row, "url") == url && AttributeText(row, "path") == path) return row;
    }
    return nullptr;
}

void WriteTask(TiXmlElement* section, const _QelDownloadTask& task, bool finished) {
    if (TiXmlElement* row = SameDownload(section, task)) {
        // For a repeated unfinished task the first row stays and only its position is replaced, so
        // the last duplicate in the array decides pos. A repeated finished task changes nothing.
        if (!finished) row->SetAttribute("pos", Formatted("%f", task.pos).c_str());
        return;
    }
    section->LinkEndChild(NewRow(task, finished));
    // The count is renewed after each append because RowsToRead reads no more rows than it states.
    section->SetAttribute("count", RowCount(section));
}

TiXmlElement* NewSection(TiXmlElement* root, const char* name) {
    // RemoveChild also deletes the old section with its rows, so the new list replaces the saved
    // one instead of adding to it.
    if (TiXmlNode* old = root->FirstChild(name)) root->RemoveChild(old);
    TiXmlElement* section = new TiXmlElement(name);
    section->SetAttribute("count", "0");
    // The document owns the section from here on; the returned pointer is only borrowed.
    root->LinkEndChild(section);
    return section;
}

int WriteList(const _QelDownloadTask* tasks, int count) {
    const std::string path = ListPath();
    if (path.empty()) return 0;
    TiXmlDocument document;
    // The existing document is loaded first so that other children of its root are kept. When it
    // cannot be loaded, a fresh document with an empty "downloadlist" root takes its place.
    if (!LoadBoundedXmlFile(document, path)) {
        document = TiXmlDocument();
        document.LinkEndChild(new TiXmlDeclaration("1.0", "utf-8", ""));
        document.LinkEndChild(new TiXmlElement("downloadlist"));
    }
    TiXmlElement* root = document.FirstChildElement();
    if (!root) return 0;
    TiXmlElement* downloading = NewSection(root, kDownloading);
    TiXmlElement* history = NewSection(root, kHistory);
    for (int i = 0; i < count; ++i) {
        // Only the finished status leads to the history; tasks in any other state are stored as
        // unfinished.
        const bool finished = tasks[i].status == QelDownloadSpace::QelDownStatusFinished;
        WriteTask(finished ? history : downloading, tasks[i], finished);
    }
    return document.SaveFile(path.c_str()) ? 1 : 0;
}

}  // namespace

int QelUtilsDownload::ReadDownloadList1(_QelDownloadTask** tasks) {
    if (!tasks) return 0;
    // ReadList sets the caller's pointer as its last step, so a result of 0 from it leaves the
    // pointer unchanged.
    return NoThrow(0, [&] { return ReadList(tasks); });
}

// Hosts start with no saved tasks: a count of 0 is their empty list.
int QelUtilsDownload::ReadDownloadList(_QelDownloadTask** tasks) { return 0; }

int QelUtilsDownload::WriteDownloadList(_QelDownloadTask* tasks, int count) {
    // A null array is accepted with a count of 0 or less. The loop in WriteList then does not run
    // and two empty sections are saved, which clears the list.
    if (!tasks && count > 0) return 0;
    return NoThrow(0, [&] { return WriteList(tasks, count); });
}

// Matches the new[] in ReadList. The caller's own pointer is set to null, so a second call deletes
// nothing.
void QelUtilsDownload::ReleseDownloadList(_QelDownloadTask*& tasks) {
    delete[] tasks;
    tasks = nullptr;
}
