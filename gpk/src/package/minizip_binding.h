// Run-time binding of Minizip.dll from the library's own folder: all seven
// functions or none. Every call fails (returns 0) while nothing is bound.
#pragma once

#include <windows.h>

#include "Minizip.h"

namespace qel_gpk {

class QelMinizipDllStub {
public:
    QelMinizipDllStub() = default;
    ~QelMinizipDllStub() { Unload(); }
    QelMinizipDllStub(const QelMinizipDllStub&) = delete;
    QelMinizipDllStub& operator=(const QelMinizipDllStub&) = delete;

    // Loads "<module folder>\Minizip.dll" and binds it; false when the folder
    // is unknown, the file does not load or an export is missing.
    bool Load();
    void Unload();
    bool IsBound() const { return bound_; }

    int ZipFolder(const wchar_t* folder, const wchar_t* zip, int keepFolderName, _tagZipCreationFlags flag,
                  ZipProgressProc progress, const char* comment) const;
    int ZipOneFile(const wchar_t* file, const wchar_t* zip, const wchar_t* entryName, _tagZipCreationFlags flag,
                   ZipProgressProc progress, const char* comment) const;
    int UnZipOneFile(const wchar_t* zip, const wchar_t* entryName, const wchar_t* destFolder) const;

private:
    bool BindAll();

    HMODULE module_ = nullptr;
    bool bound_ = false;
    QelMinizip::ZipFolderFn zipFolder_ = nullptr;
    QelMinizip::ZipOneFileFn zipOneFile_ = nullptr;
    QelMinizip::UnZipAllFileFn unZipAllFile_ = nullptr;
    QelMinizip::UnZipOneFileFn unZipOneFile_ = nullptr;
    QelMinizip::UnZipItemToMemoryFn unZipItemToMemory_ = nullptr;
    QelMinizip::FreeZipItemMemoryFn freeZipItemMemory_ = nullptr;
    QelMinizip::UnTgzAllFileFn unTgzAllFile_ = nullptr;
};

}  // namespace qel_gpk
