// Interface of Minizip.dll, the zip library that the package library loads
// at run time to build GPK files. The exports carry the decorated names that
// the loader looks up (the same names in the 32-bit and the 64-bit build);
// every function uses the C calling convention.
#pragma once

// How a zip call treats an existing archive.
enum _tagZipCreationFlags {
    ZipCreateNew = 0,       // create the archive, replacing any file of that name
    ZipAddToExisting = 1,   // add entries to the archive an earlier call created
};

// Bytes written so far and in all, called while a zip call packs its files.
typedef void (*ZipProgressProc)(unsigned long long done, unsigned long long total);

namespace QelMinizip {

// folder, zip, keep the folder's own name as first entry component (1) or not (0),
// creation flag, progress, archive comment (used when the archive is created)
typedef int (*ZipFolderFn)(const wchar_t*, const wchar_t*, int, _tagZipCreationFlags, ZipProgressProc,
                           const char*);
// file, zip, entry name (null: the file's own name), creation flag, progress, archive comment
typedef int (*ZipOneFileFn)(const wchar_t*, const wchar_t*, const wchar_t*, _tagZipCreationFlags,
                            ZipProgressProc, const char*);
// zip, destination folder
typedef int (*UnZipAllFileFn)(const wchar_t*, const wchar_t*);
// zip, entry name, destination folder (the entry lands under its last name component)
typedef int (*UnZipOneFileFn)(const wchar_t*, const wchar_t*, const wchar_t*);
// zip, entry name, out buffer (freed with FreeZipItemMemory) -> byte count, 0 on failure
typedef unsigned (*UnZipItemToMemoryFn)(const wchar_t*, const wchar_t*, void**);
typedef void (*FreeZipItemMemoryFn)(void*&);
// tar.gz archive, destination folder
typedef int (*UnTgzAllFileFn)(const wchar_t*, const wchar_t*);

// Export names, in the order the loader binds them.
inline constexpr char kZipFolderName[] = "?ZipFolder@@YAHPB_W0HW4_tagZipCreationFlags@@P6AX_K2@ZPBD@Z";
inline constexpr char kZipOneFileName[] = "?ZipOneFile@@YAHPB_W00W4_tagZipCreationFlags@@P6AX_K2@ZPBD@Z";
inline constexpr char kUnZipAllFileName[] = "?UnZipAllFile@@YAHPB_W0@Z";
inline constexpr char kUnZipOneFileName[] = "?UnZipOneFile@@YAHPB_W00@Z";
inline constexpr char kUnZipItemToMemoryName[] = "?UnZipItemToMemory@@YAIPB_W0PAPAX@Z";
inline constexpr char kFreeZipItemMemoryName[] = "?FreeZipItemMemory@@YAXAAPAX@Z";
inline constexpr char kUnTgzAllFileName[] = "?UnTgzAllFile@@YAHPB_W0@Z";

}  // namespace QelMinizip
