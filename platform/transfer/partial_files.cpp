/*
 * Derives the paths of a transfer's partial data from its target path and does the disk work on
 * them. FilesFor comes first, as the other calls take its result. State text passes through
 * FormatPartialState and ParsePartialState, while the transfer writes the bytes themselves. The
 * order of deletes and renames is chosen so that a process killed between two steps leaves
 * something a later start can judge.
 */
#include "partial_files.h"

#include <windows.h>

namespace qel_transfer {
namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadSmallFile(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    // The size is tested before each read, so sixteen full reads of 4096 bytes reach 65536 and end
    // the loop; a larger file is cut there.
    while (text.size() < 65536 && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

}  // namespace

TransferFiles FilesFor(const std::wstring& target, const std::wstring& partialSuffix) {
    TransferFiles files;
    files.target = target;
    files.partial = target + partialSuffix;
    files.state = files.partial + L".cfg";
    return files;
}

bool PartialDataExists(const TransferFiles& files) { return Exists(files.partial) || Exists(files.state); }

void DeletePartialData(const TransferFiles& files) {
    // The state goes first: a kill between the two deletes leaves bytes without a state, which are
    // not continued.
    DeleteFileW(files.state.c_str());
    DeleteFileW(files.partial.c_str());
}

bool ReadPartialState(const TransferFiles& files, PartialState& state) {
    return ParsePartialState(ReadSmallFile(files.state), state);
}

bool WritePartialState(const TransferFiles& files, const PartialState& state) {
    std::wstring temp = files.state + L".new";
    std::string text = FormatPartialState(state);
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // Flushed before the rename, so that the new name does not come to stand for contents still in
    // the cache.
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size() && FlushFileBuffers(file);
    CloseHandle(file);
    if (ok) ok = MoveFileExW(temp.c_str(), files.state.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temp.c_str());
    return ok;
}

int64_t PartialSize(const TransferFiles& files) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(files.partial.c_str(), GetFileExInfoStandard, &data)) return 0;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool CommitPartial(const TransferFiles& files) {
    // When the rename fails the state stays, so a later start can try the commit again without
    // fetching the bytes.
    if (!MoveFileExW(files.partial.c_str(), files.target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return false;
    DeleteFileW(files.state.c_str());
    return true;
}

}  // namespace qel_transfer
