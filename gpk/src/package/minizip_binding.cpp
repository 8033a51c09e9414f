/*
 * Loads Minizip.dll at run time and forwards archive calls to it through function pointers looked
 * up by name. Load opens the DLL and hands over to BindAll, which sets bound_ only once the whole
 * set of exports is found and otherwise lets the DLL go. The forwarding methods test bound_ before
 * they touch a pointer, so Load has to succeed first, and after Unload they answer 0 again.
 */
#include "package/minizip_binding.h"

#include <string>

#include "core/library_facts.h"

namespace qel_gpk {
namespace {

template <typename Fn>
bool Bind(HMODULE module, const char* name, Fn& fn) {
    // A look-up by name carries no type, so Fn has to match the export's parameters and calling
    // convention.
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return fn != nullptr;
}

}  // namespace

bool QelMinizipDllStub::Load() {
    if (!HasModuleFolder()) return false;
    const std::wstring path = std::wstring(ModuleFolder()) + L"\\Minizip.dll";
    module_ = LoadLibraryW(path.c_str());
    return module_ && BindAll();
}

bool QelMinizipDllStub::BindAll() {
    // The chain stops at the first name not found and leaves the later pointers as they were.
    bound_ = Bind(module_, QelMinizip::kZipFolderName, zipFolder_) &&
             Bind(module_, QelMinizip::kZipOneFileName, zipOneFile_) &&
             Bind(module_, QelMinizip::kUnZipAllFileName, unZipAllFile_) &&
             Bind(module_, QelMinizip::kUnZipOneFileName, unZipOneFile_) &&
             Bind(module_, QelMinizip::kUnZipItemToMemoryName, unZipItemToMemory_) &&
             Bind(module_, QelMinizip::kFreeZipItemMemoryName, freeZipItemMemory_) &&
             Bind(module_, QelMinizip::kUnTgzAllFileName, unTgzAllFile_);
    // Unload also sets module_ to null, so the destructor does not free the DLL a second time.
    if (!bound_) Unload();
    return bound_;
}

void QelMinizipDllStub::Unload() {
    // The function pointers keep their old addresses into the freed DLL; clearing bound_ is what
    // stops them from being called.
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
    bound_ = false;
}

int QelMinizipDllStub::ZipFolder(const wchar_t* folder, const wchar_t* zip, int keepFolderName,
                                 _tagZipCreationFlags flag, ZipProgressProc progress, const char* comment) const {
    return bound_ ? zipFolder_(folder, zip, keepFolderName, flag, progress, comment) : 0;
}

int QelMinizipDllStub::ZipOneFile(const wchar_t* file, const wchar_t* zip, const wchar_t* entryName,
                                  _tagZipCreationFlags flag, ZipProgressProc progress, const char* comment) const {
    return bound_ ? zipOneFile_(file, zip, entryName, flag, progress, comment) : 0;
}

int QelMinizipDllStub::UnZipOneFile(const wchar_t* zip, const wchar_t* entryName, const wchar_t* destFolder) const {
    return bound_ ? unZipOneFile_(zip, entryName, destFolder) : 0;
}

}  // namespace qel_gpk
