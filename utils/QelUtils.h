// Public interface of the utility library: six exported classes of static
// functions and the records they fill. Everything handed out through an
// output pointer is released through the matching release function of this
// library, never by the caller's own allocator.
#pragma once

#include <windows.h>

#include <string>

#include "QelUtilsRecords.h"

#ifdef QELUTILS_EXPORTS
#define QELUTILS_API __declspec(dllexport)
#else
#define QELUTILS_API __declspec(dllimport)
#endif

class QELUTILS_API QelUtilsBase {
public:
    // Frame, per-user folders, error code, random texts, test console.
    static const wchar_t* GetQelAppDataDirPath();
    static const wchar_t* GetQelDownloadPath();
    static void SetErrorCode(unsigned long code);
    static unsigned long GetLastErrorCode();
    static int GetRandString(wchar_t* buffer, unsigned count);
    static int QelBaseRand();
    static const wchar_t* GetQelInstallerPath();
    static int IsAttachedTest();
    static void ResumeAttachedTest();
    static void OutPutTestString(int& attached, const wchar_t* wideText, const char* text);

    // Checksums, sizes, texts of sizes, speeds, times and states.

    // URL-encoded texts.

    // Processes, windows, sibling programs, adb path.

    // System facts, host id, disks, folders.

    // Configuration files.

    // Archives.

    // Shell registrations and component upkeep.

    // Icon images.

    // Download links and a statistics post.
};

class QELUTILS_API QelUtilsGpk {
public:
    // Package manifests and update lists.

    // Package unpack and data-folder copy.

    // Safety-data look-ups.
};

class QELUTILS_API QelUtilsStats {
public:
    // Statistics bodies.

    // Statistics counter files.
};

class QELUTILS_API QelUtilsDownload {
public:
};

class QELUTILS_API QelUtilsDriver {
public:
};

class QELUTILS_API QelUtilsAppUpdate {
public:
};
