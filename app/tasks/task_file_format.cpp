/*
 * Converts task rows to text lines and lines to file bytes, and back again. SevenKeys and ReadLine
 * share one key order, which the indexes into the cut values depend on, so a new key has to be
 * added to both and to Keys. Escape keeps "|" out of the written values, which is why the first
 * place a key is found is the real one. ReplaceTaskFile then swaps the finished bytes in under the
 * final name.
 */
#include "tasks/task_file_format.h"

#include <windows.h>

#include "tasks/keyed_text.h"

namespace {

const UINT kTaskFileCodePage = 936;

std::wstring Escape(const CString& value) {
    std::wstring out;
    for (const wchar_t* p = value; *p; ++p) {
        switch (*p) {
        // "%" is escaped as well, so that a value that already reads "%7C" is written as "%257C"
        // and comes back as "%7C", not as "|".
        case L'%': out += L"%25"; break;
        case L'|': out += L"%7C"; break;
        case L'\r': out += L"%0D"; break;
        case L'\n': out += L"%0A"; break;
        default: out += *p;
        }
    }
    return out;
}

CString Unescape(const std::wstring& value) {
    static const struct {
        const wchar_t* code;
        wchar_t c;
    } kCodes[] = {{L"%25", L'%'}, {L"%7C", L'|'}, {L"%7c", L'|'}, {L"%0D", L'\r'}, {L"%0d", L'\r'},
                  {L"%0A", L'\n'}, {L"%0a", L'\n'}};
    std::wstring out;
    for (size_t i = 0; i < value.size(); ++i) {
        bool replaced = false;
        for (const auto& code : kCodes) {
            if (value.compare(i, 3, code.code) != 0) continue;
            out += code.c;
            // Two here and one from the loop skip the three-character code, so its output is not
            // decoded a second time.
            i += 2;
            replaced = true;
            break;
        }
        if (!replaced) out += value[i];
    }
    return CString(out.c_str());
}

std::wstring SevenKeys(const _tagTaskInfo& row) {
    return L"|path=" + Escape(row.filePath) + L"|name=" + Escape(row.name) + L"|type=" + Escape(row.type) +
           L"|size=" + Escape(row.sizeText) + L"|package=" + Escape(row.packageName) + L"|version=" +
           Escape(row.versionName) + L"|icon=" + Escape(row.iconPath);
}

std::vector<const wchar_t*> Keys(bool withDate) {
    std::vector<const wchar_t*> keys = {L"|path=", L"|name=", L"|type=", L"|size=", L"|package=", L"|version=",
                                        L"|icon="};
    if (withDate) keys.push_back(L"|date=");
    return keys;
}

bool ReadLine(const std::wstring& line, bool withDate, _tagTaskInfo& row) {
    std::vector<std::wstring> values;
    if (line.empty() || !CutKeyedValues(line, Keys(withDate), values)) return false;
    row.filePath = Unescape(values[0]);
    row.name = Unescape(values[1]);
    row.type = Unescape(values[2]);
    row.sizeText = Unescape(values[3]);
    row.packageName = Unescape(values[4]);
    row.versionName = Unescape(values[5]);
    // Without a date key the icon runs to the end of the line, so anything after a "|" is cut off;
    // with one, it already ends at "|date=".
    row.iconPath = Unescape(withDate ? values[6] : CutAtBar(values[6]));
    if (withDate) row.date = Unescape(values[7]);
    return true;
}

}  // namespace

std::wstring InstallTaskLine(const _tagTaskInfo& row) { return SevenKeys(row); }

std::wstring FinishTaskLine(const _tagTaskInfo& row) { return SevenKeys(row) + L"|date=" + Escape(row.date); }

bool ReadInstallTaskLine(const std::wstring& line, _tagTaskInfo& row) { return ReadLine(line, false, row); }

bool ReadFinishTaskLine(const std::wstring& line, _tagTaskInfo& row) { return ReadLine(line, true, row); }

std::string EncodeTaskFile(const std::vector<std::wstring>& lines) {
    std::string bytes;
    for (const std::wstring& line : lines) {
        int n = WideCharToMultiByte(kTaskFileCodePage, 0, line.data(), static_cast<int>(line.size()), nullptr, 0,
                                    nullptr, nullptr);
        std::string narrow(n, '\0');
        // An empty line has n = 0 and becomes a bare CR LF, which DecodeTaskFile drops.
        if (n) WideCharToMultiByte(kTaskFileCodePage, 0, line.data(), static_cast<int>(line.size()), &narrow[0], n,
                                   nullptr, nullptr);
        bytes += narrow + "\r\n";
    }
    return bytes;
}

std::vector<std::wstring> DecodeTaskFile(const std::string& bytes) {
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        // The bytes can be split before conversion, since no second byte of a double-byte
        // character in code page 936 has the value of LF or CR.
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (line.empty()) continue;
        int n = MultiByteToWideChar(kTaskFileCodePage, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
        std::wstring wide(n, L'\0');
        if (n) MultiByteToWideChar(kTaskFileCodePage, 0, line.data(), static_cast<int>(line.size()), &wide[0], n);
        lines.push_back(wide);
    }
    return lines;
}

bool ReplaceTaskFile(const std::wstring& path, const std::string& bytes) {
    std::wstring temp = path + L".new";
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Flushed before the rename, so the final name does not point to rows still waiting in the
    // cache.
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(file);
    // The handle shares nothing, so the file must be closed before it can be renamed or deleted.
    CloseHandle(file);
    ok = ok && MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}
